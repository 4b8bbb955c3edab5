#include "platform/console_user_interface.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <utility>
#include <vector>

#include "platform/text_format.h"

namespace platform {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  return text_format::Trimmed(text, " \t\r\n");
}

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool SaysYes(std::string_view word) {
  return IsOneOf(word, {"y", "yes"});
}
bool SaysNo(std::string_view word) {
  return IsOneOf(word, {"n", "no"});
}
bool SaysOk(std::string_view word) {
  return IsOneOf(word, {"o", "ok"});
}
bool SaysCancel(std::string_view word) {
  return IsOneOf(word, {"c", "cancel"});
}
bool SaysRetry(std::string_view word) {
  return IsOneOf(word, {"r", "retry"});
}

std::string_view ChoicesOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      break;
    case MessageButtons::kOkCancel:
      return "ok/cancel";
    case MessageButtons::kYesNo:
      return "yes/no";
    case MessageButtons::kYesNoCancel:
      return "yes/no/cancel";
    case MessageButtons::kRetryCancel:
      return "retry/cancel";
  }
  return "ok";
}

// Message texts of the system end their lines with CR LF; the console wants LF alone.
std::string ConsoleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    out.push_back(text[i]);
  }
  while (!out.empty() && out.back() == '\n') {
    out.pop_back();
  }
  return out;
}

// The descriptions of a "description|pattern|description|pattern" filter, for the user.
std::string FilterDescriptions(std::string_view filter) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= filter.size()) {
    auto end = filter.find('|', start);
    if (end == std::string_view::npos) {
      end = filter.size();
    }
    parts.push_back(TrimBlanks(filter.substr(start, end - start)));
    start = end + 1;
  }
  std::string described;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const auto pattern = i + 1 < parts.size() ? parts[i + 1] : std::string_view();
    const auto shown = parts[i].empty() ? pattern : parts[i];
    if (shown.empty()) {
      continue;
    }
    described += described.empty() ? "" : ", ";
    described += shown;
  }
  return described;
}

// Calls the handler as it is set now; it runs on a copy, without the lock held.
template <typename Handler, typename Value>
void CallHandler(std::mutex& mutex, const Handler& held, Value value) {
  Handler handler;
  {
    std::lock_guard lock(mutex);
    handler = held;
  }
  if (handler) {
    handler(value);
  }
}

}  // namespace

ConsoleUserInterface::ConsoleUserInterface(ConsoleAnswerPolicy policy, std::ostream& output,
                                           std::istream& input)
    : policy_(policy), output_(output), input_(input) {}

ConsoleUserInterface::ConsoleUserInterface(ConsoleAnswerPolicy policy)
    : ConsoleUserInterface(policy, std::cerr, std::cin) {}

void ConsoleUserInterface::SetViewCodeHandler(ViewCodeHandler handler) {
  std::lock_guard lock(handlerMutex_);
  viewCodeHandler_ = std::move(handler);
}

void ConsoleUserInterface::SetUpdateHintHandler(UpdateHintHandler handler) {
  std::lock_guard lock(handlerMutex_);
  updateHintHandler_ = std::move(handler);
}

std::string_view ConsoleUserInterface::IconWord(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kNone:
      break;
    case MessageIcon::kInformation:
      return "Information";
    case MessageIcon::kExclamation:
      return "Warning";
    case MessageIcon::kQuestion:
      return "Question";
    case MessageIcon::kStop:
      return "Error";
  }
  return {};
}

std::string_view ConsoleUserInterface::AnswerWord(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::kOk:
      break;
    case MessageAnswer::kCancel:
      return "Cancel";
    case MessageAnswer::kYes:
      return "Yes";
    case MessageAnswer::kNo:
      return "No";
    case MessageAnswer::kRetry:
      return "Retry";
  }
  return "OK";
}

std::optional<MessageAnswer> ConsoleUserInterface::ParseAnswer(std::string_view typed,
                                                               MessageButtons buttons) {
  const std::string word = Lowercase(TrimBlanks(typed));
  switch (buttons) {
    case MessageButtons::kOk:
      return MessageAnswer::kOk;
    case MessageButtons::kOkCancel:
      if (SaysOk(word) || SaysYes(word)) {
        return MessageAnswer::kOk;
      }
      break;
    case MessageButtons::kYesNo:
    case MessageButtons::kYesNoCancel:
      if (SaysYes(word)) {
        return MessageAnswer::kYes;
      }
      if (SaysNo(word)) {
        return MessageAnswer::kNo;
      }
      if (buttons == MessageButtons::kYesNo) {
        return std::nullopt;
      }
      break;
    case MessageButtons::kRetryCancel:
      if (SaysRetry(word) || SaysYes(word)) {
        return MessageAnswer::kRetry;
      }
      break;
  }
  if (SaysCancel(word) || SaysNo(word)) {
    return MessageAnswer::kCancel;
  }
  return std::nullopt;
}

