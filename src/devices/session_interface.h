// What device drivers and the infusion step need of their session. The session document implements
// it; tests use a fake. No driver includes the document itself.
//
// Threads: every operation may be called from any session thread. SetUserString blocks the
// calling worker thread (never the user-interface thread) until it is answered or the session
// stops.
#pragma once

#include <cstdint>
#include <string_view>

#include "pk/pk_model_host.h"
#include "platform/prompt_host.h"
#include "platform/result_codes.h"
#include "platform/system_mode.h"

namespace platform {
class Clock;
}

class SessionInterface : public PkModelHost, public PromptHost {
 public:
  // Time: session seconds come from GetRelativeTime (PkModelHost); device time-outs use the
  // clock's millisecond tick count.
  virtual platform::Clock& GetClock() = 0;

  virtual std::uint32_t GetSystemMode() const = 0;
  std::uint32_t GetRunMode() const;
  // Both the model and the prompts may show a message through the one user interface.
  platform::UserInterface* GetUserInterface() override = 0;

  // Dose-unit indices chosen for the session.
  virtual std::int32_t GetInfusionRateUnits() const = 0;
  virtual std::int32_t GetBolusDoseUnits() const = 0;

  // The prompt service, the running flag: PromptHost.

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
