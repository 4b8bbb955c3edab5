// The values an objective gave at its last few points, so that a minimiser coming back to one
// (a line search starts where the last one ended; a direction of length 0 evaluates one point
// over and over) gets the value at once. Points are compared bit for bit, so a remembered value
// is always the one the point would give again.
//
// Threads: an object belongs to the thread that evaluates the objective.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

class CRememberedPoints {
 public:
  static constexpr std::size_t kPoints = 4;
  static constexpr std::size_t kDimension = 5;

  // p[1..5]: the value remembered for that point, or nothing.
  std::optional<double> Recall(const float* p) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (std::memcmp(points_[i].point.data(), p + 1, sizeof(float) * kDimension) == 0) {
        return points_[i].value;
      }
    }
    return std::nullopt;
  }

  // Keeps the value of p[1..5], in place of the oldest once all places are taken.
  void Remember(const float* p, double value) {
    Entry& entry = points_[next_];
    std::memcpy(entry.point.data(), p + 1, sizeof(float) * kDimension);
    entry.value = value;
    next_ = (next_ + 1) % kPoints;
    if (count_ < kPoints) {
      ++count_;
    }
  }

 private:
  struct Entry {
    std::array<float, kDimension> point{};
    double value = 0.0;
  };

  std::array<Entry, kPoints> points_{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};
