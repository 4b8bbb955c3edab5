// The concentration state of one infusion: three plasma and four effect-site components, in
// the drug's concentration unit, indexed from 1 as the model's coefficient arrays are. All
// zeros is a patient without drug.
#pragma once

#include <array>

struct PkState {
  std::array<double, 4> plasma{};  // components 1..3; index 0 unused
  std::array<double, 5> effect{};  // components 1..4; index 0 unused

  double PlasmaConcentration() const { return plasma[1] + plasma[2] + plasma[3]; }
  double EffectConcentration() const { return effect[1] + effect[2] + effect[3] + effect[4]; }
};
