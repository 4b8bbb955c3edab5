#include "pk/drug_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "pk/dose_units.h"
#include "pk/model_messages.h"
#include "pk/parameter_sets.h"
#include "pk/pk_model.h"

namespace drug_catalogue {
namespace {

using parameter_sets::SetTable;

// How a drug describes its concentration-effect relation.
enum class EffectModel {
  kNone,
  // A blockade Hill curve (E0 0, Emax 100); the first target is the concentration of 80 %.
  kBlockadeCurve,
  // The blockade texts only, no curve (rocuronium).
  kBlockadeTexts,
};

// Drug-level values, written before the values of the chosen set.
struct DrugEntry {
  std::string_view listText;
  std::string_view row;  // lower-case name
  std::int32_t unitType;
  double syringeConcentration;  // amount/ml; sets may give their own
  double maxConcentration;      // concentration units
  double initialTarget;         // concentration units; unused with a blockade curve
  double maxRate;               // amount/kg/min
  std::optional<double> ke0;    // 1/min; empty where only the sets give it
  double timeToPeak;            // min; non-zero makes Initialize derive ke0 from it
  std::int32_t hasEffectSite;
  EffectModel effect;
  bool singleSet;
  SetTable (*sets)();
};

using namespace parameter_sets;
using EM = EffectModel;

// clang-format off
constexpr DrugEntry kDrugs[] = {
  // list text          row                type syringe maxC    target  maxRate ke0        ttp    site pd                 single sets
  {"Fentanyl",        "fentanyl",        1,  50,    100,   1.0,    50,    0.147,     3.694, 1, EM::kNone,          false, FentanylSets},
  {"Alfentanil",      "alfentanil",      1,  500,   4000,  100,    300,   0.77,      1.376, 1, EM::kNone,          false, AlfentanilSets},
  {"Sufentanil",      "sufentanil",      1,  5,     30,    0.25,   50,    0.119,     5.588, 1, EM::kNone,          false, SufentanilSets},
  {"Dexmedetomidine", "dexmedetomidine", 1,  50,    100,   5.0,    50,    10,        0,     0, EM::kNone,          false, DexmedetomidineSets},
  {"Thiopental",      "thiopental",      0,  50,    100,   5.0,    40,    0.5775,    0,     1, EM::kNone,          false, ThiopentalSets},
  {"Midazolam",       "midazolam",       1,  1000,  500,   15,     400,   0.17325,   0,     1, EM::kNone,          false, MidazolamSets},
  {"Diazepam",        "diazepam",        1,  50,    1600,  120,    100,   0.5775,    0,     1, EM::kNone,          true,  DiazepamSets},
  {"Propofol",        "propofol",        0,  10,    30,    0.5,    15,    0.25,      0,     1, EM::kNone,          false, PropofolSets},
  {"Lidocaine",       "lidocaine",       0,  20,    10,    1.0,    0.75,  10,        0,     0, EM::kNone,          false, LidocaineSets},
  {"Ketamine",        "ketamine",        0,  25,    10,    0.25,   0.75,  10,        0,     0, EM::kNone,          false, KetamineSets},
  {"Methohexital",    "methohexital",    0,  10,    100,   2.0,    10,    0.5775,    0,     1, EM::kNone,          false, MethohexitalSets},
  {"Etomidate",       "etomidate",       0,  2,     10,    0.2,    1.0,   0.433125,  0,     1, EM::kNone,          true,  EtomidateSets},
  {"Methadone",       "methadone",       1,  2000,  2000,  1.0,    1000,  10,        0,     0, EM::kNone,          false, MethadoneSets},
  {"Pancuronium",     "pancuronium",     0,  1,     0.5,   0,      10,    {},        0,     1, EM::kBlockadeCurve, false, PancuroniumSets},
  {"Vecuronium",      "vecuronium",      0,  1,     0.5,   0,      10,    {},        0,     1, EM::kBlockadeCurve, false, VecuroniumSets},
  {"Atracurium",      "atracurium",      0,  10,    2.0,   0,      3.0,   0.074,     0,     1, EM::kBlockadeCurve, true,  AtracuriumSets},
  {"Rocuronium",      "rocuronium",      0,  10,    10,    0.5,    10,    10,        0,     0, EM::kBlockadeTexts, true,  RocuroniumSets},
  {"Lorazepam",       "lorazepam",       1,  2000,  1600,  120,    100,   0.5775,    0,     0, EM::kNone,          true,  LorazepamSets},
  {"Remifentanil",    "remifentanil",    1,  20,    200,   3.0,    100,   0.5775,    0,     1, EM::kNone,          true,  RemifentanilSets},
};
// clang-format on

static_assert(std::size(kDrugs) == kExternal, "every drug but the external one has an entry");

constexpr std::string_view kExternalListText = "external";
constexpr std::int32_t kLidocaine = 8;
constexpr double kBlockadeForFirstTarget = 80;  // percent

const DrugEntry* EntryOf(std::int32_t drug) {
  if (drug < 0 || drug >= kExternal) {
    return nullptr;
  }
  return &kDrugs[drug];
}

// Copies text into a fixed zero-terminated buffer, cutting what does not fit.
template <std::size_t N>
void CopyText(char (&buffer)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

void WriteUnitTexts(CPkModel& model, std::int32_t unitType) {
  CopyText(model.amountUnit, unitType == 0 ? "mg" : "ug");
  CopyText(model.concentrationUnit, unitType == 0 ? "ug" : "ng");
}

void WriteDrugLevelValues(const DrugEntry& entry, CPkModel& model) {
  model.maxConcentration = entry.maxConcentration;
  model.initialTarget = entry.initialTarget;
  model.maxRate_per_kg_min = entry.maxRate;
  if (entry.ke0) {
    model.ke0_per_min = *entry.ke0;
  }
  model.timeToPeak_min = entry.timeToPeak;
  model.hasEffectSite = entry.hasEffectSite;
  WriteUnitTexts(model, entry.unitType);
  model.hasPdModel = entry.effect == EffectModel::kBlockadeCurve ? 1 : 0;
  if (entry.effect != EffectModel::kNone) {
    CopyText(model.effectUnit, "percent");
    CopyText(model.effectName, "blockade");
  }
  if (entry.effect == EffectModel::kBlockadeCurve) {
    model.E0 = 0;
    model.Emax = 100;
  }
}

parameter_sets::Covariates CovariatesOf(const CPkModel& model) {
  parameter_sets::Covariates patient;
  patient.W = model.weight;
  patient.H = model.height;
  patient.A = model.age;
  patient.LBM = model.LBM;
  patient.BSA = model.BSA;
  patient.FBM = model.weight - model.LBM;
  patient.female = model.female != 0;
  patient.HF = model.heartFailure != 0;
  return patient;
}

void WriteOverrides(const parameter_sets::Overrides& overrides, CPkModel& model) {
  if (overrides.ke0) {
    model.ke0_per_min = *overrides.ke0;
  }
  if (overrides.timeToPeak) {
    model.timeToPeak_min = *overrides.timeToPeak;
  }
  if (overrides.maxConcentration) {
    model.maxConcentration = *overrides.maxConcentration;
  }
  if (overrides.maxRate) {
    model.maxRate_per_kg_min = *overrides.maxRate;
  }
  if (overrides.hasEffectSite) {
    model.hasEffectSite = *overrides.hasEffectSite;
  }
  if (overrides.gamma && overrides.C50) {
    model.gamma = *overrides.gamma;
    model.C50 = *overrides.C50;
    model.C50PowGamma = std::pow(model.C50, model.gamma);
  }
}

void WriteSet(const parameter_sets::ParameterSet& set, CPkModel& model) {
  const parameter_sets::Covariates patient = CovariatesOf(model);
  const parameter_sets::Kinetics kinetics = set.kinetics(patient);
  CopyText(model.setLabel, set.label);
  model.Vc = kinetics.Vc;
  model.k10_per_min = kinetics.k10;
  model.k12_per_min = kinetics.k12;
  model.k13_per_min = kinetics.k13;
  model.k21_per_min = kinetics.k21;
  model.k31_per_min = kinetics.k31;
  WriteOverrides(set.overrides, model);
  if (set.covariateKe0 != nullptr) {
    model.ke0_per_min = set.covariateKe0(patient);
  }
}

// The first target of a relaxant: the concentration of 80 % blockade on the set's curve. An
// index without a set leaves no curve to read it from, and the target stays 0.
void WriteFirstBlockadeTarget(CPkModel& model) {
  model.initialTarget = 0;
  if (model.gamma > 0 && model.C50PowGamma > 0) {
    model.initialTarget = model.ConcentrationForEffect(kBlockadeForFirstTarget);
  }
}

std::int32_t ExternalUnitType(const CPkModel& model) {
  return model.externalSet.unitType == 0 ? 0 : 1;
}

int ApplyExternalSet(CPkModel& model) {
  const ExternalKineticSet& set = model.externalSet;
  model.pkSet = 0;
  model.maxConcentration = set.maxConcentration;
  model.initialTarget = set.initialTarget;
  model.maxRate_per_kg_min = set.maxRate;
  model.ke0_per_min = set.ke0;
  model.timeToPeak_min = 0;
  model.hasEffectSite = 1;
  model.hasPdModel = 0;
  WriteUnitTexts(model, ExternalUnitType(model));
  CopyText(model.setLabel, set.label);
  model.Vc = set.weightProportional == 1 ? set.Vc * model.weight : set.Vc;
  model.k10_per_min = set.k10;
  model.k12_per_min = set.k12;
  model.k13_per_min = set.k13;
  model.k21_per_min = set.k21;
  model.k31_per_min = set.k31;
  return 1;
}

// The set of `pkSet` within the drug's table, or none for an index the drug does not have.
const parameter_sets::ParameterSet* SetOf(const DrugEntry& entry, std::int32_t pkSet) {
  const SetTable sets = entry.sets();
  const std::int32_t index = entry.singleSet ? 0 : pkSet;
  if (index < 0 || static_cast<std::size_t>(index) >= sets.size()) {
    return nullptr;
  }
  return &sets[static_cast<std::size_t>(index)];
}

}  // namespace

std::string_view ListText(std::int32_t drug) {
  if (drug == kExternal) {
    return kExternalListText;
  }
  const DrugEntry* entry = EntryOf(drug);
  return entry == nullptr ? std::string_view() : entry->listText;
}

std::string LowerCaseName(std::int32_t drug, const CPkModel& model) {
  if (drug == kExternal) {
    return std::string(model.externalDrugRow);
  }
  const DrugEntry* entry = EntryOf(drug);
  return entry == nullptr ? std::string() : std::string(entry->row);
}

std::int32_t UnitType(std::int32_t drug, const CPkModel& model) {
  if (drug == kExternal) {
    return ExternalUnitType(model);
  }
  const DrugEntry* entry = EntryOf(drug);
  return entry == nullptr ? 1 : entry->unitType;
}

double DefaultSyringeConcentration(std::int32_t drug, std::int32_t pkSet, const CPkModel& model) {
  if (drug == kExternal) {
    return model.externalSet.defaultSyringeConcentration;
  }
  const DrugEntry* entry = EntryOf(drug);
  if (entry == nullptr) {
    return 0;
  }
  const parameter_sets::ParameterSet* set = SetOf(*entry, pkSet);
  if (set != nullptr && set->overrides.syringeConcentration) {
    return *set->overrides.syringeConcentration;
  }
  return entry->syringeConcentration;
}

int ListSets(std::int32_t drug, const CPkModel& model, std::vector<std::string>& sets) {
  sets.clear();
  if (drug == kExternal) {
    sets.emplace_back(model.externalSet.label);
    return 0;
  }
  const DrugEntry* entry = EntryOf(drug);
  if (entry == nullptr) {
    return 0;
  }
  for (const parameter_sets::ParameterSet& set : entry->sets()) {
    sets.emplace_back(set.listText);
  }
  // Only the lidocaine sets look at heart failure.
  return drug == kLidocaine ? 1 : 0;
}

int ApplyParameterSet(CPkModel& model) {
  if (model.drug == kExternal) {
    return ApplyExternalSet(model);
  }
  const DrugEntry* entry = EntryOf(model.drug);
  if (entry == nullptr) {
    return 0;
  }
  WriteDrugLevelValues(*entry, model);
  if (entry->singleSet) {
    model.pkSet = 0;
  }
  const parameter_sets::ParameterSet* set = SetOf(*entry, model.pkSet);
  if (set != nullptr) {
    WriteSet(*set, model);
  }
  if (entry->effect == EffectModel::kBlockadeCurve) {
    WriteFirstBlockadeTarget(model);
  }
  return set != nullptr ? 1 : 0;
}

}  // namespace drug_catalogue

namespace {

constexpr std::string_view kTooLittleResources =
    "Too little resources. Please close other programs before trying again.";

}  // namespace

void CPkModel::FillDrugList(std::vector<std::string>& list) const {
  list.clear();
  for (std::int32_t drug = 0; drug < drug_catalogue::kDrugCount; ++drug) {
    try {
      list.emplace_back(drug_catalogue::ListText(drug));
    } catch (const std::bad_alloc&) {
      pk_messages::ShowModelWarning(*this, kTooLittleResources);
      return;
    }
  }
}

int CPkModel::FillSetList(std::vector<std::string>& list, std::int32_t drugIndex) const {
  return drug_catalogue::ListSets(drugIndex, *this, list);
}

int CPkModel::FillBolusUnitList(std::vector<std::string>& list, std::int32_t drugIndex) const {
  list = dose_units::BolusUnitTexts(drug_catalogue::UnitType(drugIndex, *this));
  return 0;
}

int CPkModel::FillRateUnitList(std::vector<std::string>& list, std::int32_t drugIndex) const {
  list = dose_units::RateUnitTexts(drug_catalogue::UnitType(drugIndex, *this));
  return 0;
}
