#include "app/child_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QMdiArea>

#include "ui/user_message_window.h"

CChildFrame::CChildFrame(SessionServices& services, const QString& title, QWidget* parent)
    : QMdiSubWindow(parent), title_(title), help_(this) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(title);
  setWindowIcon(QIcon(QStringLiteral(":/peloran.svg")));
  dialog_ = std::make_unique<CQtConfigurationDialog>(ui_, services.clock, services.lines);
  doc_ = std::make_unique<CPeloranDoc>(services.clock, ui_, services.settings, services.lines,
                                       *dialog_, help_, nullptr, &services.shared);
  dialog_->SetDocument(doc_.get());
  view_ = new CPeloranView(*doc_, ui_);
  setWidget(view_);
  ui_.SetDialogParent(view_);
  dialog_->SetDialogParent(view_);
  ui_.SetViewCodeHandler([this](int code) { view_->OnViewCode(code); });
  ui_.SetUpdateHandler([this](unsigned hint) { view_->OnUpdate(hint); });
  view_->SetUserMessageAsker(
      [this](const std::string& preset) { return CUserMessageWindow::Ask(preset, view_); });
}

CChildFrame::~CChildFrame() {
  StopSession();
  ui_.SetViewCodeHandler({});
  ui_.SetUpdateHandler({});
  doc_.reset();
}

bool CChildFrame::StopSession() {
  if (stopped_) {
    return true;
  }
  if (!doc_->StopSession([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); })) {
    return false;
  }
  stopped_ = true;
  return true;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (!StopSession()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}
