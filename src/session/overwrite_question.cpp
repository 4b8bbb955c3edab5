#include "session/overwrite_question.h"

#include <string>

files::OverwritePolicy AskUserBeforeOverwrite(platform::UserInterface* ui) {
  if (ui == nullptr) {
    return files::OverwritePolicy::Refuse();
  }
  return files::OverwritePolicy::Ask([ui](const std::string& path) {
    return ui->ShowMessage(path + " file exists. Overwrite? ", platform::MessageIcon::kQuestion,
                           platform::MessageButtons::kYesNo) == platform::MessageAnswer::kYes;
  });
}
