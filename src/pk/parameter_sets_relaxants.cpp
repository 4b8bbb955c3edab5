// Parameter sets of the muscle relaxants and of lidocaine. Columns of every row: Vc (l), k10,
// k12, k13, k21, k31 (1/min). The relaxant sets carry their blockade curve (ke0, gamma, C50).
#include "pk/parameter_sets.h"

namespace parameter_sets {
namespace {

// Provides the muscle relaxant and lidocaine models as static tables, with kinetics computed from
// weight, and for one lidocaine set from heart failure too. The pancuronium, vecuronium and
// atracurium rows also override the effect-site constant and the Hill curve, so that kinetics and
// effect data change together when a set is applied. Rocuronium and lidocaine rows override
// nothing.
constexpr ParameterSet kPancuronium[] = {
    {"Rupp: Young", "Rupp: young",
     [](const Covariates& p) {
       return Kinetics{0.043 * p.W, 0.03488372, 0.08374754, 0.04842603, 0.09684828, 0.01579709};
     },
     Overrides().Ke0(0.173).Hill(4.77, 0.107)},
    {"Rupp: Elderly", "Rupp: old",
     [](const Covariates& p) {
       return Kinetics{0.057 * p.W, 0.02105263, 0.09964047, 0.03021546, 0.10132721, 0.01641067};
     },
     Overrides().Ke0(0.135).Hill(4.86, 0.123)},
};

// Hill takes gamma first and C50 second; both are doubles, so swapped arguments would still
// compile. At 70 kg the volumes are 3.64 l for the young and 2.03 l for the elderly.
constexpr ParameterSet kVecuronium[] = {
    {"Rupp: Young", "Rupp: young",
     [](const Covariates& p) {
       return Kinetics{0.052 * p.W, 0.1, 0.1436, 0.03436, 0.1102, 0.014384};
     },
     Overrides().Ke0(0.169).Hill(5.8, 0.092)},
    {"Rupp: Elderly", "Rupp: old",
     [](const Covariates& p) {
       return Kinetics{0.029 * p.W, 0.1276, 0.32322, 0.08267, 0.2266, 0.02207};
     },
     Overrides().Ke0(0.165).Hill(4.84, 0.106)},
};

constexpr ParameterSet kAtracurium[] = {
    {"Default atracurium", "Marathe",
     [](const Covariates& p) { return Kinetics{0.066 * p.W, 0.087776, 0.059124, 0, 0.0816, 0}; },
     Overrides().Ke0(0.074).Hill(4.55, 0.669)},
};

// Szenohradszky: clearances and volumes per kg.
Kinetics SzenohradszkyRocuronium(const Covariates& p) {
  const double vc = 0.077 * p.W;
  // Weight cancels in every rate constant, leaving for example k10 = 0.00289 / 0.077 = 0.0375 and
  // k21 = 0.00879 / 0.05 = 0.176. The divisions still run, so W must not be zero.
  return Kinetics{vc,
                  0.00289 * p.W / vc,
                  0.00879 * p.W / vc,
                  0.00151 * p.W / vc,
                  0.00879 * p.W / (0.05 * p.W),
                  0.00151 * p.W / (0.08 * p.W)};
}

constexpr ParameterSet kRocuronium[] = {
    {"Default rocuronium", "Szenohradszky", SzenohradszkyRocuronium},
};

// Vozeh: heart failure shrinks both the central volume and the clearance.
Kinetics VozehLidocaine(const Covariates& p) {
  // Both choices must follow the same flag, as k10 is their quotient.
  const double vc = p.HF ? 0.51 * p.W : 0.67 * p.W;
  const double clearance = p.HF ? 0.32 * p.W : 0.58 * p.W;
  // The source figures are per hour, hence each division by 60. Without heart failure k10 = 0.58 /
  // 0.67 / 60 = 0.0144 per minute, with it 0.32 / 0.51 / 60 = 0.0105.
  return Kinetics{vc, clearance / vc / 60, 1.3 / 60, 0, 0.53 / 60, 0};
}

// All rows are two-compartment. The Rowland and rat rows share their rate constants and differ
// only in volume, fixed at 34.5 l or 1.64 l per kg.
constexpr ParameterSet kLidocaine[] = {
    {"Rowland", "Rowland's",
     [](const Covariates&) { return Kinetics{34.5, 0.0253, 0.0576, 0, 0.0328, 0}; }},
    {"Vozeh", "Vozeh's", VozehLidocaine},
    {"Rat", "Rowland, scaled",
     [](const Covariates& p) { return Kinetics{1.64 * p.W, 0.0253, 0.0576, 0, 0.0328, 0}; }},
    {"Schnider, pain patients", "Schnider",
     [](const Covariates& p) { return Kinetics{0.088 * p.W, 0.227273, 0.636364, 0, 0.14, 0}; }},
    {"Schnider, set C", "Schnider set C",
     [](const Covariates& p) { return Kinetics{0.101 * p.W, 0.213, 0.583, 0, 0.13, 0}; }},
};

}  // namespace

SetTable PancuroniumSets() {
  return kPancuronium;
}
SetTable VecuroniumSets() {
  return kVecuronium;
}
SetTable AtracuriumSets() {
  return kAtracurium;
}
SetTable RocuroniumSets() {
  return kRocuronium;
}
SetTable LidocaineSets() {
  return kLidocaine;
}

}  // namespace parameter_sets
