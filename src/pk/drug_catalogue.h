// The fixed catalogue of the twenty drugs: list texts, lower-case names, unit types, default
// syringe concentrations, drug-level limits and constants, and the published parameter sets of
// each drug (applied to a model).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPkModel;

namespace drug_catalogue {

inline constexpr int kDrugCount = 20;
inline constexpr int kExternal = 19;

// The text the drug list shows, e.g. "Propofol"; empty for an index outside 0..19.
std::string_view ListText(std::int32_t drug);

// The lower-case name copied into the model's drugName (the external drug's row comes from the
// model, which holds what its kinetic file said).
std::string LowerCaseName(std::int32_t drug, const CPkModel& model);

// 0: mg, mg/ml, ug/ml; 1: ug, ug/ml, ng/ml.
std::int32_t UnitType(std::int32_t drug, const CPkModel& model);

// Default syringe contents (amount/ml) of the drug with set `pkSet`.
double DefaultSyringeConcentration(std::int32_t drug, std::int32_t pkSet, const CPkModel& model);

// The concentration (concentration units) at which patients wake up, or for an opioid breathe
// again, as the source the catalogue cites for the drug says (drug_clinical_values.cpp); the
// default value decrement times fall to. None for a drug without a stated value (the external
// one included), and empty texts then.
struct AwakeningConcentration {
  double concentration = 0;
  std::string_view what;    // "awakening", "spontaneous ventilation"
  std::string_view source;  // the publication
};
std::optional<AwakeningConcentration> AwakeningConcentrationOf(std::int32_t drug);

// The strongest syringe contents (amount/ml) the drug is plausibly infused with: its strongest
// preparation for injection, or the default of set `pkSet` where that is stronger (a
// veterinary set's preparation). The external drug: the configuration dialog's 5000.
double MaxInfusateConcentration(std::int32_t drug, std::int32_t pkSet, const CPkModel& model);
// The preparation the maximum stands for ("2 % emulsion, 20 mg/ml"), for refusals.
std::string_view MaxInfusatePreparation(std::int32_t drug, std::int32_t pkSet,
                                        const CPkModel& model);

// Fills `sets` with the list texts of the drug's parameter sets; returns 1 when the sets use
// the heart-failure flag (lidocaine), else 0.
int ListSets(std::int32_t drug, const CPkModel& model, std::vector<std::string>& sets);

// Writes the drug-level values and then set model.pkSet of drug model.drug into the model
// (label, Vc and rate constants per minute, overrides). Single-set drugs force pkSet to 0.
// Returns 1 when a set was applied.
int ApplyParameterSet(CPkModel& model);

}  // namespace drug_catalogue
