#include "cli/options_configuration_dialog.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "pk/pk_model.h"

namespace cli {

OptionsConfigurationDialog::OptionsConfigurationDialog(settings::SessionConfiguration configuration,
                                                       std::string kineticFile, Overwrite overwrite,
                                                       platform::UserInterface& ui)
    : configuration_(std::move(configuration)),
      kineticFile_(std::move(kineticFile)),
      overwrite_(overwrite),
      ui_(ui) {}

std::string OptionsConfigurationDialog::SessionFilePath() const {
  return configuration_.path + configuration_.fileName + ".plr";
}

bool OptionsConfigurationDialog::Run(settings::SessionConfiguration& configuration) {
  refusal_.clear();
  const std::string file = SessionFilePath();
  if (!MayReplaceExistingFile(file) || !ProveAccess(file)) {
    return false;
  }
  configuration = configuration_;
  if (model_ != nullptr && !kineticFile_.empty()) {
    model_->SetKineticFileName(kineticFile_);
  }
  return true;
}

bool OptionsConfigurationDialog::MayReplaceExistingFile(const std::string& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    return true;
  }
  bool replace = overwrite_ == Overwrite::kReplace;
  if (overwrite_ == Overwrite::kAsk) {
    replace = ui_.ShowMessage(file + " file exists. Overwrite? ", platform::MessageIcon::kQuestion,
                              platform::MessageButtons::kYesNo) == platform::MessageAnswer::kYes;
  }
  if (!replace) {
    refusal_ = file + " exists (--overwrite replaces it)";
  }
  return replace;
}

// The file stays, empty, until the session start writes the session data file over it.
bool OptionsConfigurationDialog::ProveAccess(const std::string& file) {
  std::ofstream probe(file, std::ios::out | std::ios::trunc);
  if (probe.is_open()) {
    return true;
  }
  platform::ShowWarning(ui_, file +
                                 " cannot be accessed. The file may be currently\t\t\tin use or "
                                 "write-protected or the drive may be full. ");
  refusal_ = file + " cannot be written";
  return false;
}

}  // namespace cli
