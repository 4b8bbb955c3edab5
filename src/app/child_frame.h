// CChildFrame: one window on a session inside the main window, always maximised. It holds the
// session's host (the document and what its windows share) and its own form view. The first
// window of a session makes the host; "New Window" opens a further window on the same host.
// Closing the last window of a session stops the session first: every thread of the session
// ends, files complete, while the window keeps processing events. Closing any other window
// only removes its view.
//
// Threads: the user-interface thread only.
#pragma once

#include <QMdiSubWindow>
#include <memory>

#include "app/session_host.h"
#include "app/session_services.h"

class CChildFrame final : public QMdiSubWindow {
  Q_OBJECT

 public:
  // The first window of a new session titled `title`.
  CChildFrame(SessionServices& services, const QString& title, QWidget* parent = nullptr);
  // A further window on the session of `host`.
  explicit CChildFrame(std::shared_ptr<CSessionHost> host, QWidget* parent = nullptr);
  ~CChildFrame() override;

  CPeloranDoc& Document() { return host_->Document(); }
  CPeloranView& View() { return *view_; }
  CQtUserInterface& UserInterface() { return host_->UserInterface(); }
  CQtConfigurationDialog& Configuration() { return host_->Configuration(); }
  const std::shared_ptr<CSessionHost>& Host() const { return host_; }
  // The document's title: "Pelrn<n>" or the replayed file's name.
  const QString& Title() const { return host_->Title(); }
  // Whether closing this window ends its session (no other window shows it).
  bool IsLastWindow() const;
  // Stops the session (waiting for its threads); true when the window may close.
  bool StopSession();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildView();
  void LeaveSession();

  std::shared_ptr<CSessionHost> host_;
  CPeloranView* view_ = nullptr;
  bool left_ = false;
};
