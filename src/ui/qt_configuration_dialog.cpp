#include "ui/qt_configuration_dialog.h"

#include <QThread>

CQtConfigurationDialog::CQtConfigurationDialog(platform::UserInterface& ui, platform::Clock& clock,
                                               platform::SerialLineProvider* lines, QObject* parent)
    : QObject(parent), ui_(ui), clock_(clock), lines_(lines) {}

bool CQtConfigurationDialog::Run(settings::SessionConfiguration& configuration) {
  if (doc_ == nullptr) {
    return false;
  }
  if (QThread::currentThread() == thread()) {
    return RunWindow(configuration);
  }
  bool accepted = false;
  QMetaObject::invokeMethod(
      this, [&] { accepted = RunWindow(configuration); }, Qt::BlockingQueuedConnection);
  return accepted;
}

bool CQtConfigurationDialog::RunWindow(settings::SessionConfiguration& configuration) {
  // The window edits a copy: a cancelled dialog leaves the configuration as it was read.
  settings::SessionConfiguration edited = configuration;
  CConfigurationWindow window(edited, doc_->GetModel(), doc_->GetClosedLoopTables(), ui_, clock_,
                              lines_, dialogParent_);
  const bool accepted = driver_ ? driver_(window) : window.exec() == QDialog::Accepted;
  if (accepted) {
    configuration = edited;
  }
  return accepted;
}
