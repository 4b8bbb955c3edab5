#include "devices/pumps/simulated_pump.h"

#include <algorithm>
#include <mutex>

#include "platform/prompt_codes.h"

namespace {

constexpr double kSecondsPerHour = 3600;

}  // namespace

CSimulatedPump::CSimulatedPump(SessionInterface* session, CPkModel* model)
    : CPumpDriver(nullptr, nullptr, session, model) {}

std::int16_t CSimulatedPump::GetStatus(std::string& text) {
  return GetPumpErrorOrStatus(text);
}

double CSimulatedPump::VolumeAt(std::int32_t now) const {
  std::lock_guard lock(changeMutex);
  return volumeAtChange +
         CurrentRate.load() * static_cast<double>(now - timeOfChange) / kSecondsPerHour;
}

double CSimulatedPump::ReadVolumeInfused(std::int32_t now) {
  return VolumeAt(now);
}

double CSimulatedPump::GetVolumeInfused(std::int32_t now) {
  return VolumeAt(now);
}

int CSimulatedPump::ConnectPump(SessionInterface& session, CPkModel& model) {
  InitPump(session, model);
  if (ShowPrompt(PromptId::kPumpConnectionWarning, kConnectionWarning, prompt_type::kMessageOk) !=
      kDone) {
    return kAborted;
  }
  Connected();
  return kDone;
}

void CSimulatedPump::ConnectQuietly(SessionInterface& session, CPkModel& model) {
  InitPump(session, model);
  Connected();
}

void CSimulatedPump::Connected() {
  MaxRate.store(kMaxRate);
  SetPumpStatus(PumpStatus::kOk);
}

void CSimulatedPump::SetInfusionRate(double rate_ml_h, std::int32_t now) {
  const std::int16_t status = GetPumpStatus();
  if (status == PumpStatus::kNotInitialised) {
    return;
  }
  // A rate that is not a positive number gives nothing rather than a negative volume.
  float rate = rate_ml_h > 0 ? static_cast<float>(rate_ml_h) : 0.0f;
  rate = std::min(rate, MaxRate.load());
  if (GetPumpError() != PumpError::kNone || status != PumpStatus::kOk) {
    rate = 0.0f;
  }
  std::lock_guard lock(changeMutex);
  volumeAtChange += CurrentRate.load() * static_cast<double>(now - timeOfChange) / kSecondsPerHour;
  timeOfChange = now;
  CurrentRate.store(rate);
}

std::int16_t CSimulatedPump::PausePump(std::int32_t pause, std::int32_t now) {
  if (GetPumpStatus() > PumpStatus::kPaused) {
    return 0;
  }
  if (pause != 0) {
    SetPumpStatus(PumpStatus::kPaused);
    SetInfusionRate(0, now);
  } else if (GetPumpStatus() == PumpStatus::kPaused) {
    SetPumpStatus(PumpStatus::kOk);
  }
  return 0;
}

void CSimulatedPump::KeepPumping(std::int32_t) {}

std::int16_t CSimulatedPump::ChangeSyringe() {
  return kDone;
}
