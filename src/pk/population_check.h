// CPopulationCheck: whether the patient of a configured model lies within the population its
// parameter set was fitted on, and whether the constants of an external kinetic file are
// plausible at all.
//
// A covariate formula fitted on adults of 44 to 123 kg says nothing certain about a 150 kg
// patient or a 2-year-old, and some formulas turn absurd outside their range (the James lean
// body mass falls again past its maximum, so a set that scales clearance with it gives an obese
// patient more clearance; the children's propofol set gives a small child a second volume of
// almost nothing). A unit slip in a kinetic file (litres where litres per kg are meant) runs
// the pump at a rate the model does not show. The check names the set, the covariate or
// quantity, its range and why, so that the session can be refused with that text, or go on
// when the researcher says he knows.
//
// A pure check: it reads the model after SetPatient, shows nothing and changes nothing. The
// session start calls it through CPkModel::CheckPopulation.
#pragma once

#include <string>

class CPkModel;

struct PopulationFinding {
  int code = 0;         // one of CPopulationCheck's codes
  std::string refusal;  // empty within the population
};

class CPopulationCheck {
 public:
  static constexpr int kWithinPopulation = 0;
  // A covariate lies outside the range of the people the set was fitted on.
  static constexpr int kOutsideStudiedRange = -24;
  // The weight lies past the maximum of the James lean-body-mass formula, which the set uses.
  static constexpr int kPastLeanBodyMassMaximum = -25;
  // A constant of the external kinetic file lies outside its plausible range.
  static constexpr int kImplausibleKineticFile = -26;

  // The first finding for the model's drug, set and patient (as SetPatient left them).
  static PopulationFinding Check(const CPkModel& model);
};
