// A user interface for tests and scripted runs: records every message, view code and update hint,
// and answers message boxes from a queue of scripted answers (OK / Yes when the queue is empty).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/locked_copy.h"
#include "platform/user_interface.h"

namespace platform {

struct RecordedMessage {
  std::string text;
  MessageIcon icon;
  MessageButtons buttons;
};

class RecordingUserInterface : public UserInterface {
 public:
  MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override;
  std::optional<std::string> ChooseFileToOpen(std::string_view title,
                                              std::string_view filter) override;
  std::optional<std::string> ChooseFileToSave(std::string_view title,
                                              std::string_view suggested_name,
                                              std::string_view filter) override;
  void PostViewCode(int code) override;
  void UpdateViews(unsigned hint) override;

  void QueueAnswer(MessageAnswer answer);
  void QueueFileChoice(std::optional<std::string> path);

  std::vector<RecordedMessage> Messages() const { return LockedCopy(mutex_, messages_); }
  std::vector<std::string> MessageTexts() const;
  std::vector<int> ViewCodes() const { return LockedCopy(mutex_, viewCodes_); }
  std::vector<unsigned> UpdateHints() const { return LockedCopy(mutex_, hints_); }
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<MessageAnswer> answers_;
  std::deque<std::optional<std::string>> fileChoices_;
  std::vector<RecordedMessage> messages_;
  std::vector<int> viewCodes_;
  std::vector<unsigned> hints_;
};

}  // namespace platform
