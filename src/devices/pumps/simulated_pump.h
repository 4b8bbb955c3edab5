// CSimulatedPump: a pump without a device. It delivers exactly what it is told: the volume
// infused is the integral of the commanded rate over session time. The session keeps one as
// its default pump (connected quietly) and uses it as the configured pump in Simulation and
// Calculation modes, so a whole session runs without hardware.
//
// Threads: as CPumpDriver. The volume, its time and the rate change together under the base's
// changeMutex, so GetVolumeInfused is consistent from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "devices/pumps/pump_driver.h"

class CSimulatedPump : public CPumpDriver {
 public:
  // The highest rate the simulated pump commands, ml/h.
  static constexpr float kMaxRate = 1200.0f;

  // Status 73 until connected. Its serial port is never opened.
  CSimulatedPump(SessionInterface* session, CPkModel* model);

  // The pump error, else the status, else 0 and "OK"; there is no serial part.
  std::int16_t GetStatus(std::string& text) override;
  // Volume at the last change plus the current rate over the seconds since; a time before the
  // change gives less (the formula is not clamped).
  double ReadVolumeInfused(std::int32_t now) override;
  double GetVolumeInfused(std::int32_t now) override;
  // InitPump, the connection warning (kAborted when the session stops it: status stays 73),
  // then MaxRate 1200 and status 0.
  int ConnectPump(SessionInterface& session, CPkModel& model) override;
  // The connection of the session's default pump: as ConnectPump without the warning.
  void ConnectQuietly(SessionInterface& session, CPkModel& model);
  // Ignored before connection. Integrates the volume up to `now` at the previous rate, then
  // takes the new rate, at most MaxRate, and 0 while there is an error or a status.
  void SetInfusionRate(double rate_ml_h, std::int32_t now) override;
  std::int16_t PausePump(std::int32_t pause, std::int32_t now) override;
  void KeepPumping(std::int32_t now) override;
  // Nothing to change: kDone at once.
  std::int16_t ChangeSyringe() override;

 private:
  double VolumeAt(std::int32_t now) const;
  void Connected();
};
