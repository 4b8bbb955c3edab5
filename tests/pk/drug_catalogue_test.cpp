#include "pk/drug_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "pk/pk_model.h"

namespace {

struct DrugCase {
  std::int32_t drug;
  const char* listText;
  const char* row;
  std::int32_t unitType;
  std::size_t setCount;
};

const DrugCase kDrugCases[] = {
    {0, "Fentanyl", "fentanyl", 1, 3},          {1, "Alfentanil", "alfentanil", 1, 7},
    {2, "Sufentanil", "sufentanil", 1, 2},      {3, "Dexmedetomidine", "dexmedetomidine", 1, 9},
    {4, "Thiopental", "thiopental", 0, 4},      {5, "Midazolam", "midazolam", 1, 3},
    {6, "Diazepam", "diazepam", 1, 1},          {7, "Propofol", "propofol", 0, 12},
    {8, "Lidocaine", "lidocaine", 0, 5},        {9, "Ketamine", "ketamine", 0, 2},
    {10, "Methohexital", "methohexital", 0, 2}, {11, "Etomidate", "etomidate", 0, 1},
    {12, "Methadone", "methadone", 1, 2},       {13, "Pancuronium", "pancuronium", 0, 2},
    {14, "Vecuronium", "vecuronium", 0, 2},     {15, "Atracurium", "atracurium", 0, 1},
    {16, "Rocuronium", "rocuronium", 0, 1},     {17, "Lorazepam", "lorazepam", 1, 1},
    {18, "Remifentanil", "remifentanil", 1, 1}, {19, "external", "external       ", 1, 1},
};

class DrugCatalogueTest : public ::testing::Test {
 protected:
  // A 70 kg, 170 cm, 50-year-old man without heart failure.
  void Apply(std::int32_t drug, std::int32_t pkSet) {
    model.weight = 70;
    model.height = 170;
    model.age = 50;
    model.LBM = 1.1 * 70 - 128 * (70.0 / 170) * (70.0 / 170);
    model.BSA = 0.007184 * std::pow(70, 0.425) * std::pow(170, 0.725);
    model.drug = drug;
    model.pkSet = pkSet;
    applied = drug_catalogue::ApplyParameterSet(model);
  }

