#include "app/child_frame.h"

#include <QCloseEvent>
#include <QIcon>

#include "ui/user_message_window.h"

CChildFrame::CChildFrame(SessionServices& services, const QString& title, QWidget* parent)
    : CChildFrame(std::make_shared<CSessionHost>(services, title), parent) {}

CChildFrame::CChildFrame(std::shared_ptr<CSessionHost> host, QWidget* parent)
    : QMdiSubWindow(parent), host_(std::move(host)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(QIcon(QStringLiteral(":/peloran.svg")));
  BuildView();
}

void CChildFrame::BuildView() {
  view_ = new CPeloranView(host_->Document(), host_->UserInterface());
  setWidget(view_);
  view_->SetUserMessageAsker(
      [this](const std::string& preset) { return CUserMessageWindow::Ask(preset, view_); });
  CSessionHost* host = host_.get();
  view_->SetHelpOpener([host](int topic) { host->Help().ShowTopic(topic); });
  host_->AddView(view_);
}

CChildFrame::~CChildFrame() {
  LeaveSession();
  // The last window's host ends the session and its document here.
  host_.reset();
}

// The view leaves the document as soon as its window is closed, before the window goes.
void CChildFrame::LeaveSession() {
  if (!left_) {
    left_ = true;
    host_->RemoveView(view_);
  }
}

bool CChildFrame::IsLastWindow() const {
  return left_ || host_->Views().size() <= 1;
}

bool CChildFrame::StopSession() {
  return host_->StopSession();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (IsLastWindow() && !StopSession()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
  if (event->isAccepted()) {
    LeaveSession();
  }
}
