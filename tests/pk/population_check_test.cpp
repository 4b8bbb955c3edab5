#include "pk/population_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pk/hill_parameters.h"
#include "pk/pk_model.h"
#include "testing/fake_pk_host.h"
#include "testing/temp_dir.h"

namespace {

constexpr std::int32_t kAlfentanil = 1;
constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kRemifentanil = 18;
constexpr std::int32_t kExternal = 19;
constexpr std::int32_t kPeds = 3, kCcip = 2, kMarsh = 8, kSchnider = 11;

struct Patient {
  float weight;
  std::int16_t height, age;
  std::int32_t female;
};

struct PopulationCase {
  std::string_view name;
  std::int32_t drug, set;
  Patient patient;
  int code;
  std::vector<std::string_view> texts;  // each in the refusal
};

std::ostream& operator<<(std::ostream& out, const PopulationCase& c) {
  return out << c.name;
}

constexpr int kWithin = CPopulationCheck::kWithinPopulation;
constexpr int kOutside = CPopulationCheck::kOutsideStudiedRange;
constexpr int kPastJames = CPopulationCheck::kPastLeanBodyMassMaximum;

class PopulationCheckTest : public ::testing::TestWithParam<PopulationCase> {};

TEST_P(PopulationCheckTest, NamesTheSetTheCovariateAndItsRange) {
  const PopulationCase& c = GetParam();
  CPkModel model;
  model.SetPatient("p", c.patient.height, c.patient.female, c.patient.age, c.patient.weight, 0,
                   c.drug, c.set, 10, 0);
  std::string refusal = "left over";
  EXPECT_EQ(model.CheckPopulation(refusal), c.code) << refusal;
  if (c.code == kWithin) {
    EXPECT_EQ(refusal, "");
  }
  for (std::string_view text : c.texts) {
    EXPECT_NE(refusal.find(text), std::string::npos) << text << "\nin: " << refusal;
  }
  EXPECT_EQ(CPopulationCheck::Check(model).refusal, refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Patients, PopulationCheckTest,
    ::testing::Values(
        // The lean body mass of the James formula is -7.56 kg for 200 kg at 150 cm.
        PopulationCase{"RemifentanilPastTheJamesMaximum",
                       kRemifentanil,
                       0,
                       {200, 150, 40, 0},
                       kPastJames,
                       {"Remifentanil, set \"Minto/Schnider\": the body mass index of 88.9 kg/m^2 "
                        "lies past 43.0 kg/m^2, the maximum of the James lean-body-mass formula "
                        "for a man",
                        "here -7.6 kg", "turns the wrong way"}},
        PopulationCase{"RemifentanilAtSeventy", kRemifentanil, 0, {70, 170, 40, 0}, kWithin, {}},
        PopulationCase{"RemifentanilTooOld",
                       kRemifentanil,
                       0,
                       {70, 170, 86, 0},
                       kOutside,
                       {"the age of 86 years is outside the studied range of 20 to 85 years (65 "
                        "adult volunteers, Minto et al. 1997)"}},
        // Schnider's paradox: a woman of 150 kg at 160 cm would clear propofol twice as fast
        // as a man of 120 kg; the James formula is past its maximum for her.
        PopulationCase{"SchniderObeseWoman",
                       kPropofol,
                       kSchnider,
                       {150, 160, 40, 1},
                       kPastJames,
                       {"Propofol, set \"Schnider kinetics\"", "58.6 kg/m^2", "36.1 kg/m^2",
                        "for a woman", "here 30.4 kg"}},
        PopulationCase{"SchniderHeavyManWithinTheJamesFormula",
                       kPropofol,
                       kSchnider,
                       {120, 180, 40, 0},
                       kWithin,
                       {}},
        PopulationCase{"SchniderTooHeavy",
                       kPropofol,
                       kSchnider,
                       {130, 190, 40, 0},
                       kOutside,
                       {"the weight of 130 kg is outside the studied range of 44 to 123 kg (24 "
                        "adult volunteers, Schnider et al. 1998); outside it"}},
        PopulationCase{
            "SchniderYoungestStudied", kPropofol, kSchnider, {70, 170, 26, 0}, kWithin, {}},
        PopulationCase{
            "SchniderOldestStudied", kPropofol, kSchnider, {70, 170, 81, 0}, kWithin, {}},
        PopulationCase{"SchniderTooYoung",
                       kPropofol,
                       kSchnider,
                       {70, 170, 25, 0},
                       kOutside,
                       {"the age of 25 years", "26 to 81 years"}},
        PopulationCase{"SchniderTooShort",
                       kPropofol,
                       kSchnider,
                       {60, 150, 40, 1},
                       kOutside,
                       {"the height of 150 cm", "155 to 191 cm"}},
        // V2 = 0.78 W + 3.1 A - 15.5 = 0.06 litres, k21 15.4 /min.
        PopulationCase{"ChildrensSetForASmallChild",
                       kPropofol,
                       kPeds,
                       {12, 85, 2, 0},
                       kOutside,
                       {"Propofol, set \"Peds, age adjusted model\": the age of 2 years is outside "
                        "the studied range of 3 to 11 years (53 children, Kataria et al. 1994)",
                        "second volume"}},
        PopulationCase{"ChildrensSetForAnAdult",
                       kPropofol,
                       kPeds,
                       {70, 170, 40, 0},
                       kOutside,
                       {"the age of 40 years"}},
        PopulationCase{"ChildrensSetForALightChild",
                       kPropofol,
                       kPeds,
                       {14, 100, 4, 0},
                       kOutside,
                       {"the weight of 14 kg", "15 to 61 kg"}},
        PopulationCase{
            "ChildrensSetForASchoolChild", kPropofol, kPeds, {25, 125, 7, 1}, kWithin, {}},
        PopulationCase{"LeanMassSetPastTheJamesMaximum",
                       kPropofol,
                       kCcip,
                       {150, 160, 40, 1},
                       kPastJames,
                       {"ICU-CCIP"}},
        // Marsh's weight-proportional set states no population here.
        PopulationCase{"MarshHasNoRail", kPropofol, kMarsh, {200, 150, 90, 0}, kWithin, {}},
        PopulationCase{"InfantSetForAOneYearOld",
                       kAlfentanil,
                       4,
                       {10, 75, 1, 0},
                       kOutside,
                       {"the age of 1 year is outside the studied range of under 1 year"}},
        PopulationCase{"ChildSetAtEighteen", kAlfentanil, 5, {60, 170, 18, 0}, kWithin, {}},
        PopulationCase{
            "ChildSetForAnAdult", kAlfentanil, 5, {70, 170, 19, 0}, kOutside, {"1 to 18 years"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The James lean body mass peaks at W = 1.1 H^2 / 256 for a man: 110 kg at 160 cm.
TEST(PopulationCheckJamesTest, TheMaximumItselfIsWithinTheFormula) {
  CPkModel model;
  model.SetPatient("p", 160, 0, 40, 110, 0, kRemifentanil, 0, 10, 0);
  std::string refusal;
  EXPECT_EQ(model.CheckPopulation(refusal), kWithin) << refusal;
  model.SetPatient("p", 160, 0, 40, 110.1f, 0, kRemifentanil, 0, 10, 0);
  EXPECT_EQ(model.CheckPopulation(refusal), kPastJames);
}

// --- External kinetic files ---

class KineticFilePlausibilityTest : public ::testing::Test {
 protected:
  KineticFilePlausibilityTest() {
    std::strcpy(model.externalSet.label, "MySet");
    std::strcpy(model.externalDrugRow, "mydrug");
    model.kineticFileName = "/data/mydrug.kin";
    ExternalKineticSet& set = model.externalSet;
    set.Vc = 0.228f;
    set.weightProportional = 1;
    set.k10 = 0.119f, set.k12 = 0.112f, set.k13 = 0.0419f, set.k21 = 0.055f, set.k31 = 0.0033f;
    set.ke0 = 0.26f;
    set.hasEffectSite = 1;
  }

  std::string Check() {
    model.SetPatient("p", 170, 0, 40, 70, 0, kExternal, 0, 10, 0);
    std::string refusal;
    code = model.CheckPopulation(refusal);
    return refusal;
  }

  CPkModel model;
  int code = -1;
};

TEST_F(KineticFilePlausibilityTest, MarshAsAFileIsPlausible) {
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(code, kWithin);
}

TEST_F(KineticFilePlausibilityTest, LitresWhereLitresPerKgAreMeantIsRefused) {
  model.externalSet.Vc = 228;
  EXPECT_EQ(Check(),
            "External drug \"mydrug\", set \"MySet\" (kinetic file \"/data/mydrug.kin\"): Vc of "
            "228 litres per kg (line 11) is outside the plausible 0.01 to 5 litres per kg; a "
            "volume in the wrong unit (litres for litres per kg, or the flag of line 6 wrong) "
            "makes every rate wrong by the same factor.");
  EXPECT_EQ(code, CPopulationCheck::kImplausibleKineticFile);

  // The same 228 litres for the whole patient are 3.26 litres per kg: large, not impossible.
  model.externalSet.weightProportional = 0;
  EXPECT_EQ(Check(), "");
  // Millilitres for litres.
  model.externalSet.Vc = 15960;
  EXPECT_NE(Check().find("Vc of 228 litres per kg"), std::string::npos);
}

TEST_F(KineticFilePlausibilityTest, RateConstantsAndKe0HaveTheirRanges) {
  const struct {
    float ExternalKineticSet::*field;
    float value;
    std::string_view text;
  } cases[] = {
      {&ExternalKineticSet::k10, 0.0004f, "k10 of 0.0004 /min (line 12)"},
      {&ExternalKineticSet::k10, 7.14f,
       "k10 of 7.14 /min (line 12) is outside the plausible "
       "0.0005 to 2 /min"},
      {&ExternalKineticSet::k12, 6.72f, "k12 of 6.72 /min (line 13)"},
      {&ExternalKineticSet::k13, -0.1f, "k13 of -0.1 /min (line 14)"},
      {&ExternalKineticSet::k21, 3.3f, "k21 of 3.3 /min (line 15)"},
      {&ExternalKineticSet::k31, 2.5f, "k31 of 2.5 /min (line 16)"},
      {&ExternalKineticSet::ke0, 15.6f, "ke0 of 15.6 /min (line 17)"},
      {&ExternalKineticSet::ke0, 0.005f, "ke0 of 0.005 /min (line 17)"},
  };
  for (const auto& c : cases) {
    const float kept = model.externalSet.*c.field;
    model.externalSet.*c.field = c.value;
    const std::string refusal = Check();
    EXPECT_EQ(code, CPopulationCheck::kImplausibleKineticFile) << c.text;
    EXPECT_NE(refusal.find(c.text), std::string::npos) << refusal;
    model.externalSet.*c.field = kept;
  }
  // Without an effect site the reader's ke0 of 10 per minute is no slip.
  model.externalSet.hasEffectSite = 0;
  model.externalSet.ke0 = 10;
  EXPECT_EQ(Check(), "");
}

// Every intravenous set of the catalogue, written into a kinetic file per kg, passes: the
// ranges catch slips, not drugs.
TEST_F(KineticFilePlausibilityTest, EveryIntravenousCatalogueSetIsPlausible) {
  CPkModel catalogue;
  for (std::int32_t drug = 0; drug < kExternal; ++drug) {
    std::vector<std::string> sets;
    catalogue.FillSetList(sets, drug);
    for (std::int32_t set = 0; set < static_cast<std::int32_t>(sets.size()); ++set) {
      const bool epiduralOrEmpty = (drug == 3 && set >= 7) || (drug == 4 && set == 1);
      if (epiduralOrEmpty) {
        continue;
      }
      catalogue.SetPatient("p", 170, 0, 40, 70, 0, drug, set, 10, 0);
      ExternalKineticSet& file = model.externalSet;
      file.Vc = static_cast<float>(catalogue.Vc / 70);
      file.k10 = static_cast<float>(catalogue.k10_per_min);
      file.k12 = static_cast<float>(catalogue.k12_per_min);
      file.k13 = static_cast<float>(catalogue.k13_per_min);
      file.k21 = static_cast<float>(catalogue.k21_per_min);
      file.k31 = static_cast<float>(catalogue.k31_per_min);
      file.ke0 = static_cast<float>(catalogue.ke0_per_min);
      file.hasEffectSite = catalogue.hasEffectSite;
      EXPECT_EQ(Check(), "") << "drug " << drug << " set " << set;
    }
  }
}

// --- The passed rail in the PK report ---

TEST(PopulationReportTest, APassedRailIsRecordedAndForgottenWithTheNextPatient) {
  testing_support::FakePkHost host;
  testing_support::TempDir dir;
  CPkModel model;
  model.SetDocument(&host);
  model.SetPatient("p", 85, 0, 2, 12, 0, kPropofol, kPeds, 10, 0);
  std::string refusal;
  ASSERT_EQ(model.CheckPopulation(refusal), kOutside);
  model.AcceptOutsidePopulation(refusal);
  ASSERT_EQ(model.Initialize(dir.File("passed"), "tester"), 0);  // no effect site
  ASSERT_TRUE(model.IsUsable()) << model.UnusableReason();
  model.Close();
  const std::string report = testing_support::ReadFileBytes(dir.File("passed.pk"));
  const std::string line = "Outside the studied population, passed by the user: " + refusal;
  const std::size_t at = report.find(line + "\t");
  ASSERT_NE(at, std::string::npos) << report;
  // After the pump line, before anything the session appends.
  const std::size_t pump = report.find("Pump type: Simulation, Syringe type: Set by pump \t");
  ASSERT_NE(pump, std::string::npos);
  EXPECT_GT(at, pump);
  EXPECT_TRUE(host.ui.Messages().empty());

  model.SetPatient("p", 85, 0, 2, 12, 0, kPropofol, kPeds, 10, 0);
  ASSERT_EQ(model.Initialize(dir.File("again"), "tester"), 0);
  model.Close();
  EXPECT_EQ(testing_support::ReadFileBytes(dir.File("again.pk")).find("Outside the studied"),
            std::string::npos);
}

// A refusal that names a long kinetic-file path is cut so that the report still reads back.
TEST(PopulationReportTest, ALongPassedRefusalKeepsTheReportReadable) {
  testing_support::TempDir dir;
  CPkModel model;
  model.SetPatient("p", 170, 0, 40, 70, 0, kPropofol, kMarsh, 10, 0);
  model.AcceptOutsidePopulation(std::string(2000, 'x'));
  ASSERT_GT(model.Initialize(dir.File("long"), "tester"), 0);
  model.Close();
  ClosedLoopTables tables;
  CPkModel reader;
  EXPECT_EQ(reader.ReadReport(dir.File("long"), tables), 0);
  EXPECT_EQ(reader.pkSet, kMarsh);
}

}  // namespace
