// CChildFrame: the window of one session inside the main window, always maximised. It owns
// the session document and everything the document borrows that is the window's own — the
// session's user-interface seam, configuration dialog and help — and the form view. Closing
// it stops the session first: every thread of the session ends, files complete, while the
// window keeps processing events.
//
// Threads: the user-interface thread only.
#pragma once

#include <QMdiSubWindow>
#include <memory>
#include <optional>
#include <string>

#include "app/session_services.h"
#include "session/peloran_doc.h"
#include "ui/peloran_view.h"
#include "ui/qt_configuration_dialog.h"
#include "ui/qt_program_help.h"
#include "ui/qt_user_interface.h"

class CChildFrame final : public QMdiSubWindow {
  Q_OBJECT

 public:
  CChildFrame(SessionServices& services, const QString& title, QWidget* parent = nullptr);
  ~CChildFrame() override;

  CPeloranDoc& Document() { return *doc_; }
  CPeloranView& View() { return *view_; }
  CQtUserInterface& UserInterface() { return ui_; }
  CQtConfigurationDialog& Configuration() { return *dialog_; }
  // The document's title: "Pelrn<n>" or the replayed file's name.
  const QString& Title() const { return title_; }
  // Stops the session (waiting for its threads); true when the window may close.
  bool StopSession();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QString title_;
  CQtUserInterface ui_;
  CQtProgramHelp help_;
  std::unique_ptr<CQtConfigurationDialog> dialog_;
  std::unique_ptr<CPeloranDoc> doc_;
  CPeloranView* view_ = nullptr;
  bool stopped_ = false;
};
