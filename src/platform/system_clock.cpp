#include "platform/system_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

std::int64_t SystemClock::WallSeconds() const {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  return std::chrono::floor<seconds>(system_clock::now().time_since_epoch()).count();
}

LocalDateTime SystemClock::LocalNow() const {
  const std::time_t now = static_cast<std::time_t>(WallSeconds());
  std::tm broken{};
  if (localtime_r(&now, &broken) == nullptr) {
    return LocalDateTime{};
  }
  return ToLocalDateTime(broken);
}

std::uint32_t SystemClock::TickCountMs() const {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const auto ms = std::chrono::duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

void SystemClock::SleepMs(std::uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t SystemClock::MsToNextWallSecond() const {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  const auto ms = std::chrono::duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  const auto intoSecond = static_cast<std::uint32_t>(((ms.count() % 1000) + 1000) % 1000);
  return 1000u - intoSecond;
}

}  // namespace platform