  CPkModel model;
  int applied = -1;
};

TEST_F(DrugCatalogueTest, EveryDrugsTextsUnitsAndSetCount) {
  std::vector<std::string> drugs;
  model.FillDrugList(drugs);
  ASSERT_EQ(drugs.size(), std::size(kDrugCases));
  for (const DrugCase& c : kDrugCases) {
    SCOPED_TRACE(c.listText);
    EXPECT_EQ(drugs[static_cast<std::size_t>(c.drug)], c.listText);
    EXPECT_EQ(drug_catalogue::ListText(c.drug), c.listText);
    EXPECT_EQ(drug_catalogue::LowerCaseName(c.drug, model), c.row);
    EXPECT_EQ(drug_catalogue::UnitType(c.drug, model), c.unitType);
    std::vector<std::string> sets{"left over"};
    EXPECT_EQ(model.FillSetList(sets, c.drug), c.drug == 8 ? 1 : 0);  // lidocaine: heart failure
    EXPECT_EQ(sets.size(), c.setCount);
  }
  EXPECT_EQ(drug_catalogue::ListText(20), "");
  EXPECT_EQ(drug_catalogue::LowerCaseName(-1, model), "");
}

TEST_F(DrugCatalogueTest, SetListTextsKeepTheirTrailingBlanks) {
  std::vector<std::string> sets;
  model.FillSetList(sets, 7);
  EXPECT_EQ(sets[0], "Gepts, weight adjusted");
  EXPECT_EQ(sets[8], "Marsh (same as Diprifusor)");
  EXPECT_EQ(sets[9], "Combined Marsh-Billard    ");
  EXPECT_EQ(sets[10], "Marsh-Schnider time to peak 1.6 ");
  EXPECT_EQ(sets[11], "Schnider kinetics ");
  model.FillSetList(sets, 3);
  EXPECT_EQ(sets[6], "Human, Halvo ");
  model.FillSetList(sets, 4);
  EXPECT_EQ(sets[3], "Rats, subsequent paramter set (Tovi)");
  model.FillSetList(sets, 18);
  EXPECT_EQ(sets, std::vector<std::string>{"Default remifentanyl"});
}

TEST_F(DrugCatalogueTest, UnitListsFollowTheDrugsUnitType) {
  std::vector<std::string> bolus;
  std::vector<std::string> rate;
  EXPECT_EQ(model.FillBolusUnitList(bolus, 0), 0);  // fentanyl
  EXPECT_EQ(model.FillRateUnitList(rate, 0), 0);
  EXPECT_EQ(bolus, (std::vector<std::string>{"ug", "ug/kg", "ng/kg"}));
  EXPECT_EQ(rate, (std::vector<std::string>{"ug/min", "ug/hour", "ug/kg/min", "ng/kg/min",
                                            "ug/kg/hour"}));
  model.FillBolusUnitList(bolus, 7);  // propofol
  model.FillRateUnitList(rate, 7);
  EXPECT_EQ(bolus, (std::vector<std::string>{"mg", "mg/kg", "ug/kg"}));
  EXPECT_EQ(rate, (std::vector<std::string>{"mg/min", "mg/hour", "mg/kg/min", "ug/kg/min",
                                            "mg/kg/hour"}));
}

// The configuration dialog's path: SetPatient applies the set and, for a syringe of 0, takes the
// set's default contents.
TEST_F(DrugCatalogueTest, SetPatientTakesTheSetsDefaultSyringe) {
  model.SetPatient("x", 170, 0, 50, 70, 0, 3, 1, 10, 0);  // dexmedetomidine, horse study
  EXPECT_STREQ(model.drugName, "dexmedetomidine");
  EXPECT_STREQ(model.setLabel, "Detomidine Horse Study");
  EXPECT_DOUBLE_EQ(model.infusateConcentration, 5000);
  model.SetPatient("x", 170, 0, 50, 70, 0, 3, 1, 10, 4);
  EXPECT_DOUBLE_EQ(model.infusateConcentration, 4);
  model.SetPatient("x", 170, 0, 50, 70, 0, 17, 3, 10, 0);  // lorazepam with a stored set 3
  EXPECT_EQ(model.pkSet, 0);
  EXPECT_STREQ(model.setLabel, "Greenblatt");
  EXPECT_DOUBLE_EQ(model.infusateConcentration, 2000);
}

struct SyringeCase {
  std::int32_t drug;
  std::int32_t pkSet;
  double concentration;
};

const SyringeCase kSyringeCases[] = {
    {3, 0, 80}, {3, 1, 5000}, {3, 2, 20},   {3, 3, 20},  {3, 4, 20},  {3, 5, 2},
    {3, 6, 4},  {3, 7, 20},   {3, 8, 10},   {3, 9, 50},  {3, -1, 50}, {4, 0, 50},
    {4, 1, 10}, {4, 2, 20},   {4, 3, 22.1}, {7, 11, 10}, {18, 0, 20}, {0, 2, 50},
};

TEST_F(DrugCatalogueTest, DefaultSyringeConcentrationsBySet) {
  for (const SyringeCase& c : kSyringeCases) {
    SCOPED_TRACE(testing::Message() << c.drug << " set " << c.pkSet);
    EXPECT_DOUBLE_EQ(drug_catalogue::DefaultSyringeConcentration(c.drug, c.pkSet, model),
                     c.concentration);
  }
}

TEST_F(DrugCatalogueTest, DrugLevelValuesAndUnitTexts) {
  Apply(1, 0);  // alfentanil, Scott
  EXPECT_EQ(applied, 1);
  EXPECT_STREQ(model.amountUnit, "ug");
  EXPECT_STREQ(model.concentrationUnit, "ng");
  EXPECT_DOUBLE_EQ(model.maxConcentration, 4000);
  EXPECT_DOUBLE_EQ(model.initialTarget, 100);
  EXPECT_DOUBLE_EQ(model.maxRate_per_kg_min, 300);
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 0.77);
  EXPECT_DOUBLE_EQ(model.timeToPeak_min, 1.376);
  EXPECT_EQ(model.hasEffectSite, 1);

  Apply(8, 0);  // lidocaine, Rowland: no effect site
  EXPECT_STREQ(model.amountUnit, "mg");
  EXPECT_STREQ(model.concentrationUnit, "ug");
  EXPECT_STREQ(model.setLabel, "Rowland's");
  EXPECT_DOUBLE_EQ(model.maxRate_per_kg_min, 0.75);
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 10);
  EXPECT_DOUBLE_EQ(model.timeToPeak_min, 0);
  EXPECT_EQ(model.hasEffectSite, 0);
}

