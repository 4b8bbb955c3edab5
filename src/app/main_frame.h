// CMainFrame: the program's main window — menus, toolbar, status bar with its four panes and
// the area that holds the maximised session windows (one per session, more with "New Window").
// Its caption names the active session. While no session window is open the menu bar holds
// only File (without Close and the print commands), View and Help; a session window adds Edit,
// Window and Options and its own commands. A .plr file dropped on it, opened from the File menu
// or given on the command line starts a Track session on that recording. Closing it stores the
// window placement and then closes every session in turn.
//
// Threads: the user-interface thread only.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/child_frame.h"
#include "app/session_services.h"
#include "ui/qt_program_help.h"
#include "ui/splash_window.h"
#include "ui/view_printer.h"

class CMainFrame final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kRecentFileCount = 4;

  CMainFrame(SessionServices& services, CSplashWindow* splash, QWidget* parent = nullptr);
  // Closes the sessions that are still open, each after its threads have ended.
  ~CMainFrame() override;

  // "&New": a new, empty session window ("Pelrn1", "Pelrn2", ...).
  CChildFrame* NewSession();
  // "&New Window": a further window on the active session; null without one.
  CChildFrame* NewWindow();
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
  // The menu of the menu bar with `title` ("&Edit"); null when there is none.
  QMenu* Menu(const QString& title) const;
  // The printer that "P&rint Setup..." sets up and the print commands use.
  CViewPrinter& Printer() { return printer_; }
  // The help the frame opens for F1 and pointer help.
  CQtProgramHelp& Help() { return help_; }
  // Brings the commands' enabling and the session-only menus up to date (the frame does this
  // itself on its timer and on every change of focus or window).
  void UpdateCommandEnabling();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Menus and toolbar (main_frame_menus.cpp).
  void BuildMenus();
  void BuildFileMenu();
  void BuildEditMenu();
  void BuildViewMenu();
  void BuildWindowMenu();
  void BuildOptionsMenu();
  void BuildHelpMenu();
  void BuildToolbar();
  void BuildStatusBar();
  QAction* MakeAction(const QString& name, const QString& text, const QString& tip,
                      std::function<void()> action);
  void FillWindowList();
  void ArrangeIcons();
  void UpdateEditEnabling();

  void OnOpen();
  void OnAbout();
  static QString PrintHeading(CChildFrame& session);
  void OnPrint();
  void OnPrintPreview();
  void OnContextHelp();
  void OnModeCommand(std::uint32_t runMode);
  void OnUserEvent(CPeloranView::UserEvent event);
  void AddRecentFile(const QString& path);
  CChildFrame* AddWindow(CChildFrame* frame);
  CChildFrame* AddSession(const QString& title);

  SessionServices& services_;
  QMdiArea* area_;
  CQtProgramHelp help_{this};
  CViewPrinter printer_;
  std::vector<QAction*> actions_;
  std::vector<QAction*> modeActions_;
  std::vector<QAction*> eventActions_;
  // Shown only while a session window is open.
  std::vector<QAction*> sessionOnly_;
  // Enabled only while a session window is open.
  std::vector<QAction*> sessionCommands_;
  QMenu* fileMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  std::vector<QAction*> windowListActions_;
  QStringList recentFiles_;
  std::vector<QAction*> recentActions_;
  QAction* recentSeparator_ = nullptr;
  int documentNumber_ = 0;
  bool closing_ = false;
};
