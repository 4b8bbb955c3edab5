// CMainFrame: the program's main window — menus, toolbar, status bar with its four panes and
// the area that holds one maximised window per session. Its caption names the active
// session. A .plr file dropped on it, opened from the File menu or given on the command line
// starts a Track session on that recording. Closing it stores the window placement and then
// closes every session in turn.
//
// Threads: the user-interface thread only.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/child_frame.h"
#include "app/session_services.h"
#include "ui/qt_program_help.h"
#include "ui/splash_window.h"

class CMainFrame final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kRecentFileCount = 4;

  CMainFrame(SessionServices& services, CSplashWindow* splash, QWidget* parent = nullptr);
  // Closes the sessions that are still open, each after its threads have ended.
  ~CMainFrame() override;

  // "&New": a new, empty session window ("Pelrn1", "Pelrn2", ...).
  CChildFrame* NewSession();
  // Opens `path` as a Track session; null when the file does not exist.
  CChildFrame* OpenRecording(const QString& path);
  CChildFrame* ActiveSession() const;
  std::vector<CChildFrame*> Sessions() const;
  QMdiArea& Area() { return *area_; }
  // The action of a menu or toolbar entry by its object name ("new", "simulation", ...).
  QAction* Action(const QString& name) const;
  // The placement record the close writes.
  std::string PlacementRecord() const;
  static bool IsRecording(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolbar();
  void BuildStatusBar();
  QAction* MakeAction(const QString& name, const QString& text, const QString& tip,
                      std::function<void()> action);
  void OnOpen();
  void OnAbout();
  void OnModeCommand(std::uint32_t runMode);
  void OnUserEvent(CPeloranView::UserEvent event);
  void UpdateCommandEnabling();
  void AddRecentFile(const QString& path);
  CChildFrame* AddSession(const QString& title);

  SessionServices& services_;
  QMdiArea* area_;
  CQtProgramHelp help_{this};
  std::vector<QAction*> actions_;
  std::vector<QAction*> modeActions_;
  std::vector<QAction*> eventActions_;
  QMenu* fileMenu_ = nullptr;
  QStringList recentFiles_;
  std::vector<QAction*> recentActions_;
  QAction* recentSeparator_ = nullptr;
  int documentNumber_ = 0;
  bool closing_ = false;
};
