// InfusedVolumeSource: what a simulated patient needs of the session to receive the drug the
// session really delivers — the total volume the session's pump has infused so far and the
// drug content of that volume. The session answers from its pump; tests answer from a script.
//
// Threads: the simulated patient calls both operations from the session's worker thread only
// (from CheckForData), the thread that also drives the pump.
#pragma once

#include <cstdint>

class InfusedVolumeSource {
 public:
  virtual ~InfusedVolumeSource() = default;

  // Total volume (ml) infused up to session second `now`. It only grows while the pump counts;
  // a value below the previous one means that the count started again.
  virtual double GetVolumeInfused_ml(std::int32_t now) = 0;
  // Drug amount per ml of the syringe, in the drug's amount unit (mg/ml or ug/ml).
  virtual double GetSyringeConcentration() const = 0;
};
