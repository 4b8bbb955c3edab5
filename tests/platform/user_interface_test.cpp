#include "platform/user_interface.h"

#include <gtest/gtest.h>

#include "platform/recording_user_interface.h"

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;

struct ButtonsCase {
  MessageButtons buttons;
  MessageAnswer accepting;
  MessageAnswer safe;
};

constexpr ButtonsCase kCases[] = {
    {MessageButtons::kOk, MessageAnswer::kOk, MessageAnswer::kOk},
    {MessageButtons::kOkCancel, MessageAnswer::kOk, MessageAnswer::kCancel},
    {MessageButtons::kYesNo, MessageAnswer::kYes, MessageAnswer::kNo},
    {MessageButtons::kYesNoCancel, MessageAnswer::kYes, MessageAnswer::kCancel},
    {MessageButtons::kRetryCancel, MessageAnswer::kRetry, MessageAnswer::kCancel},
};

TEST(UserInterfaceTest, EveryButtonSetHasOneAcceptingAndOneSafeAnswer) {
  for (const ButtonsCase& c : kCases) {
    EXPECT_EQ(platform::AcceptingAnswer(c.buttons), c.accepting) << static_cast<int>(c.buttons);
    EXPECT_EQ(platform::SafeAnswer(c.buttons), c.safe) << static_cast<int>(c.buttons);
  }
}

TEST(UserInterfaceTest, ARecorderWithoutScriptedAnswersAccepts) {
  platform::RecordingUserInterface ui;
  ui.QueueAnswer(MessageAnswer::kNo);
  EXPECT_EQ(ui.ShowMessage("first", platform::MessageIcon::kQuestion, MessageButtons::kYesNo),
            MessageAnswer::kNo);
  for (const ButtonsCase& c : kCases) {
    EXPECT_EQ(ui.ShowMessage("text", platform::MessageIcon::kNone, c.buttons), c.accepting)
        << static_cast<int>(c.buttons);
  }
}

}  // namespace
