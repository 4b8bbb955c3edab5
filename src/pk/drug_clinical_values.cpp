// The catalogue's clinical values per drug: the concentration at which patients wake up (or
// breathe again), with its source, and the strongest syringe contents a drug is plausibly
// infused with, so that a syringe concentration typed with a slipped decimal is refused.
//
// Awakening: the values are those of the cited papers and handbook tables; where a source
// gives a range below which the goal is met, the low end is taken (the longer, safer wait).
// Drugs for which no value is stated here (sedatives given for hours, relaxants, lidocaine,
// the animal sets' drugs) have none, and a decrement time needs an explicit value for them.
//
// Maximum syringe contents: the strongest preparation for injection or infusion that is
// marketed (amount per ml as the drug is dosed). Concentrates that must be diluted before use
// (lidocaine 10 % and 20 %) are not counted.
#include <algorithm>
#include <iterator>

#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"

namespace drug_catalogue {
namespace {

// Glass PSA, Shafer SL, Reves JG. Intravenous drug delivery systems. In: Miller RD (ed.),
// Anesthesia, 5th ed. Churchill Livingstone 2000, table "plasma concentration ranges required
// for various anesthetic goals": spontaneous ventilation returns below fentanyl 1-2,
// alfentanil 200-250, sufentanil 0.2 and remifentanil 1-3 ng/ml.
constexpr std::string_view kOpioidVentilationSource =
    "Glass, Shafer, Reves: Intravenous drug delivery systems, in Miller's Anesthesia (2000)";

struct ClinicalValues {
  std::optional<double> awakening;  // concentration units
  std::string_view awakeningWhat;
  std::string_view awakeningSource;
  double maxInfusate;  // amount/ml
  std::string_view preparation;
};

constexpr std::string_view kAwake = "awakening";
constexpr std::string_view kBreathing = "spontaneous ventilation";

// clang-format off
constexpr ClinicalValues kValues[] = {
  // 0 fentanyl (ng/ml; ug/ml)
  {1.0, kBreathing, kOpioidVentilationSource, 50, "fentanyl citrate 50 ug/ml"},
  // 1 alfentanil
  {200, kBreathing, kOpioidVentilationSource, 5000, "alfentanil concentrate 5 mg/ml"},
  // 2 sufentanil
  {0.2, kBreathing, kOpioidVentilationSource, 50, "sufentanil 50 ug/ml"},
  // 3 dexmedetomidine
  {{}, {}, {}, 100, "dexmedetomidine concentrate 100 ug/ml"},
  // 4 thiopental (mg/ml)
  {{}, {}, {}, 50, "thiopental 5 % solution, 50 mg/ml"},
  // 5 midazolam (ug/ml)
  {{}, {}, {}, 5000, "midazolam 5 mg/ml"},
  // 6 diazepam
  {{}, {}, {}, 5000, "diazepam 5 mg/ml"},
  // 7 propofol (ug/ml; mg/ml). Shafer A, Doze VA, Shafer SL, White PF. Pharmacokinetics and
  // pharmacodynamics of propofol infusions during general anesthesia. Anesthesiology
  // 1988;69:348-56: patients opened their eyes at a mean propofol concentration of 1.07 ug/ml.
  {1.07, kAwake, "Shafer, Doze, Shafer, White, Anesthesiology 1988;69:348-56", 20,
   "propofol 2 % emulsion, 20 mg/ml"},
  // 8 lidocaine (mg/ml)
  {{}, {}, {}, 20, "lidocaine 2 % solution, 20 mg/ml (10 and 20 % are for dilution only)"},
  // 9 ketamine
  {{}, {}, {}, 100, "ketamine 100 mg/ml"},
  // 10 methohexital
  {{}, {}, {}, 10, "methohexital 1 % solution, 10 mg/ml"},
  // 11 etomidate
  {{}, {}, {}, 2, "etomidate 2 mg/ml"},
  // 12 methadone (ug/ml)
  {{}, {}, {}, 10000, "methadone 10 mg/ml"},
  // 13 pancuronium (mg/ml)
  {{}, {}, {}, 2, "pancuronium 2 mg/ml"},
  // 14 vecuronium
  {{}, {}, {}, 2, "vecuronium 10 mg dissolved in 5 ml, 2 mg/ml"},
  // 15 atracurium
  {{}, {}, {}, 10, "atracurium 10 mg/ml"},
  // 16 rocuronium
  {{}, {}, {}, 10, "rocuronium 10 mg/ml"},
  // 17 lorazepam (ug/ml)
  {{}, {}, {}, 4000, "lorazepam 4 mg/ml"},
  // 18 remifentanil: reconstituted and diluted to 20 to 250 ug/ml for infusion, as its
  // product information says.
  {1.0, kBreathing, kOpioidVentilationSource, 250, "remifentanil diluted to 250 ug/ml"},
};
// clang-format on

static_assert(std::size(kValues) == kExternal, "every drug but the external one has its values");

// What the configuration dialog lets anyone type.
constexpr double kExternalMaxInfusate = 5000;
constexpr std::string_view kExternalPreparation = "the configuration dialog's limit";

constexpr std::string_view kSetsOwnSyringe = "the set's own default syringe";

const ClinicalValues* ValuesOf(std::int32_t drug) {
  if (drug < 0 || drug >= kExternal) {
    return nullptr;
  }
  return &kValues[drug];
}

}  // namespace

std::optional<AwakeningConcentration> AwakeningConcentrationOf(std::int32_t drug) {
  const ClinicalValues* values = ValuesOf(drug);
  if (values == nullptr || !values->awakening) {
    return std::nullopt;
  }
  return AwakeningConcentration{*values->awakening, values->awakeningWhat, values->awakeningSource};
}

double MaxInfusateConcentration(std::int32_t drug, std::int32_t pkSet, const CPkModel& model) {
  const ClinicalValues* values = ValuesOf(drug);
  if (values == nullptr) {
    return kExternalMaxInfusate;
  }
  return std::max(values->maxInfusate, DefaultSyringeConcentration(drug, pkSet, model));
}

std::string_view MaxInfusatePreparation(std::int32_t drug, std::int32_t pkSet,
                                        const CPkModel& model) {
  const ClinicalValues* values = ValuesOf(drug);
  if (values == nullptr) {
    return kExternalPreparation;
  }
  return DefaultSyringeConcentration(drug, pkSet, model) > values->maxInfusate
             ? kSetsOwnSyringe
             : values->preparation;
}

}  // namespace drug_catalogue
