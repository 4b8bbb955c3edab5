#include "pk/studied_populations.h"

#include <iterator>

namespace studied_populations {
namespace {

constexpr std::int32_t kAlfentanil = 1;
constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kRemifentanil = 18;

using C = Covariate;

// Propofol "Schnider kinetics": Schnider TW, Minto CF, Gambus PL et al., The influence of
// method of administration and covariates on the pharmacokinetics of propofol in adult
// volunteers, Anesthesiology 1998;88:1170-82. 24 healthy volunteers (11 women, 13 men), aged
// 26 to 81 years, weighing 44 to 123 kg, 155 to 191 cm tall.
constexpr StudiedRange kSchniderRanges[] = {
    {C::kAge, 26, 81},
    {C::kWeight, 44, 123},
    {C::kHeight, 155, 191},
};

// Propofol "Pediatric age adjusted model": Kataria BK, Ved SA, Nicodemus HF et al., The
// pharmacokinetics of propofol in children using three different data analysis approaches,
// Anesthesiology 1994;80:104-22. 53 children aged 3 to 11 years, weighing 15 to 61 kg.
constexpr StudiedRange kKatariaRanges[] = {
    {C::kAge, 3, 11},
    {C::kWeight, 15, 61},
};

// Remifentanil "Minto/Schnider": Minto CF, Schnider TW, Egan TD et al., Influence of age and
// gender on the pharmacokinetics and pharmacodynamics of remifentanil. I. Model development,
// Anesthesiology 1997;86:10-23. 65 healthy adults (38 men, 27 women) aged 20 to 85 years.
constexpr StudiedRange kMintoRanges[] = {
    {C::kAge, 20, 85},
};

// Alfentanil, Goresky's sets for children: the age band each set's name gives.
constexpr StudiedRange kGoreskyInfantRanges[] = {
    {C::kAge, 0, 1, true},
};
constexpr StudiedRange kGoreskyChildRanges[] = {
    {C::kAge, 1, 18},
};

constexpr StudiedPopulation kPopulations[] = {
    {kPropofol, 11, "24 adult volunteers, Schnider et al. 1998", kSchniderRanges,
     "outside it the set's formulas for k10 (weight, height, lean body mass) and for V2 and Cl2 "
     "(age) are extrapolated beyond any measured volunteer",
     true},
    {kPropofol, 3, "53 children, Kataria et al. 1994", kKatariaRanges,
     "below it the set's second volume, 0.78 W + 3.1 A - 15.5 litres, shrinks towards nothing "
     "and k21 grows without bound",
     false},
    // "ICU-CCIP: lbm/FBM adjusted" and "Dyck/Shafer, round4b" scale their constants with the
    // lean body mass (and the fat mass W - LBM); their papers' ranges are not held here.
    {kPropofol, 2, "", {}, "", true},
    {kPropofol, 6, "", {}, "", true},
    {kRemifentanil, 0, "65 adult volunteers, Minto et al. 1997", kMintoRanges,
     "outside it the set's age terms (V1, Cl1 and ke0 falling with age) are extrapolated beyond "
     "any measured volunteer",
     true},
    {kAlfentanil, 4, "infants, as the set's name says", kGoreskyInfantRanges,
     "the set describes infants of that age only", false},
    {kAlfentanil, 5, "children, as the set's name says", kGoreskyChildRanges,
     "the set describes children of that age only", false},
};

}  // namespace

const StudiedPopulation* Find(std::int32_t drug, std::int32_t pkSet) {
  for (const StudiedPopulation& row : kPopulations) {
    if (row.drug == drug && row.pkSet == pkSet) {
      return &row;
    }
  }
  return nullptr;
}

std::span<const StudiedPopulation> All() {
  return kPopulations;
}

}  // namespace studied_populations
