// CPumpStatusWatch: what a session's pump tells a front end that has no status bar. It looks
// at the current pump's status (the pump's entry of the device status line the window rotates)
// and gives each change of its code or text with the session second it was seen at; and it
// keeps, step by step, the volume the infusion steps handed the model, so that it can be shown
// beside the volume the pump reported.
//
// Threads: Look on the user-interface thread (it calls the pump's GetStatus); OnInfusionStep
// on the control thread, as the infusion step posts view code 224; GetModelVolume from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

class CPeloranDoc;

class CPumpStatusWatch {
 public:
  struct Change {
    std::int32_t second = 0;
    std::int16_t code = 0;
    std::string text;  // without the blanks and tabs it is padded with
  };

  // The pump's status now, when its code or its text differs from the last one seen (the
  // first look always gives it).
  std::optional<Change> Look(CPeloranDoc& doc);
  // The last status seen; nothing before the first look.
  const std::optional<Change>& Last() const { return last_; }

  // The volume the step just read from the pump, as the step takes it: what came on top of
  // the previous step's reading, and nothing when the pump's total went back.
  void OnInfusionStep(CPeloranDoc& doc);
  double GetModelVolume() const { return modelVolume_.load(); }

  // "No response (code 5) at second 12".
  static std::string Describe(const Change& change);

 private:
  std::optional<Change> last_;
  std::atomic<double> modelVolume_{0.0};
  double lastStepVolume_ = 0;
};