TEST_F(DrugCatalogueTest, SingleSetDrugsIgnoreTheStoredSetIndex) {
  const std::int32_t singleSetDrugs[] = {6, 11, 15, 16, 17, 18};
  for (std::int32_t drug : singleSetDrugs) {
    SCOPED_TRACE(drug);
    Apply(drug, 4);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(model.pkSet, 0);
  }
  EXPECT_STREQ(model.setLabel, "Minto/Schnider");
  Apply(6, 3);
  EXPECT_STREQ(model.setLabel, "Greenblatt's");
  EXPECT_DOUBLE_EQ(model.Vc, 0.13 * 70);
}

// An index the drug does not have: the drug's own values are written, the kinetics of the set
// applied before stay.
TEST_F(DrugCatalogueTest, MissingSetIndexWritesDrugValuesOnly) {
  Apply(7, 9);  // propofol, Marsh-Billard: ke0 0.2
  ASSERT_DOUBLE_EQ(model.ke0_per_min, 0.2);
  Apply(7, 12);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(model.pkSet, 12);
  EXPECT_STREQ(model.setLabel, "Marsh-Billard");
  EXPECT_DOUBLE_EQ(model.Vc, 0.228 * 70);
  EXPECT_DOUBLE_EQ(model.k10_per_min, 0.119);
  EXPECT_DOUBLE_EQ(model.k31_per_min, 0.0033);
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 0.25);  // the drug's own
  Apply(0, -1);                               // fentanyl
  EXPECT_EQ(applied, 0);
  EXPECT_STREQ(model.setLabel, "Marsh-Billard");
  EXPECT_STREQ(model.amountUnit, "ug");
  EXPECT_DOUBLE_EQ(model.timeToPeak_min, 3.694);
  Apply(25, 0);
  EXPECT_EQ(applied, 0);
}

TEST_F(DrugCatalogueTest, EpiduralDexmedetomidineHasAnEffectSite) {
  Apply(3, 4);
  EXPECT_EQ(model.hasEffectSite, 0);
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 10);
  Apply(3, 8);
  EXPECT_STREQ(model.setLabel, "Epidural set 2 (target effect site!)");
  EXPECT_EQ(model.hasEffectSite, 1);
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 0.0289);
  EXPECT_DOUBLE_EQ(model.maxRate_per_kg_min, 10);
  EXPECT_DOUBLE_EQ(model.maxConcentration, 300);
  EXPECT_DOUBLE_EQ(model.initialTarget, 5);
}

struct RelaxantCase {
  std::int32_t drug;
  std::int32_t pkSet;
  double ke0;
  double gamma;
  double c50;
};

const RelaxantCase kRelaxantCases[] = {
    {13, 0, 0.173, 4.77, 0.107}, {13, 1, 0.135, 4.86, 0.123}, {14, 0, 0.169, 5.8, 0.092},
    {14, 1, 0.165, 4.84, 0.106}, {15, 0, 0.074, 4.55, 0.669},
};

// 80 % blockade on E = 100 C^g / (C50^g + C^g) lies where (C/C50)^g = 4.
TEST_F(DrugCatalogueTest, RelaxantsStartAtTheConcentrationOf80PercentBlockade) {
  for (const RelaxantCase& c : kRelaxantCases) {
    SCOPED_TRACE(testing::Message() << c.drug << " set " << c.pkSet);
    Apply(c.drug, c.pkSet);
    EXPECT_EQ(model.hasPdModel, 1);
    EXPECT_DOUBLE_EQ(model.E0, 0);
    EXPECT_DOUBLE_EQ(model.Emax, 100);
    EXPECT_STREQ(model.effectUnit, "percent");
    EXPECT_STREQ(model.effectName, "blockade");
    EXPECT_DOUBLE_EQ(model.ke0_per_min, c.ke0);
    EXPECT_DOUBLE_EQ(model.gamma, c.gamma);
    EXPECT_DOUBLE_EQ(model.C50, c.c50);
    EXPECT_NEAR(model.C50PowGamma, std::pow(c.c50, c.gamma), 1e-15);
    EXPECT_NEAR(model.initialTarget, c.c50 * std::pow(4.0, 1 / c.gamma), 1e-12);
  }
  Apply(16, 0);  // rocuronium: the texts, no curve, a fixed first target
  EXPECT_EQ(model.hasPdModel, 0);
  EXPECT_STREQ(model.effectName, "blockade");
  EXPECT_DOUBLE_EQ(model.initialTarget, 0.5);
  EXPECT_EQ(model.hasEffectSite, 0);
}

