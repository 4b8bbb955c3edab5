// ConsoleUserInterface: the user interface of the command-line program. Messages go to an
// output stream (stderr in the program) with the icon as a word in front ("Warning: ...");
// questions are answered by a policy:
//
//   kAcceptAll  every question gets its accepting answer (OK, Yes, Retry): the --yes option
//   kAsk        the answer is read from the input stream, a line per question: "y"/"yes",
//               "n"/"no", "o"/"ok", "c"/"cancel", "r"/"retry", in any case (see ParseAnswer);
//               end of input or an answer that is not one of the offered buttons counts as the
//               safe answer (No, or Cancel where offered); an OK-only message waits for a line
//   kRefuseAll  every question gets its safe answer
//
// File choosers ask for a file name on the console under kAsk (an empty line or the end of
// input cancels) and choose nothing under the other policies. View codes and update hints go
// to optional handlers, so the program can react to them (code 8: a prompt was placed).
//
// Threads: any thread may call any operation. One message or chooser is shown and answered at
// a time; others wait for it. The handlers run on the calling thread without the console's
// lock held, possibly on several threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/user_interface.h"

namespace platform {

enum class ConsoleAnswerPolicy { kAcceptAll, kAsk, kRefuseAll };

class ConsoleUserInterface : public UserInterface {
 public:
  using ViewCodeHandler = std::function<void(int code)>;
  using UpdateHintHandler = std::function<void(unsigned hint)>;

  // Longest answer line kept (a file path); the rest of a longer line is read and dropped.
  static constexpr std::size_t kMaxAnswerChars = 4096;

  // Messages to `output`, answers from `input`; both must outlive the interface.
  ConsoleUserInterface(ConsoleAnswerPolicy policy, std::ostream& output, std::istream& input);
  // Messages to stderr, answers from stdin.
  explicit ConsoleUserInterface(ConsoleAnswerPolicy policy);

  ConsoleAnswerPolicy Policy() const { return policy_; }
  // Messages answered by the policy print nothing but warnings and errors (--quiet); a
  // question asked on the console is always shown.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  void SetViewCodeHandler(ViewCodeHandler handler);
  void SetUpdateHintHandler(UpdateHintHandler handler);

  MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override;
  std::optional<std::string> ChooseFileToOpen(std::string_view title,
                                              std::string_view filter) override;
  std::optional<std::string> ChooseFileToSave(std::string_view title,
                                              std::string_view suggested_name,
                                              std::string_view filter) override;
  void PostViewCode(int code) override;
  void UpdateViews(unsigned hint) override;

  // "Information", "Warning", "Question", "Error"; empty for no icon.
  static std::string_view IconWord(MessageIcon icon);
  static std::string_view AnswerWord(MessageAnswer answer);
  // The button a typed answer names, if it is one of `buttons`: blanks around it and letter
  // case do not matter; "y"/"yes" also accept an OK/Cancel or Retry/Cancel question, "n"/"no"
  // also cancel one. Any line answers an OK-only message.
  static std::optional<MessageAnswer> ParseAnswer(std::string_view typed, MessageButtons buttons);

 private:
  void PrintMessageText(std::string_view text, MessageIcon icon);
  MessageAnswer AskOnConsole(MessageButtons buttons);
  // The policy's answer, without a word on the console.
  MessageAnswer PolicyAnswer(MessageButtons buttons) const;
  MessageAnswer AnswerByPolicy(MessageButtons buttons);
  std::optional<std::string> ChooseFile(std::string_view heading, std::string_view title,
                                        std::string_view suggestedName, std::string_view filter);
  std::optional<std::string> ReadLine();

  const ConsoleAnswerPolicy policy_;
  bool quiet_ = false;
  std::ostream& output_;
  std::istream& input_;
  std::mutex consoleMutex_;

  std::mutex handlerMutex_;
  ViewCodeHandler viewCodeHandler_;
  UpdateHintHandler updateHintHandler_;
};

}  // namespace platform
