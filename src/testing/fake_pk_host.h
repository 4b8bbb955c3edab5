// A session as the pharmacokinetic model sees it, for tests: a settable session time, the
// error file as one string, a recording user interface that shows the model's warnings, and the
// pump configuration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pk/pk_model_host.h"
#include "platform/recording_user_interface.h"

namespace testing_support {

class FakePkHost : public PkModelHost {
 public:
  std::int32_t GetRelativeTime() const override { return relativeTime; }
  void WriteErrorText(std::string_view text) override { errorText += text; }
  void ReportModelWarning(std::string_view text) override { platform::ShowWarning(ui, text); }
  int GetPumpType() const override { return pumpType; }
  int GetSyringeType() const override { return syringeType; }

  std::int32_t relativeTime = 0;
  std::string errorText;
  platform::RecordingUserInterface ui;
  int pumpType = 0;
  int syringeType = 0;
};

}  // namespace testing_support
