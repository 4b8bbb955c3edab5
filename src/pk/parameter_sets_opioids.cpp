// Parameter sets of the opioids. Columns of every row: Vc (l), k10, k12, k13, k21, k31 (1/min).
#include "pk/parameter_sets.h"

namespace parameter_sets {
namespace {

// Supplies the opioid models as static tables whose rows compute a Kinetics from the patient on
// request. Some rows return fixed numbers, others scale only the central volume, and the Maitre
// and Minto models derive rate constants from clearances as well. Remifentanil also gives its
// effect-site constant through a second function, which a caller has to run separately from the
// kinetics. No function keeps state.
constexpr ParameterSet kFentanyl[] = {
    {"Hug, not weight adjusted", "McClain and Hug's",
     [](const Covariates&) { return Kinetics{26.91, 0.041, 0.185, 0.141, 0.103, 0.02}; }},
    {"Scott, not weight adjusted", "Scott's",
     [](const Covariates&) { return Kinetics{12.7, 0.056, 0.373, 0.18, 0.096, 0.0077}; }},
    {"Shafer, not weight adjusted", "Shafer's",
     [](const Covariates&) { return Kinetics{6.09, 0.0827, 0.471, 0.225, 0.102, 0.006}; }},
};

// Maitre: clearance and the slow redistribution fall with age beyond 40 years.
Kinetics MaitreAlfentanil(const Covariates& p) {
  const double vc = p.female ? 0.12765 * p.W : 0.111 * p.W;
  const double yearsOver40 = p.A > 40 ? p.A - 40 : 0;
  // At exactly 40 years both branches give 0.356, so there is no jump. A man of 60 years and 70 kg
  // gets 0.356 - 0.0538 = 0.302 l/min over 7.77 l, a k10 of 0.039.
  const double clearance = p.A > 40 ? 0.356 - 0.00269 * yearsOver40 : 0.356;
  const double k31 = p.A > 40 ? 0.0126 - 0.000113 * yearsOver40 : 0.0126;
  // Clearance does not scale with weight but vc does, so k10 falls as weight rises.
  return Kinetics{vc, clearance / vc, 0.104, 0.017, 0.0673, k31};
}

// The two Scott rows agree at 70 kg, since 0.031218571428571 * 70 = 2.1853, and share their rate
// constants; change them together. The age ranges of the Goresky rows are text only: their
// functions do not look at the age.
constexpr ParameterSet kAlfentanil[] = {
    {"Scott, not weight adjusted", "Scott's, not weight adjusted",
     [](const Covariates&) { return Kinetics{2.1853, 0.091, 0.656, 0.113, 0.214, 0.017}; }},
    {"Scott, weight adjusted", "Scott's, weight adjusted",
     [](const Covariates& p) {
       return Kinetics{0.031218571428571 * p.W, 0.091, 0.656, 0.113, 0.214, 0.017};
     }},
    {"Maitre, weight adjusted", "Maitre's", MaitreAlfentanil},
    {"Hudson, weight adjusted", "Hudson's, weight adjusted",
     [](const Covariates& p) {
       return Kinetics{0.044 * p.W, 0.1758, 0.4299, 0.0845, 0.1179, 0.0071};
     }},
    {"Goresky, < 1 year", "Goresky's, < 1 year",
     [](const Covariates& p) { return Kinetics{0.246 * p.W, 0.036, 0.015, 0, 0.018, 0}; }},
    {"Goresky, 1 - 18 years", "Goresky's, 1 - 18 years",
     [](const Covariates& p) { return Kinetics{0.213 * p.W, 0.0368, 0.0168, 0, 0.0188, 0}; }},
    {"Shafer, BSA adjusted", "Shafer's",
     [](const Covariates& p) {
       // The only alfentanil volume scaled by body surface: 1.8 m^2 gives 1.485 l.
       return Kinetics{0.825 * p.BSA, 0.0748, 0.515, 0.231, 0.142, 0.0185};
     }},
};

constexpr ParameterSet kSufentanil[] = {
    {"Hudson, weight adjusted", "Hudson's",
     [](const Covariates& p) {
       return Kinetics{0.254 * p.W, 0.0653, 0.2722, 0.0723, 0.1023, 0.0027};
     }},
    {"Bovill, weight adjusted", "Bovill's",
     [](const Covariates& p) { return Kinetics{0.164 * p.W, 0.089, 0.35, 0.077, 0.161, 0.01}; }},
};

constexpr ParameterSet kMethadone[] = {
    {"Inturissi", "Inturissi's",
     [](const Covariates& p) {
       return Kinetics{0.18 * p.W, 0.00806, 0.408, 0.112, 0.06, 0.00114};
     }},
    {"Schnider", "Schnider's",
     [](const Covariates& p) {
       return Kinetics{0.57 * p.W, 0.004, 0.1035, 0.01667, 0.018438, 0.002111};
     }},
};

// Minto: age and lean body mass centred on 40 years and 55 kg.
Kinetics MintoRemifentanil(const Covariates& p) {
  const double a = p.A - 40;
  const double l = p.LBM - 55;
  // At 70 years and 50 kg lean mass, a = 30 and l = -5, so vc = 5.1 - 0.603 - 0.36 = 4.137 l and
  // k10 = 2.0185 / 4.137 = 0.488.
  const double vc = 5.1 - 0.0201 * a + 0.072 * l;
  const double q2 = 2.05 - 0.0301 * a;
  const double q3 = 0.076 - 0.00113 * a;
  return Kinetics{vc,      (2.6 - 0.0162 * a + 0.0191 * l) / vc, q2 / vc,
                  q3 / vc, q2 / (9.82 - 0.0811 * a + 0.108 * l), q3 / 5.42};
}

// Falls from 0.595 at 40 years to 0.385 at 70. It is a function because Overrides can hold only
// fixed numbers.
double MintoRemifentanilKe0(const Covariates& p) {
  return 0.595 - 0.007 * (p.A - 40);
}

// The empty Overrides() holds the fourth place, so that the ke0 function lands in covariateKe0,
// the fifth member.
constexpr ParameterSet kRemifentanil[] = {
    {"Default remifentanyl", "Minto/Schnider", MintoRemifentanil, Overrides(),
     MintoRemifentanilKe0},
};

}  // namespace

SetTable FentanylSets() {
  return kFentanyl;
}
SetTable AlfentanilSets() {
  return kAlfentanil;
}
SetTable SufentanilSets() {
  return kSufentanil;
}
SetTable MethadoneSets() {
  return kMethadone;
}

SetTable RemifentanilSets() {
  return kRemifentanil;
}

}  // namespace parameter_sets
