// The control step of target-controlled infusion. Once per time increment (at once when forced)
// it reads what the pump has really delivered, advances the model's concentration state with
// it, computes the rate for the next interval and commands it.
//
// Whatever the session, the model or the pump hand in, the rate commanded here is a finite
// number from 0 to the drug's maximum rate; a model the session could not initialise gives 0.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "devices/pumps/pump_driver.h"
#include "pk/pk_model.h"
#include "platform/view_codes.h"

namespace {

constexpr int kInfusionStepViewCode = view_code::kInfusionStep;
constexpr double kSecondsPerHour = 3600;

std::string GapLine(std::int32_t elapsed, std::int32_t now) {
  char line[64];
  std::snprintf(line, sizeof line, "Interval = %ld at time %ld\n", static_cast<long>(elapsed),
                static_cast<long>(now));
  return line;
}

}  // namespace

void CPumpDriver::Infuse(std::int32_t now) {
  SessionInterface* s = session_.load();
  CPkModel* m = model_.load();
  if (s == nullptr || m == nullptr) {
    return;
  }
  const std::int32_t interval = std::max<std::int32_t>(1, s->GetTimeIncrement());
  if (!IsStepDue(now, interval)) {
    return;
  }
  nextInfuseTime.store(now + interval);
  const std::int32_t elapsed = ElapsedSeconds(*s, now);
  const double volume = ReadVolumeInfused(now);
  const double delivered = DeliveredSince(*s, now, volume);
  CountBolusDelivered(delivered);

  const bool usable = m->IsUsable();
  if (!usable) {
    ReportUnusableModel(*s, *m);
  } else if (elapsed != 0) {
    m->Advance(delivered, state, elapsed, 1);
  }
  s->SetDisplayConcentrations(static_cast<float>(state.PlasmaConcentration()),
                              static_cast<float>(state.EffectConcentration()));

  double rate = 0;
  if (usable) {
    switch (system_mode::TargetMode(s->GetSystemMode())) {
      case system_mode::kManualMode:
        rate = ManualModeRate(interval);
        break;
      case system_mode::kPlasmaSteering:
        rate = SteeringRate(*m, s->GetTargetConcentration(), false);
        break;
      case system_mode::kEffectSiteSteering:
        rate = SteeringRate(*m, s->GetTargetConcentration(), true);
        break;
      default:
        break;
    }
  }
  SetInfusionRate(SafeRate(*s, *m, now, rate), now);

  if (std::isfinite(volume)) {
    lastVolume = volume;
  }
  lastInfuseTime = now;
  s->PostViewCode(kInfusionStepViewCode);
  s->StoreData(now);
  s->TakeSample(now);
}

// A forced step runs at once; otherwise the step is due at nextInfuseTime, or at once when the
// session clock was set back by more than two intervals. The flag is taken in one exchange, so
// a request made while this step runs is kept for the next second.
bool CPumpDriver::IsStepDue(std::int32_t now, std::int32_t interval) {
  if (forceInfuse.exchange(0) != 0) {
    return true;
  }
  const std::int32_t next = nextInfuseTime.load();
  return now >= next || now < next - 2 * interval;
}

// Seconds the delivered volume is spread over. A long gap (a suspended process) is taken as
// kLongestStepGap; a gap that runs backwards (the clock was set back) as one interval, so that
// what the pump delivered still reaches the model.
std::int32_t CPumpDriver::ElapsedSeconds(SessionInterface& s, std::int32_t now) const {
  if (lastInfuseTime == -1) {
    return 0;
  }
  const std::int32_t elapsed = now - lastInfuseTime;
  if (elapsed > kLongestStepGap || elapsed < 0) {
    s.WriteErrorText(GapLine(elapsed, now));
    return elapsed < 0 ? std::max<std::int32_t>(1, s.GetTimeIncrement()) : kLongestStepGap;
  }
  return elapsed;
}

// A pump total that went back (lost volume data, a clock set back) delivers nothing; the model
// never takes drug out of the patient.
double CPumpDriver::DeliveredSince(SessionInterface& s, std::int32_t now, double volume) const {
  const double delivered = volume - lastVolume;
  if (delivered >= 0) {
    return delivered;
  }
  char line[128];
  std::snprintf(line, sizeof line, "Volume infused %.6f ml below the last step at time %ld\n",
                volume, static_cast<long>(now));
  s.WriteErrorText(line);
  return 0;
}

// The user may set a new bolus while the step runs: the delivered volume is taken off the
// value in force at that moment, never written over it.
void CPumpDriver::CountBolusDelivered(double delivered_ml) {
  float bolus = BolusToGo.load();
  while (bolus > 0) {
    const float left = std::max(0.0f, static_cast<float>(bolus - delivered_ml));
    if (BolusToGo.compare_exchange_weak(bolus, left)) {
      return;
    }
  }
}

// The manual rate, plus what is left of the bolus given within one interval.
double CPumpDriver::ManualModeRate(std::int32_t interval) const {
  double rate = ManualRate.load();
  const float bolus = BolusToGo.load();
  if (bolus > 0) {
    rate += static_cast<double>(bolus) / interval * kSecondsPerHour;
  }
  return rate;
}

double CPumpDriver::SteeringRate(CPkModel& m, float target, bool effectSite) {
  std::int16_t wait = 0;
  const double amountPerSecond =
      m.FindInfusionRate(state, target, wait, effectSite ? 1 : 0, peakEstimate);
  nextInfuseTime.fetch_add(wait);
  if (!(m.infusateConcentration > 0)) {
    return 0;
  }
  return amountPerSecond * kSecondsPerHour / m.infusateConcentration;
}

double CPumpDriver::SafeRate(SessionInterface& s, CPkModel& m, std::int32_t now, double rate_ml_h) {
  if (!std::isfinite(rate_ml_h)) {
    char line[96];
    std::snprintf(line, sizeof line, "Infusion rate not a number at time %ld: 0 ml/h commanded\n",
                  static_cast<long>(now));
    s.WriteErrorText(line);
    return 0;
  }
  double limit =
      m.infusateConcentration > 0 ? m.maxRate_per_s * kSecondsPerHour / m.infusateConcentration : 0;
  if (!(limit >= 0)) {
    limit = 0;
  }
  return std::clamp(rate_ml_h, 0.0, limit);
}

void CPumpDriver::ReportUnusableModel(SessionInterface& s, const CPkModel& m) {
  if (unusableModelReported_) {
    return;
  }
  unusableModelReported_ = true;
  s.WriteErrorText("No usable kinetic model, no infusion: " + m.UnusableReason() + "\n");
}
