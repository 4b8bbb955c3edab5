#include "cli/closed_loop_request.h"

#include <algorithm>

namespace cli {

std::vector<std::int32_t> ClosedLoopRequest::ActionSeconds() const {
  std::vector<std::int32_t> seconds = inductionSteps;
  if (switchOnSecond) {
    seconds.push_back(*switchOnSecond);
  }
  for (const ScenarioEvent& event : scenario) {
    if (event.kind == ScenarioEventKind::kBisTarget) {
      seconds.push_back(event.second);
    }
  }
  std::sort(seconds.begin(), seconds.end());
  seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
  return seconds;
}

}  // namespace cli
