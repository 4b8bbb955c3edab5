// Many sessions started and closed at different moments on one document, each close followed
// by the framework's reset: every close must end every thread, none may hang, and the next
// start must begin from a clean document. Filter with --gtest_filter='*StartStopStress*'.
#include <gtest/gtest.h>

#include "session/doc_session_fixture.h"
#include "session/peloran_doc.h"

namespace doc_testing {
namespace {

constexpr int kCycles = 200;

enum class Moment { kTerms, kStartPrompt, kLoop, kSyringeChange };

class StartStopStressTest : public DocSessionTest {
 protected:
  void RunCycle(int cycle) {
    const auto moment = static_cast<Moment>(cycle % 4);
    user.ClearHeld();
    user.AgreeToEverything();
    if (moment == Moment::kTerms) {
      user.SetReply(PromptId::kTermsOfUsage, Reply::kHold);
    } else if (moment == Moment::kStartPrompt) {
      user.SetReply(PromptId::kPressStart, Reply::kHold);
    }
    doc->SetFast(cycle % 3 == 0);
    doc->StartSession(system_mode::kSimulation);
    switch (moment) {
      case Moment::kTerms:
      case Moment::kStartPrompt:
        ASSERT_TRUE(user.PromptHeld().Wait(kPatienceMs)) << "cycle " << cycle;
        break;
      case Moment::kLoop:
        RunUntilSecond(2 + cycle % 7);
        break;
      case Moment::kSyringeChange:
        RunUntilSecond(1);
        doc->StartSyringeChange();
        doc->TogglePause();
        break;
    }
    ASSERT_TRUE(doc->StopSession()) << "cycle " << cycle;
    ASSERT_FALSE(doc->AnyThreadRunning()) << "cycle " << cycle;
    const int expected = moment == Moment::kTerms || moment == Moment::kStartPrompt
                             ? CPeloranDoc::kAborted
                             : CPeloranDoc::kStarted;
    ASSERT_EQ(doc->GetSessionStartResult(), expected) << "cycle " << cycle;
    doc->ResetSession();
    ASSERT_EQ(doc->GetSystemMode(), 0u);
    ASSERT_EQ(doc->GetSampleHistory().Count(), 0u);
  }
};

TEST_F(StartStopStressTest, SessionsClosedAtEveryMomentEndAllThreads) {
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    RunCycle(cycle);
    if (HasFatalFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace doc_testing
