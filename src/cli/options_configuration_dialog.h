// OptionsConfigurationDialog: the configuration dialog of a headless session. The command has
// read the settings and the options into a configuration and checked it as the dialog checks
// its fields; Run hands that configuration to the session start, gives the document's model
// the external drug's kinetic file, and — as the dialog's Start button does — asks before an
// existing session file is replaced and proves that the file can be written.
//
// Threads: Run is called on the session-start thread; SetModel and Refusal on the thread that
// owns the document, before the session starts and after its start has ended.
#pragma once

#include <string>

#include "platform/user_interface.h"
#include "session/configuration_dialog.h"
#include "settings/session_configuration.h"

class CPkModel;

namespace cli {

class OptionsConfigurationDialog final : public ConfigurationDialog {
 public:
  // How an existing session file is treated.
  enum class Overwrite { kAsk, kReplace, kRefuse };

  // `ui` asks the overwrite question and shows the access message; it must outlive the dialog.
  OptionsConfigurationDialog(settings::SessionConfiguration configuration, std::string kineticFile,
                             Overwrite overwrite, platform::UserInterface& ui);

  // The document's model, which reads the external drug's kinetic file at the start.
  void SetModel(CPkModel* model) { model_ = model; }

  bool Run(settings::SessionConfiguration& configuration) override;

  // Why Run refused, or empty.
  const std::string& Refusal() const { return refusal_; }
  // The session data file, path + file name + ".plr".
  std::string SessionFilePath() const;

 private:
  bool MayReplaceExistingFile(const std::string& file);
  bool ProveAccess(const std::string& file);

  const settings::SessionConfiguration configuration_;
  const std::string kineticFile_;
  const Overwrite overwrite_;
  platform::UserInterface& ui_;
  CPkModel* model_ = nullptr;
  std::string refusal_;
};

}  // namespace cli
