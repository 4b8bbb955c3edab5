// A test objective that counts its calls and remembers the lowest finite value it gave, so a
// test can check which point a minimiser handed back.
#pragma once

#include <cmath>
#include <functional>
#include <limits>

namespace minimiser_test {

struct RecordedObjective {
  // The function itself: p[1]..p[n].
  std::function<float(const float* p)> function;
  int calls = 0;
  float lowestValue = std::numeric_limits<float>::infinity();
  // Runs after every call with the number of calls so far.
  std::function<void(int)> afterCall;

  static float Call(const float* p, void* context, int flag) {
    auto& self = *static_cast<RecordedObjective*>(context);
    const float value = flag == 0 ? self.function(p) : std::numeric_limits<float>::quiet_NaN();
    ++self.calls;
    if (std::isfinite(value) && value < self.lowestValue) {
      self.lowestValue = value;
    }
    if (self.afterCall) {
      self.afterCall(self.calls);
    }
    return value;
  }
};

// A tilted bowl with its lowest value 5 at (3, -1).
inline float Bowl(const float* p) {
  const float x = p[1] - 3.0f;
  const float y = p[2] + 1.0f;
  return x * x + 4.0f * y * y + x * y + 5.0f;
}
inline constexpr float kBowlMinimum = 5.0f;
inline constexpr float kBowlX = 3.0f;
inline constexpr float kBowlY = -1.0f;

}  // namespace minimiser_test
