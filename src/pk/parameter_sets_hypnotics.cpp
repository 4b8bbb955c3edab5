// Parameter sets of the hypnotics. Columns of every row: Vc (l), k10, k12, k13, k21, k31 (1/min).
#include "pk/parameter_sets.h"

namespace parameter_sets {
namespace {

// Hands out tables of propofol, thiopental and other hypnotic models, each row pairing list text
// and label with a function from patient covariates to a Kinetics. Nothing is worked out when a
// table is fetched; the numbers arise when a caller runs the row's function pointer, which
// captureless lambdas and the named functions both convert to. Models published as clearances and
// volumes are turned into rate constants by dividing the flow by the volume it leaves. The
// functions keep no state, so the order of calls does not matter. Fields missing from a row's
// overrides stay empty.
constexpr ParameterSet kThiopental[] = {
    {"Human 1, weight adjusted, (orlando)", "Human",
     [](const Covariates&) { return Kinetics{3.968, 0.2667, 0.5597, 0, 0.1587, 0}; },
     Overrides().Syringe(50)},
    // A set listed without values: it writes a zero volume and zero rate constants.
    {"Human 2, weight adjusted", "Human 2", [](const Covariates&) { return Kinetics{}; },
     Overrides().Syringe(10)},
    {"Rats, initial parameter set (Tovi)", "Tovi's, initial rat parameter set",
     [](const Covariates& p) { return Kinetics{0.183 * p.W, 0.0524, 3.306, 0.25, 0.7766, 0.0503}; },
     Overrides().Syringe(20)},
    {"Rats, subsequent paramter set (Tovi)", "Tovi's, second rat parameter set",
     [](const Covariates& p) {
       return Kinetics{0.122 * p.W, 0.142515, 2.083878, 0.309856, 0.619771, 0.048252};
     },
     Overrides().Syringe(22.1)},
};

// Dyck and Shafer: central volume and slow clearance fall with age, clearance rises with
// weight.
Kinetics DyckShaferPropofol(const Covariates& p) {
  // Age 40 gives 9.64 - 2.048 = 7.592 l. It divides three of the rate constants below, so a change
  // here moves k10, k12 and k13 together.
  const double vc = 9.64 - 0.0512 * p.A;
  const double q3 = 2.67 - 0.0145 * p.A;
  // Each exchange flow appears twice, over vc on the way out and over the peripheral volume on the
  // way back. At 40 years and 70 kg, k10 = 1.688 / 7.592 = 0.222 and k31 = 2.09 / 504.6 = 0.0041.
  return Kinetics{vc,          (0.652 + 0.0148 * p.W) / vc, 1.68 / vc, q3 / vc,
                  1.68 / 19.4, q3 / (571 - 1.66 * p.A)};
}

// Intensive-care model on lean and fat body mass.
Kinetics IcuCcipPropofol(const Covariates& p) {
  const double vc = 0.601 * p.LBM;
  // Fat mass lowers clearance: 55 kg lean and 15 kg fat give 2.50 l/min over 33.06 l, so k10 is
  // 0.076. Lean mass cancels out of k12, k13 and k21 only on paper; the divisions still run, so
  // LBM must not be zero.
  return Kinetics{vc,
                  (0.0502 * p.LBM - 0.0171 * p.FBM) / vc,
                  0.0159 * p.LBM / vc,
                  0.0251 * p.LBM / vc,
                  0.0159 * p.LBM / (6.34 * p.LBM),
                  0.0251 * p.LBM / (32.4 * p.LBM + 107 * p.FBM)};
}

// Children: the fast peripheral volume grows with age.
Kinetics PaediatricPropofol(const Covariates& p) {
  const double vc = 0.41 * p.W;
  // Weight cancels except in k21, whose volume also depends on age: 20 kg and 6 years give 1.54 /
  // (15.6 + 18.6 - 15.5) = 0.082.
  return Kinetics{vc,
                  0.035 * p.W / vc,
                  0.077 * p.W / vc,
                  0.026 * p.W / vc,
                  0.077 * p.W / (0.78 * p.W + 3.1 * p.A - 15.5),
                  0.026 * p.W / (6.9 * p.W)};
}

Kinetics DyckShaferRound4bPropofol(const Covariates& p) {
  const double q2 = 2.7 - 0.019 * p.A;
  const double q3 = 2.3 - 0.0075 * p.A;
  // Vc is fixed at 6.5 l and must be changed in all four places at once. At 50 years and 55 kg
  // lean mass, k10 = 1.675 / 6.5 = 0.258 and k21 = 1.75 / 18.5 = 0.095.
  return Kinetics{6.5,      (0.19 + 0.027 * p.LBM) / 6.5, q2 / 6.5,
                  q3 / 6.5, q2 / (26 - 0.15 * p.A),       q3 / 488};
}

// Three propofol rows share this function and differ only in their overrides, so an edit here
// changes all three.
Kinetics MarshPropofol(const Covariates& p) {
  return Kinetics{0.228 * p.W, 0.119, 0.112, 0.0419, 0.055, 0.0033};
}

// Schnider: clearance on weight, lean body mass and height; the fast peripheral compartment
// on age, centred on 53 years.
Kinetics SchniderPropofol(const Covariates& p) {
  const double q2 = 1.29 - 0.024 * (p.A - 53);
  // With weight and height held, more lean mass lowers clearance. At 70 kg, 55 kg lean and 170 cm
  // it is 1.89 - 0.319 + 0.272 - 0.185 = 1.658 l/min.
  const double clearance =
      1.89 + 0.0456 * (p.W - 77) - 0.0681 * (p.LBM - 59) + 0.0264 * (p.H - 177);
  // k13 is already divided by Vc (0.195784543 * 4.27 = 0.836 l/min), so a new Vc needs a new k13
  // as well.
  return Kinetics{
      4.27,         clearance / 4.27, q2 / 4.27, 0.195784543, q2 / (18.9 - 0.391 * (p.A - 53)),
      0.00351260504};
}

constexpr ParameterSet kPropofol[] = {
    {"Gepts, weight adjusted", "Gept's",
     [](const Covariates& p) { return Kinetics{0.159 * p.W, 0.152, 0.207, 0.04, 0.092, 0.0048}; }},
    {"Dyck/Shafer, weight and age adjusted", "Dyck/Shafer, age and weight adjusted",
     DyckShaferPropofol},
    {"ICU-CCIP: lbm/FBM adjusted", "ICU-CCIP: lbm/FBM adjusted", IcuCcipPropofol},
    {"Pediatric age adjusted model", "Peds, age adjusted model", PaediatricPropofol,
     Overrides().Ke0(10).EffectSite(0)},
    {"Mora cardiac surgery model", "Mora cardiac surgery model",
     [](const Covariates&) { return Kinetics{3.26, 0.351, 0.262, 0.282, 0.13, 0.0064}; }},
    {"Shafer/White, (2 compartment)", "Shafer/White",
     [](const Covariates& p) { return Kinetics{0.35 * p.W, 0.0889, 0.0621, 0, 0.0108, 0}; }},
    {"Dyck/Shafer, round4b", "Dyck/Shafer Round 4b", DyckShaferRound4bPropofol},
    {"Tackley, weight proportional", "Tackley",
     [](const Covariates& p) { return Kinetics{0.32 * p.W, 0.0827, 0.105, 0.022, 0.064, 0.0034}; }},
    {"Marsh (same as Diprifusor)", "Marsh", MarshPropofol},
    {"Combined Marsh-Billard    ", "Marsh-Billard", MarshPropofol, Overrides().Ke0(0.2)},
    {"Marsh-Schnider time to peak 1.6 ", "Marsh-Orvend 1.6", MarshPropofol,
     Overrides().Ke0(0.2).TimeToPeak(1.6)},
    {"Schnider kinetics ", "Schnider kinetics", SchniderPropofol, Overrides().Ke0(0.458)},
};

constexpr ParameterSet kKetamine[] = {
    {"Human", "Domino's",
     [](const Covariates& p) { return Kinetics{0.063 * p.W, 0.438, 0.592, 0.59, 0.247, 0.0146}; }},
    {"Horse", "Waterman's horse PK",
     [](const Covariates& p) { return Kinetics{0.492 * p.W, 0.0722, 0.1638, 0, 0.0423, 0}; }},
};

// Fixed rate constants on a per-kg volume make clearance proportional to weight: the first row
// gives 24.5 l * 0.0311 = 0.76 l/min at 70 kg.
constexpr ParameterSet kMethohexital[] = {
    {"Hudson and Stanski", "Hudson's",
     [](const Covariates& p) {
       return Kinetics{0.35 * p.W, 0.0311, 0.0596, 0.016, 0.0267, 0.00525};
     }},
    {"Bloom", "Bloom's",
     [](const Covariates& p) {
       return Kinetics{0.0495 * p.W, 0.010646, 0.173737, 0.383838, 0.049143, 0.002259};
     }},
};

constexpr ParameterSet kEtomidate[] = {
    {"default etomidate", "Arden's",
     [](const Covariates& p) { return Kinetics{0.09 * p.W, 0.205, 0.284, 0.209, 0.131, 0.00479}; }},
};

}  // namespace

// The span views a static array and takes its length from the array type, so a new row needs no
// change here.
SetTable ThiopentalSets() {
  return kThiopental;
}
SetTable PropofolSets() {
  return kPropofol;
}
SetTable KetamineSets() {
  return kKetamine;
}
SetTable MethohexitalSets() {
  return kMethohexital;
}
SetTable EtomidateSets() {
  return kEtomidate;
}

}  // namespace parameter_sets
