#include "platform/recording_user_interface.h"

namespace platform {

MessageAnswer RecordingUserInterface::ShowMessage(std::string_view text, MessageIcon icon,
                                                  MessageButtons buttons) {
  std::lock_guard lock(mutex_);
  messages_.push_back({std::string(text), icon, buttons});
  if (answers_.empty()) {
    return AcceptingAnswer(buttons);
  }
  const MessageAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<std::string> RecordingUserInterface::ChooseFileToOpen(std::string_view,
                                                                    std::string_view) {
  std::lock_guard lock(mutex_);
  if (fileChoices_.empty()) {
    return std::nullopt;
  }
  auto choice = fileChoices_.front();
  fileChoices_.pop_front();
  return choice;
}

std::optional<std::string> RecordingUserInterface::ChooseFileToSave(std::string_view title,
                                                                    std::string_view,
                                                                    std::string_view filter) {
  return ChooseFileToOpen(title, filter);
}

void RecordingUserInterface::PostViewCode(int code) {
  std::lock_guard lock(mutex_);
  viewCodes_.push_back(code);
}

void RecordingUserInterface::UpdateViews(unsigned hint) {
  std::lock_guard lock(mutex_);
  hints_.push_back(hint);
}

void RecordingUserInterface::QueueAnswer(MessageAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void RecordingUserInterface::QueueFileChoice(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  fileChoices_.push_back(std::move(path));
}

std::vector<std::string> RecordingUserInterface::MessageTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const auto& message : messages_) {
    texts.push_back(message.text);
  }
  return texts;
}

void RecordingUserInterface::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  viewCodes_.clear();
  hints_.clear();
}

}  // namespace platform
