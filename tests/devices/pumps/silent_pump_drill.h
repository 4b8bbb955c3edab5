// The drill of a pump that goes silent during an infusion, shared by the serial drivers' tests:
// the calling thread plays the session's control thread on the virtual clock, taking part in
// its time as the real one does, and keeps a record of what it met.
//
// Every turn it calls KeepPumping and sleeps 10 ms; at each new session second it lets the test
// play its device for that second (deliver, fall silent, answer again), looks at the pump's
// status, and runs the step of the second; every `increment` seconds the step reads the volume
// and commands the rate, as the infusion step does. Every call into the pump is timed in
// session milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/pumps/pump_driver.h"
#include "platform/lockstep.h"
#include "testing/fake_session.h"

namespace pump_drill {

// A call of the control thread that took session time: when it began (session ms since the
// drill started) and how long it took.
struct SlowCall {
  std::int64_t at_ms = 0;
  std::int64_t took_ms = 0;
  bool operator==(const SlowCall&) const = default;
};

struct Report {
  // The seconds whose step ran, in order.
  std::vector<std::int32_t> stepSeconds;
  std::vector<SlowCall> slowCalls;
  // The pump's status code when each second began.
  std::map<std::int32_t, std::int16_t> statusAt;
  // What each reading of the step returned, by its second.
  std::map<std::int32_t, double> readings;

  // The first second from `from` on at which the status was `code`; -1 if none.
  std::int32_t FirstSecondWithStatus(std::int16_t code, std::int32_t from) const {
    for (const auto& [second, status] : statusAt) {
      if (second >= from && status == code) {
        return second;
      }
    }
    return -1;
  }
};

inline constexpr std::uint32_t kTurn_ms = 10;

// Runs the control loop from the current session second for `seconds` seconds.
inline Report RunControlLoop(CPumpDriver& pump, testing_support::FakeSession& session,
                             std::int32_t seconds, std::int32_t increment, double rate_ml_h,
                             const std::function<void(std::int32_t)>& playSecond) {
  platform::VirtualClock& clock = session.Clock();
  Report report;
  const std::int64_t start_ms = clock.NowMs();
  const auto timed = [&](const std::function<void()>& call) {
    const std::int64_t before = clock.NowMs();
    call();
    const std::int64_t took = clock.NowMs() - before;
    if (took > 0) {
      report.slowCalls.push_back({before - start_ms, took});
    }
  };
  const std::int32_t first = session.GetRelativeTime();
  std::int32_t last = first - 1;
  while (session.GetRelativeTime() < first + seconds) {
    const std::int32_t now = session.GetRelativeTime();
    timed([&] { pump.KeepPumping(now); });
    const std::int32_t second = session.GetRelativeTime();
    if (second != last) {
      last = second;
      playSecond(second);
      std::string text;
      report.statusAt[second] = pump.GetStatus(text);
      report.stepSeconds.push_back(second);
      if ((second - first) % increment == 0) {
        timed([&] { report.readings[second] = pump.ReadVolumeInfused(second); });
        timed([&] { pump.SetInfusionRate(rate_ml_h, second); });
      }
    }
    clock.SleepMs(kTurn_ms);
  }
  return report;
}

// The seconds from `first` to `last`, each once.
inline std::vector<std::int32_t> EverySecond(std::int32_t first, std::int32_t last) {
  std::vector<std::int32_t> all;
  for (std::int32_t s = first; s <= last; ++s) {
    all.push_back(s);
  }
  return all;
}

}  // namespace pump_drill