TEST_F(DrugCatalogueTest, ExternalDrugAppliesTheFilesSet) {
  ExternalKineticSet& set = model.externalSet;
  std::snprintf(set.label, sizeof set.label, "Mine");
  set.unitType = 0;
  set.maxConcentration = 12;
  set.initialTarget = 3;
  set.maxRate = 2;
  set.ke0 = 0.4f;
  set.Vc = 0.2f;
  set.k10 = 0.5f;
  set.k31 = 0.25f;
  set.weightProportional = 1;
  set.defaultSyringeConcentration = 7;
  Apply(19, 3);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(model.pkSet, 0);
  EXPECT_STREQ(model.setLabel, "Mine");
  EXPECT_STREQ(model.amountUnit, "mg");
  EXPECT_STREQ(model.concentrationUnit, "ug");
  EXPECT_NEAR(model.Vc, 14, 1e-5);
  EXPECT_DOUBLE_EQ(model.k10_per_min, 0.5);
  EXPECT_DOUBLE_EQ(model.k31_per_min, 0.25);
  EXPECT_NEAR(model.ke0_per_min, 0.4, 1e-7);
  EXPECT_DOUBLE_EQ(model.maxConcentration, 12);
  EXPECT_DOUBLE_EQ(model.initialTarget, 3);
  EXPECT_DOUBLE_EQ(model.maxRate_per_kg_min, 2);
  EXPECT_DOUBLE_EQ(model.timeToPeak_min, 0);
  EXPECT_DOUBLE_EQ(drug_catalogue::DefaultSyringeConcentration(19, 0, model), 7);
  set.weightProportional = 0;
  Apply(19, 0);
  EXPECT_NEAR(model.Vc, 0.2, 1e-7);
}

}  // namespace

namespace {

// The awakening concentrations the catalogue states, in each drug's concentration unit.
TEST(DrugClinicalValues, AwakeningConcentrationsOfTheDrugsThatStateOne) {
  const struct {
    std::int32_t drug;
    double concentration;
    const char* what;
  } stated[] = {
      {0, 1.0, "spontaneous ventilation"},  {1, 200, "spontaneous ventilation"},
      {2, 0.2, "spontaneous ventilation"},  {7, 1.07, "awakening"},
      {18, 1.0, "spontaneous ventilation"},
  };
  for (std::int32_t drug = -1; drug <= drug_catalogue::kDrugCount; ++drug) {
    const auto awakening = drug_catalogue::AwakeningConcentrationOf(drug);
    const auto row = std::find_if(std::begin(stated), std::end(stated),
                                  [drug](const auto& s) { return s.drug == drug; });
    ASSERT_EQ(awakening.has_value(), row != std::end(stated)) << drug;
    if (awakening) {
      EXPECT_DOUBLE_EQ(awakening->concentration, row->concentration) << drug;
      EXPECT_EQ(awakening->what, row->what) << drug;
      EXPECT_FALSE(awakening->source.empty()) << drug;
    }
  }
}

// Every set's default syringe lies within its drug's maximum, which is the strongest marketed
// preparation unless a set's own (veterinary) default is stronger.
TEST(DrugClinicalValues, MaximumSyringeContentsHoldEverySetsDefault) {
  CPkModel model;
  for (std::int32_t drug = 0; drug < drug_catalogue::kExternal; ++drug) {
    std::vector<std::string> sets;
    drug_catalogue::ListSets(drug, model, sets);
    for (std::int32_t set = 0; set < static_cast<std::int32_t>(sets.size()); ++set) {
      EXPECT_LE(drug_catalogue::DefaultSyringeConcentration(drug, set, model),
                drug_catalogue::MaxInfusateConcentration(drug, set, model))
          << drug << " set " << set;
    }
  }
  const struct {
    std::int32_t drug, set;
    double maximum;
    const char* preparation;
  } cases[] = {
      {7, 8, 20, "propofol 2 % emulsion, 20 mg/ml"},
      {0, 0, 50, "fentanyl citrate 50 ug/ml"},
      {18, 0, 250, "remifentanil diluted to 250 ug/ml"},
      {3, 4, 100, "dexmedetomidine concentrate 100 ug/ml"},
      {3, 1, 5000, "the set's own default syringe"},  // the horse study's detomidine
      {19, 0, 5000, "the configuration dialog's limit"},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(drug_catalogue::MaxInfusateConcentration(c.drug, c.set, model), c.maximum)
        << c.drug;
    EXPECT_EQ(drug_catalogue::MaxInfusatePreparation(c.drug, c.set, model), c.preparation)
        << c.drug;
  }
}

}  // namespace
