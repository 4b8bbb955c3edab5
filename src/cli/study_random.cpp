#include "cli/study_random.h"

#include <cmath>
#include <numbers>

namespace cli {

namespace {

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

// The seed and the index are mixed one after the other, so that neighbouring seeds and
// neighbouring patients start far apart in the generator's sequence.
StudyRandom::StudyRandom(std::uint64_t seed, std::uint64_t patientIndex)
    : state_(Mix(Mix(seed + kGoldenGamma) ^ (patientIndex * kGoldenGamma + 1))) {}

std::uint64_t StudyRandom::NextBits() {
  state_ += kGoldenGamma;
  return Mix(state_);
}

double StudyRandom::Uniform() {
  // The top 53 bits fill a double's mantissa exactly.
  return static_cast<double>(NextBits() >> 11) * 0x1.0p-53;
}

std::int64_t StudyRandom::Whole(std::int64_t low, std::int64_t high) {
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<std::int64_t>(NextBits() % span);
}

double StudyRandom::Normal() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spare_;
  }
  // 1 - Uniform() lies in (0, 1], so the logarithm is finite.
  const double radius = std::sqrt(-2.0 * std::log(1.0 - Uniform()));
  const double angle = 2.0 * std::numbers::pi * Uniform();
  spare_ = radius * std::sin(angle);
  hasSpare_ = true;
  return radius * std::cos(angle);
}

}  // namespace cli