MessageAnswer ConsoleUserInterface::ShowMessage(std::string_view text, MessageIcon icon,
                                                MessageButtons buttons) {
  std::lock_guard lock(consoleMutex_);
  const bool asked = policy_ == ConsoleAnswerPolicy::kAsk;
  if (!asked && quiet_ && icon != MessageIcon::kExclamation && icon != MessageIcon::kStop) {
    return PolicyAnswer(buttons);
  }
  PrintMessageText(text, icon);
  const MessageAnswer answer = asked ? AskOnConsole(buttons) : AnswerByPolicy(buttons);
  output_.flush();
  return answer;
}

void ConsoleUserInterface::PrintMessageText(std::string_view text, MessageIcon icon) {
  const auto word = IconWord(icon);
  if (!word.empty()) {
    output_ << word << ": ";
  }
  output_ << ConsoleText(text) << '\n';
}

MessageAnswer ConsoleUserInterface::PolicyAnswer(MessageButtons buttons) const {
  return policy_ == ConsoleAnswerPolicy::kAcceptAll ? AcceptingAnswer(buttons)
                                                    : SafeAnswer(buttons);
}

MessageAnswer ConsoleUserInterface::AnswerByPolicy(MessageButtons buttons) {
  const MessageAnswer answer = PolicyAnswer(buttons);
  if (buttons != MessageButtons::kOk) {
    output_ << "Answer: " << AnswerWord(answer) << " (automatic)\n";
  }
  return answer;
}

MessageAnswer ConsoleUserInterface::AskOnConsole(MessageButtons buttons) {
  if (buttons == MessageButtons::kOk) {
    output_ << "Press Enter to continue. " << std::flush;
  } else {
    output_ << "Answer (" << ChoicesOf(buttons) << "): " << std::flush;
  }
  const auto line = ReadLine();
  if (!line) {
    output_ << '\n';
  }
  const auto parsed = line ? ParseAnswer(*line, buttons) : std::nullopt;
  if (parsed) {
    return *parsed;
  }
  const MessageAnswer safe = SafeAnswer(buttons);
  if (buttons != MessageButtons::kOk) {
    output_ << "Answer: " << AnswerWord(safe) << (line ? " (not understood)" : " (no answer)")
            << '\n';
  }
  return safe;
}

std::optional<std::string> ConsoleUserInterface::ChooseFileToOpen(std::string_view title,
                                                                  std::string_view filter) {
  return ChooseFile("Open file", title, {}, filter);
}

std::optional<std::string> ConsoleUserInterface::ChooseFileToSave(std::string_view title,
                                                                  std::string_view suggested_name,
                                                                  std::string_view filter) {
  return ChooseFile("Save file", title, suggested_name, filter);
}

std::optional<std::string> ConsoleUserInterface::ChooseFile(std::string_view heading,
                                                            std::string_view title,
                                                            std::string_view suggestedName,
                                                            std::string_view filter) {
  std::lock_guard lock(consoleMutex_);
  output_ << heading;
  if (!title.empty()) {
    output_ << ": " << ConsoleText(title);
  }
  if (policy_ != ConsoleAnswerPolicy::kAsk) {
    output_ << " (not asked; no file chosen)\n" << std::flush;
    return std::nullopt;
  }
  output_ << '\n';
  const std::string files = FilterDescriptions(filter);
  if (!files.empty()) {
    output_ << "  Files: " << files << '\n';
  }
  if (!suggestedName.empty()) {
    output_ << "  Suggested: " << suggestedName << '\n';
  }
  output_ << "File name (empty to cancel): " << std::flush;
  const auto line = ReadLine();
  const auto name = line ? TrimBlanks(*line) : std::string_view();
  if (name.empty()) {
    output_ << (line ? "No file chosen.\n" : "\nNo file chosen.\n") << std::flush;
    return std::nullopt;
  }
  return std::string(name);
}

std::optional<std::string> ConsoleUserInterface::ReadLine() {
  std::string line;
  bool readAny = false;
  for (int c = input_.get(); c != std::char_traits<char>::eof(); c = input_.get()) {
    readAny = true;
    if (c == '\n') {
      return line;
    }
    if (line.size() < kMaxAnswerChars) {
      line.push_back(static_cast<char>(c));
    }
  }
  return readAny ? std::optional<std::string>(line) : std::nullopt;
}

void ConsoleUserInterface::PostViewCode(int code) {
  CallHandler(handlerMutex_, viewCodeHandler_, code);
}

void ConsoleUserInterface::UpdateViews(unsigned hint) {
  CallHandler(handlerMutex_, updateHintHandler_, hint);
}

}  // namespace platform
