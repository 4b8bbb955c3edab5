// BisTargetWatch: follows the BIS the monitor shows during a closed-loop rehearsal: the last
// value, and the session second at which BIS first came within 5 of its target.
//
// Threads: OnValue on the session thread that takes the monitor values; the getters from any
// thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace cli {

class BisTargetWatch {
 public:
  static constexpr double kBand = 5.0;

  explicit BisTargetWatch(double target) : target_(target) {}

  // A value the monitor shows at session second `second`; a negative one is no value.
  void OnValue(std::int32_t second, double bis);

  double Target() const { return target_; }
  std::optional<double> LastBis() const;
  std::optional<std::int32_t> FirstWithinBand() const;

 private:
  const double target_;
  mutable std::mutex mutex_;
  std::optional<double> last_;
  std::optional<std::int32_t> firstWithin_;
};

}  // namespace cli
