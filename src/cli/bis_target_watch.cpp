#include "cli/bis_target_watch.h"

#include <cmath>

namespace cli {

void BisTargetWatch::OnValue(std::int32_t second, double bis) {
  if (!(bis >= 0)) {
    return;
  }
  std::lock_guard lock(mutex_);
  last_ = bis;
  if (!firstWithin_ && std::fabs(bis - target_) <= kBand) {
    firstWithin_ = second;
  }
}

std::optional<double> BisTargetWatch::LastBis() const {
  std::lock_guard lock(mutex_);
  return last_;
}

std::optional<std::int32_t> BisTargetWatch::FirstWithinBand() const {
  std::lock_guard lock(mutex_);
  return firstWithin_;
}

}  // namespace cli
