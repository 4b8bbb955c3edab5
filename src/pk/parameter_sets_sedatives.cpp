// Parameter sets of the sedatives. Columns of every row: Vc (l), k10, k12, k13, k21, k31 (1/min).
#include "pk/parameter_sets.h"

namespace parameter_sets {
namespace {

// Supplies the sedative models as static tables whose rows turn weight, height or body surface
// into volumes and rate constants, or return fixed values. Every dexmedetomidine row sets its own
// syringe concentration, and the epidural rows also switch the effect site on and replace ke0 and
// the limits, which belong together. The functions keep no state, and the accessors only expose
// the tables.
Kinetics HeightAdjustedDexmedetomidine(const Covariates& p) {
  // Only clearance depends on height: 170 cm gives 1.3447 - 0.927 = 0.418 l/min, so k10 = 0.052.
  // It is positive only above about 117 cm.
  return Kinetics{7.99,      (0.00791 * p.H - 0.927) / 7.99, 2.26 / 7.99, 1.99 / 7.99, 2.26 / 13.8,
                  1.99 / 187};
}

// The animal and human sets have no effect site (drug level); the epidural sets steer the
// effect site with their own ke0 and limits.
constexpr ParameterSet kDexmedetomidine[] = {
    {"Dog Study", "Dexmedetomidine Dog Study",
     [](const Covariates& p) {
       return Kinetics{1.932258064516129 * p.W, 0.001281, 0.0578, 0.01016, 0.1178, 0.02226};
     },
     Overrides().Syringe(80)},
    {"Horse Study", "Detomidine Horse Study",
     [](const Covariates& p) {
       return Kinetics{0.136 * p.W, 0.0248, 0.00932, 0.0295, 0.143, 0.0301};
     },
     Overrides().Syringe(5000)},
    {"Rat Study 1", "Dexmedetomidine Rat Study",
     [](const Covariates& p) {
       // Weight is in kg for animals too, so a rat of 300 g enters as 0.3 and gets 0.077 l.
       return Kinetics{0.258 * p.W, 0.217, 0.239, 0.118, 0.0678, 0.008303};
     },
     Overrides().Syringe(20)},
    {"Rat Study 2", "Dexmedetomidine: Rat PK Set 2",
     [](const Covariates& p) { return Kinetics{0.322 * p.W, 0.137, 0.287, 0.243, 0.0567, 0.0153}; },
     Overrides().Syringe(20)},
    {"Human Study", "Dexmedetomidine Human Data",
     [](const Covariates&) { return Kinetics{8.0574, 0.0552, 0.258, 0.247, 0.163, 0.0112}; },
     Overrides().Syringe(20)},
    {"Human Study: Height Adjusted", "Dexmedetomidine Height Adusted",
     HeightAdjustedDexmedetomidine, Overrides().Syringe(2)},
    {"Human, Halvo ", "Dexmedetomidine Halvo parameters",
     [](const Covariates& p) { return Kinetics{0.792 * p.W, 0.0146, 0.029, 0, 0.0223, 0}; },
     Overrides().Syringe(4)},
    {"Eisenach, epidural", "Epidural (target effect site!)",
     [](const Covariates&) { return Kinetics{0.271, 0.0415, 0.038, 0, 0.0135, 0}; },
     Overrides().Ke0(0.0302).MaxConcentration(200).MaxRate(10).EffectSite(1).Syringe(20)},
    {"Eisenach, epidural 2", "Epidural set 2 (target effect site!)",
     [](const Covariates&) { return Kinetics{0.0173, 0.006478, 0.698, 0, 0.002641, 0}; },
     Overrides().Ke0(0.0289).MaxConcentration(300).MaxRate(10).EffectSite(1).Syringe(10)},
};

// Multicentre intensive-care study: clearance and peripheral volume on body surface area.
Kinetics IcuMidazolam(const Covariates& p) {
  // A surface of 1.8 m^2 gives k10 = 0.3607 / 33 = 0.0109 and k21 = 0.622 / 61.1 = 0.0102. k13 and
  // k31 are entered ready-made, so k13 does not follow a change of the 33 l.
  return Kinetics{33,    (0.0889 + 0.151 * p.BSA) / 33, 0.622 / 33,
                  0.008, 0.622 / (3.32 + 32.1 * p.BSA), 0.000723287671};
}

// EffectSite(0) stores a real zero and so overrides the drug's flag, unlike an empty field, which
// keeps it.
constexpr ParameterSet kMidazolam[] = {
    {"Greenblatt, weight adjusted", "Greenblatt's",
     [](const Covariates& p) { return Kinetics{0.73 * p.W, 0.0151, 0.0526, 0, 0.0241, 0}; }},
    {"Buhrer, not weight adjusted", "Buhrer's",
     [](const Covariates&) { return Kinetics{3.3, 0.162181, 0.610464, 0.252155, 0.1147, 0.0086}; }},
    {"Palo Alto VA ICU kinetics", "ICU Multicenter Study", IcuMidazolam, Overrides().EffectSite(0)},
};

constexpr ParameterSet kDiazepam[] = {
    {"Default diazepam", "Greenblatt's",
     [](const Covariates& p) { return Kinetics{0.13 * p.W, 0.0385, 0.00324, 0, 0.00038, 0}; }},
};

// At 70 kg the volume is 32.2 l and clearance 32.2 * 0.00223 = 0.072 l/min; both grow in
// proportion to weight.
constexpr ParameterSet kLorazepam[] = {
    {"Default lorazepam", "Greenblatt",
     [](const Covariates& p) { return Kinetics{0.4598 * p.W, 0.00223, 0.092677, 0, 0.07166, 0}; }},
};

}  // namespace

// The returned span stays valid for the whole run, because the table has static storage.
SetTable DexmedetomidineSets() {
  return kDexmedetomidine;
}
SetTable MidazolamSets() {
  return kMidazolam;
}
SetTable DiazepamSets() {
  return kDiazepam;
}
SetTable LorazepamSets() {
  return kLorazepam;
}

}  // namespace parameter_sets
