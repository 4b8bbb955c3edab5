// What device drivers, the infusion step, the controller and the estimators need of their
// session. The session document implements it; tests use a fake. No driver includes the
// document itself.
//
// Threads: every operation may be called from any session thread. SetUserString blocks the
// calling worker thread (never the user-interface thread) until it is answered or the session
// stops.
#pragma once

#include <cstdint>
#include <string_view>

#include "pk/pk_model_host.h"
#include "session/system_mode.h"

namespace platform {
class Clock;
}

// Results of SetUserString (16-bit; as signed values 0xFFF2 reads -14 and 0xFFF1 -15).
namespace prompt_result {
inline constexpr std::uint16_t kShown = 0;
inline constexpr std::uint16_t kChannelBusy = 0xFFF1;
inline constexpr std::uint16_t kStopped = 0xFFF2;
}  // namespace prompt_result

// The integer result that every caller passes up unchanged when a prompt was stopped by the
// user or by the end of the session.
inline constexpr int kAborted = -14;

class SessionInterface : public PkModelHost {
 public:
  // Time: session seconds come from GetRelativeTime (PkModelHost); device time-outs use the
  // clock's millisecond tick count.
  virtual platform::Clock& GetClock() = 0;

  virtual std::uint32_t GetSystemMode() const = 0;
  std::uint32_t GetRunMode() const;
  // The running flag: cleared when the session is being closed.
  virtual bool IsRunning() const = 0;

  // Dose-unit indices chosen for the session.
  virtual std::int32_t GetInfusionRateUnits() const = 0;
  virtual std::int32_t GetBolusDoseUnits() const = 0;

  // The prompt service. After a waiting prompt returned kShown the caller reads the answer and
  // then calls ReleaseUserString before it shows the next prompt.
  virtual std::uint16_t SetUserString(std::string_view text, int type, bool waitForChannel,
                                      bool waitForAnswer, double minimum = 0.0,
                                      double maximum = 0.0, double value = 0.0) = 0;
  virtual void ReleaseUserString() = 0;
  // 1 for the pressed button, 0 for the other.
  virtual int GetButton1Code() const = 0;
  virtual int GetButton2Code() const = 0;
  virtual double GetEnteredValue() const = 0;

  // What the infusion step reads and writes.
  virtual float GetTargetConcentration() const = 0;
  virtual void SetDisplayConcentrations(float plasma, float effectSite) = 0;
  virtual std::int16_t GetTimeIncrement() const = 0;
  virtual void StoreData(std::int32_t now) = 0;
  virtual void TakeSample(std::int32_t now) = 0;
  virtual void PostViewCode(int code) = 0;

  // In Track and Calculation modes: the values of the replayed data line.
  virtual float GetRecordedBolusToGo() const = 0;
  virtual float GetRecordedVolume() const = 0;
};

inline std::uint32_t SessionInterface::GetRunMode() const {
  return system_mode::RunMode(GetSystemMode());
}
