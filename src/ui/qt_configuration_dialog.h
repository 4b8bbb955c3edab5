// CQtConfigurationDialog: the session start's configuration seam on Qt. The session-start
// thread calls Run; the configuration window is shown modally on the user-interface thread
// while the start thread waits for the answer.
//
// Threads: Run from the session-start thread (or the user-interface thread); the rest on the
// user-interface thread before the session starts.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/user_interface.h"
#include "session/configuration_dialog.h"
#include "session/peloran_doc.h"
#include "ui/configuration_window.h"

class CQtConfigurationDialog final : public QObject, public ConfigurationDialog {
  Q_OBJECT

 public:
  // Stands in for the user in tests: fills the open window and ends it; answers whether it
  // ended with "Start".
  using WindowDriver = std::function<bool(CConfigurationWindow& window)>;

  CQtConfigurationDialog(platform::UserInterface& ui, platform::Clock& clock,
                         platform::SerialLineProvider* lines, QObject* parent = nullptr);

  // The document whose model and tables the window shows; set before the session starts.
  void SetDocument(CPeloranDoc* doc) { doc_ = doc; }
  void SetDialogParent(QWidget* parent) { dialogParent_ = parent; }
  void SetWindowDriver(WindowDriver driver) { driver_ = std::move(driver); }

  bool Run(settings::SessionConfiguration& configuration) override;

 private:
  bool RunWindow(settings::SessionConfiguration& configuration);

  platform::UserInterface& ui_;
  platform::Clock& clock_;
  platform::SerialLineProvider* lines_;
  CPeloranDoc* doc_ = nullptr;
  QWidget* dialogParent_ = nullptr;
  WindowDriver driver_;
};
