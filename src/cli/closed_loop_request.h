// ClosedLoopRequest: what the anaesthetist does in a headless closed-loop session (a rehearsal on
// the simulated patient, or a Real session): which virtual patient (a rehearsal's), when the
// set-up button is pressed, when closed loop is switched on, and the answers to the switch-on
// questions (the weights of the variables, the differential factor, the controller and the
// kind of target).
//
// Threads: a plain value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/monitors/scenario_file.h"

namespace cli {

struct ClosedLoopRequest {
  // In the order of the switch-on questions: NIBP, BIS, SEF, MEF, EMG.
  static constexpr std::size_t kWeightCount = 5;

  std::string virtualPatient = "default";  // "default", a named patient or a virtual patient file
  // Events of a scenario file: for the virtual patient, and the BIS-target changes the
  // anaesthetist makes at their seconds.
  std::vector<ScenarioEvent> scenario;
  // Seconds of measurements the controller sees the mean of; 0: each as measured.
  std::int32_t measuredMean_s = 0;
  std::vector<std::int32_t> inductionSteps;  // session seconds, ascending
  std::optional<std::int32_t> switchOnSecond;
  std::array<double, kWeightCount> weights = {0, 1, 0, 0, 0};
  std::optional<double> differentialFactor;  // none: the proposal is kept
  bool fastController = false;
  bool plasmaTarget = false;  // false: the effect site

  // The seconds before which the user acts, ascending, each once.
  std::vector<std::int32_t> ActionSeconds() const;
};

}  // namespace cli
