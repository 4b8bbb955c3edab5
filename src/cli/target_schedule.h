// TargetSchedule: the target changes of a headless session, "T:X,T:X,...": at session second T
// the target concentration becomes X, as when the anaesthetist types a new target into the
// session view at that moment.
//
// Threads: a plain value; whoever holds it may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct TargetChange {
  std::int32_t second = 0;
  double target = 0;  // in the drug's concentration unit

  bool operator==(const TargetChange&) const = default;
};

class TargetSchedule {
 public:
  // Reads `text`: entries separated by commas, each a whole second of at least 1 and a
  // concentration separated by a colon; the seconds strictly increasing. Blanks around numbers
  // are allowed. Returns an empty text, or the first problem (the schedule then stays empty).
  std::string Parse(std::string_view text);

  // The first problem of a target outside 0..maxConcentration or a second after
  // lastSecond, or an empty text.
  std::string CheckLimits(double maxConcentration, std::int32_t lastSecond) const;

  const std::vector<TargetChange>& Changes() const { return changes_; }
  bool empty() const { return changes_.empty(); }

 private:
  std::vector<TargetChange> changes_;
};

}  // namespace cli
