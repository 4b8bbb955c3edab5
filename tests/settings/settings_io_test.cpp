#include "settings/settings_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pk/hill_parameters.h"
#include "pk/pk_model.h"
#include "platform/memory_settings_store.h"
#include "platform/system_mode.h"
#include "settings/session_configuration.h"

namespace {

using platform::SettingsKey;
using settings::SessionConfiguration;

constexpr std::uint32_t kSimulation = system_mode::kSimulation;
constexpr std::uint32_t kReal = system_mode::kReal;
constexpr std::uint32_t kCalculation = system_mode::kCalculation;
constexpr std::size_t kBisRow = 2;
constexpr std::size_t kNibpRow = 1;

class SettingsIoTest : public ::testing::Test {
 protected:
  void Read(std::uint32_t runMode) {
    settings::ReadSettings(store, runMode, model, configuration, tables);
  }
  int Write(std::uint32_t runMode) {
    return settings::WriteSettings(store, runMode, model, configuration, tables);
  }
  // Writes `configuration` and reads it back into a fresh record.
  SessionConfiguration RoundTrip() {
    Write(kReal);
    configuration = SessionConfiguration{};
    Read(kReal);
    return configuration;
  }
  static bool WritesSection(const std::vector<SettingsKey>& keys, const std::string& section) {
    for (const auto& key : keys) {
      if (key.first == section) {
        return true;
      }
    }
    return false;
  }

  platform::MemorySettingsStore store;
  CPkModel model;
  SessionConfiguration configuration;
  ClosedLoopTables tables;
};

TEST_F(SettingsIoTest, EmptyStoreOpensWithTheDefaults) {
  configuration.ageYears = 99;
  configuration.devices.pumpPort = 3;
  configuration.fileName = "left over";
  Read(kReal);

  const SessionConfiguration& c = configuration;
  EXPECT_EQ(c.ageYears, 25);
  EXPECT_EQ(c.heightCm, 170);
  EXPECT_EQ(c.weightKg, 70);
  EXPECT_EQ(c.gender, 0);
  EXPECT_EQ(c.mode, 3);
  EXPECT_DOUBLE_EQ(c.initialConcentration, 4.5);
  EXPECT_EQ(c.bisTargetPercent, 100);
  EXPECT_EQ(c.storeIntervalSeconds, 5);
  EXPECT_EQ(c.timeIncrementSeconds, 10);
  EXPECT_TRUE(c.bayes);
  EXPECT_DOUBLE_EQ(c.bisSampleTimeConstantSeconds, 13.028);
  EXPECT_DOUBLE_EQ(c.nibpSampleTimeConstantSeconds, 13.028);
  EXPECT_EQ(c.drugIndex, 1);
  EXPECT_EQ(c.setIndex, 1);
  EXPECT_EQ(c.path, "c:\\");
  EXPECT_EQ(c.operatorName, "");
  EXPECT_EQ(c.fileName, "");
  EXPECT_EQ(c.devices.pumpPort, 0);
  EXPECT_EQ(c.devices.eegPort, 0);
  EXPECT_EQ(c.devices.anaesthesiaMonitorPort, 0);
  EXPECT_EQ(c.devices.analgesiaMonitorPort, 0);
  EXPECT_EQ(c.devices.pumpType, 0);
  EXPECT_EQ(c.devices.syringeType, 3);
  EXPECT_TRUE(c.devices.eegDeviceSwitch);

  const HillParameters& bis = tables.startingValues[kBisRow];
  EXPECT_FLOAT_EQ(bis[HillParameters::kC0], 4.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kGamma], 1.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kE0], 100.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kEmax], 90.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kKe0], 0.417f);
  EXPECT_FLOAT_EQ(tables.startingValues[kNibpRow][HillParameters::kEmax], 60.0f);
  // The NIBP default writes its ke0 variance as "10." and must still reach the sixth number.
  EXPECT_FLOAT_EQ(tables.variances[kNibpRow][HillParameters::kKe0], 10.0f);
  EXPECT_FLOAT_EQ(tables.sampleVariance[kNibpRow], 1000.0f);
  EXPECT_FLOAT_EQ(tables.variances[kBisRow][HillParameters::kC0], 25.0f);
  EXPECT_FLOAT_EQ(tables.sampleVariance[kBisRow], 1000.0f);

  EXPECT_EQ(settings::ValidateConfiguration(c, model), "");
  EXPECT_FALSE(settings::ReadHelpShown(store));
}

TEST_F(SettingsIoTest, NumbersAreStoredInTheirUnitsAndReadBack) {
  configuration.initialConcentration = 3.456;
  configuration.bisTargetPercent = 49.2;
  configuration.bisSampleTimeConstantSeconds = 2.5;
  configuration.nibpSampleTimeConstantSeconds = 13.0289;
  configuration.ageYears = 40.9;
  const SessionConfiguration back = RoundTrip();

  EXPECT_EQ(store.Stored("System", "InitConc"), "345");
  EXPECT_EQ(store.Stored("Targets", "BIS"), "50");
  EXPECT_EQ(store.Stored("Time seconds constant", "BIS samples"), "2500");
  EXPECT_EQ(store.Stored("Time seconds constant", "NIBP samples"), "13028");
  EXPECT_EQ(store.Stored("Patient", "DefaultAge"), "40");
  EXPECT_DOUBLE_EQ(back.initialConcentration, 3.45);
  EXPECT_EQ(back.bisTargetPercent, 50);
  EXPECT_DOUBLE_EQ(back.bisSampleTimeConstantSeconds, 2.5);
  EXPECT_DOUBLE_EQ(back.nibpSampleTimeConstantSeconds, 13.028);
  EXPECT_EQ(back.ageYears, 40);
}

// Decimals a binary number holds a hair low must not lose their last digit on the way in, and
// numbers beyond the stored range must not wrap.
TEST_F(SettingsIoTest, StoredIntegersNeitherLoseADigitNorWrap) {
  const struct {
    double concentration;
    const char* stored;
  } cases[] = {{0.29, "29"},           {4.35, "435"},
               {9.99, "999"},          {1e12, "2147483647"},
               {-1e12, "-2147483648"}, {std::numeric_limits<double>::quiet_NaN(), "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    configuration.initialConcentration = c.concentration;
    Write(kReal);
    EXPECT_EQ(store.Stored("System", "InitConc"), c.stored);
  }
  configuration.bisTargetPercent = 50.0000000001;
  Write(kReal);
  EXPECT_EQ(store.Stored("Targets", "BIS"), "50");
}

TEST_F(SettingsIoTest, ChangingTheOperatorResetsReadHelp) {
  store.SetText("Operator", "Name", "Dr. Vos");
  ASSERT_TRUE(settings::SetReadHelp(store, true));
  configuration.operatorName = "Dr. Vos";
  Write(kSimulation);
  EXPECT_TRUE(settings::ReadHelpShown(store));

  configuration.operatorName = "Dr. vos";  // the comparison is exact
  Write(kSimulation);
  EXPECT_FALSE(settings::ReadHelpShown(store));
  EXPECT_EQ(store.Stored("Operator", "Name"), "Dr. vos");

  store.SetInt("Operator", "ReadHelp", 2);  // only 1 counts as shown
  EXPECT_FALSE(settings::ReadHelpShown(store));
}

TEST_F(SettingsIoTest, OnlyARealSessionUsesTheSerialSection) {
  store.SetInt("Serials", "Pump", 2);
  store.SetInt("Serials", "PumpType", 3);
  store.SetInt("Serials", "AspectPort", 4);
  store.SetInt("Serials", "AspectType", 1);
  for (const std::uint32_t runMode : {kSimulation, kCalculation}) {
    SCOPED_TRACE(runMode);
    store.ClearLogs();
    configuration.devices.pumpPort = 6;
    Read(runMode);
    EXPECT_EQ(configuration.devices.pumpPort, 0);
    EXPECT_EQ(configuration.devices.pumpType, 0);
    EXPECT_EQ(configuration.devices.eegPort, 0);
    EXPECT_EQ(configuration.devices.eegType, 0);
    EXPECT_EQ(configuration.devices.syringeType, 0);
    EXPECT_FALSE(configuration.devices.eegDeviceSwitch);
    EXPECT_FALSE(WritesSection(store.ReadKeys(), "Serials"));

    configuration.devices.pumpPort = 5;
    Write(runMode);
    EXPECT_FALSE(WritesSection(store.WrittenKeys(), "Serials"));
    EXPECT_EQ(store.Stored("Serials", "Pump"), "2");
  }

  Read(kReal);
  EXPECT_EQ(configuration.devices.pumpPort, 2);
  EXPECT_EQ(configuration.devices.pumpType, 3);
  EXPECT_EQ(configuration.devices.eegPort, 4);
  EXPECT_EQ(configuration.devices.eegType, 1);
  EXPECT_TRUE(configuration.devices.eegDeviceSwitch);
}

TEST_F(SettingsIoTest, RealSessionWritesInItsFixedOrder) {
  store.SetText("Operator", "Name", "before");
  store.ClearLogs();
  configuration.operatorName = "after";
  configuration.devices.pumpRtsCts = true;
  ASSERT_EQ(Write(kReal), settings::kSettingsWritten);

  const std::vector<SettingsKey> firstPart = {
      {"System", "InitConc"},       {"Targets", "BIS"},           {"System", "Mode"},
      {"Patient", "DefaultAge"},    {"Patient", "DefaultHeight"}, {"Patient", "DefaultWeight"},
      {"Operator", "ReadHelp"},     {"Operator", "Name"},         {"Path", "Default"},
      {"Timers", "DataStorage"},    {"Serials", "Datex"},         {"Serials", "AnemonPort"},
      {"Serials", "AnemonParity"},  {"Serials", "AnemonRtsCts"},  {"Serials", "AnemonSpeed"},
      {"Serials", "AspectPort"},    {"Serials", "AspectType"},    {"Serials", "Pump"},
      {"Serials", "PumpType"},      {"Serials", "SyringeType"},   {"Serials", "PumpID"},
      {"Serials", "PumpParity"},    {"Serials", "RtsCtsPump"},    {"Serials", "AsciiCommsAlaris"},
      {"Serials", "RtsCtsAspect"},  {"Serials", "RtsCtsDatex"},   {"Drugs", "ID"},
      {"Drugs", "KineticSet"},      {"Drugs", "ExtFileName"},     {"System", "InfusionRateUnits"},
      {"System", "BolusDoseUnits"}, {"CLMode", "Bayes"},
  };
  const std::vector<SettingsKey> bayesPart = {
      {"Time seconds constant", "NIBP samples"},
      {"Time seconds constant", "BIS samples"},
      {"CLStartBIS", "Values"},
      {"CLStartNIBP", "Values"},
      {"CLStartBIS", "Variances"},
      {"CLStartNIBP", "Variances"},
  };
  std::vector<SettingsKey> withBayes = firstPart;
  withBayes.insert(withBayes.end(), bayesPart.begin(), bayesPart.end());
  EXPECT_EQ(store.WrittenKeys(), withBayes);
  EXPECT_EQ(store.Stored("Serials", "RtsCtsPump"), "1");
  EXPECT_EQ(store.Stored("CLMode", "Bayes"), "1");

  // Without Bayes the time constants and priors stay as they were; the operator is the same.
  store.ClearLogs();
  configuration.bayes = false;
  Write(kReal);
  std::vector<SettingsKey> withoutBayes = firstPart;
  withoutBayes.erase(withoutBayes.begin() + 6);  // "ReadHelp"
  EXPECT_EQ(store.WrittenKeys(), withoutBayes);
  EXPECT_EQ(store.Stored("CLMode", "Bayes"), "0");
}

TEST_F(SettingsIoTest, RealSessionReadsInItsFixedOrder) {
  Read(kReal);
  const std::vector<SettingsKey> expected = {
      {"Drugs", "ID"},
      {"Drugs", "KineticSet"},
      {"Drugs", "ExtFileName"},
      {"Patient", "DefaultAge"},
      {"Patient", "DefaultHeight"},
      {"Patient", "DefaultWeight"},
      {"Operator", "Name"},
      {"Path", "Default"},
      {"Timers", "DataStorage"},
      {"System", "Mode"},
      {"System", "InfusionRateUnits"},
      {"System", "BolusDoseUnits"},
      {"System", "InitConc"},
      {"Targets", "BIS"},
      {"Time seconds constant", "BIS samples"},
      {"Time seconds constant", "NIBP samples"},
      {"CLStartBIS", "Values"},
      {"CLStartNIBP", "Values"},
      {"CLStartBIS", "Variances"},
      {"CLStartNIBP", "Variances"},
      {"CLMode", "Bayes"},
      {"Serials", "Pump"},
      {"Serials", "PumpType"},
      {"Serials", "SyringeType"},
      {"Serials", "AspectPort"},
      {"Serials", "AspectType"},
      {"Serials", "Datex"},
      {"Serials", "AnemonPort"},
      {"Serials", "AnemonParity"},
      {"Serials", "AnemonRtsCts"},
      {"Serials", "AnemonSpeed"},
      {"Serials", "PumpID"},
      {"Serials", "PumpParity"},
      {"Serials", "RtsCtsPump"},
      {"Serials", "AsciiCommsAlaris"},
      {"Serials", "RtsCtsAspect"},
      {"Serials", "RtsCtsDatex"},
  };
  EXPECT_EQ(store.ReadKeys(), expected);
}

TEST_F(SettingsIoTest, HillTextsMapToTheirColumnsAndRoundTrip) {
  store.SetText("CLStartBIS", "Values", "1.5\t2.5\t95.0\t80.0\t0.3");
  store.SetText("CLStartNIBP", "Variances", "1\t2\t3\t4\t5\t6");
  Read(kReal);
  const HillParameters& bis = tables.startingValues[kBisRow];
  EXPECT_FLOAT_EQ(bis[HillParameters::kC0], 1.5f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kGamma], 2.5f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kE0], 95.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kEmax], 80.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kKe0], 0.3f);
  const HillParameters& nibp = tables.variances[kNibpRow];
  EXPECT_FLOAT_EQ(nibp[HillParameters::kC0], 1.0f);
  EXPECT_FLOAT_EQ(nibp[HillParameters::kGamma], 2.0f);
  EXPECT_FLOAT_EQ(nibp[HillParameters::kE0], 3.0f);
  EXPECT_FLOAT_EQ(nibp[HillParameters::kEmax], 4.0f);
  EXPECT_FLOAT_EQ(nibp[HillParameters::kKe0], 5.0f);
  EXPECT_FLOAT_EQ(tables.sampleVariance[kNibpRow], 6.0f);

  Write(kReal);
  EXPECT_EQ(store.Stored("CLStartBIS", "Values"),
            "1.500000\t2.500000\t95.000000\t80.000000\t0.300000");
  EXPECT_EQ(store.Stored("CLStartNIBP", "Variances"),
            "1.000000\t2.000000\t3.000000\t4.000000\t5.000000\t6.000000");
  EXPECT_EQ(store.Stored("CLStartBIS", "Variances"),
            "25.000000\t1.000000\t100.000000\t100.000000\t10.000000\t1000.000000");
  const ClosedLoopTables written = tables;
  tables = ClosedLoopTables{};
  Read(kReal);
  EXPECT_EQ(tables.startingValues[kBisRow].value, written.startingValues[kBisRow].value);
  EXPECT_EQ(tables.variances[kNibpRow].value, written.variances[kNibpRow].value);
  EXPECT_EQ(tables.sampleVariance, written.sampleVariance);
}

TEST_F(SettingsIoTest, ShortOrDamagedHillTextsLeaveTheRestOfTheRow) {
  for (auto& row : tables.startingValues) {
    row.value.fill(7.0f);
  }
  tables.sampleVariance.fill(7.0f);
  store.SetText("CLStartBIS", "Values", "2.0\t3.0");
  store.SetText("CLStartNIBP", "Values", "nan\t1\t1\t1\t1");
  store.SetText("CLStartBIS", "Variances", "1\t1\t1\t1\t1");  // no sample variance
  Read(kReal);
  const HillParameters& bis = tables.startingValues[kBisRow];
  EXPECT_FLOAT_EQ(bis[HillParameters::kC0], 2.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kGamma], 3.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kE0], 7.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kEmax], 7.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kKe0], 7.0f);
  for (int column = 1; column <= 5; ++column) {
    EXPECT_FLOAT_EQ(tables.startingValues[kNibpRow][column], 7.0f) << column;
  }
  EXPECT_FLOAT_EQ(tables.variances[kBisRow][HillParameters::kKe0], 1.0f);
  EXPECT_FLOAT_EQ(tables.sampleVariance[kBisRow], 7.0f);
}

// Stored values are outside input: each one out of its range reads as its default.
TEST_F(SettingsIoTest, GarbageValuesFallBackToTheirDefaults) {
  const struct {
    const char* section;
    const char* name;
    const char* stored;
    std::function<double(const SessionConfiguration&)> field;
    double expected;
  } cases[] = {
      {"Drugs", "ID", "57", [](auto& c) { return c.drugIndex; }, 1},
      {"Drugs", "ID", "-1", [](auto& c) { return c.drugIndex; }, 1},
      {"Drugs", "KineticSet", "7", [](auto& c) { return c.setIndex; }, 0},  // alfentanil has 7
      {"Drugs", "KineticSet", "6", [](auto& c) { return c.setIndex; }, 6},
      {"Patient", "DefaultAge", "500", [](auto& c) { return c.ageYears; }, 25},
      {"Patient", "DefaultHeight", "0", [](auto& c) { return c.heightCm; }, 170},
      {"Patient", "DefaultWeight", "heavy", [](auto& c) { return c.weightKg; }, 70},
      {"Timers", "DataStorage", "-5", [](auto& c) { return c.storeIntervalSeconds; }, 5},
      {"Timers", "DataStorage", "0", [](auto& c) { return c.storeIntervalSeconds; }, 5},
      {"System", "Mode", "9", [](auto& c) { return c.mode; }, 3},
      {"System", "Mode", "4", [](auto& c) { return c.mode; }, 4},
      {"System", "InfusionRateUnits", "5", [](auto& c) { return c.infusionRateUnitIndex; }, 0},
      {"System", "BolusDoseUnits", "3", [](auto& c) { return c.bolusDoseUnitIndex; }, 0},
      {"System", "InitConc", "2147483647", [](auto& c) { return c.initialConcentration; }, 4.5},
      {"System", "InitConc", "-1", [](auto& c) { return c.initialConcentration; }, 4.5},
      {"System", "InitConc", "1000", [](auto& c) { return c.initialConcentration; }, 10},
      // 100 ng/ml of alfentanil: the drug's range is the configuration check's.
      {"System", "InitConc", "10000", [](auto& c) { return c.initialConcentration; }, 100},
      {"Targets", "BIS", "1000", [](auto& c) { return c.bisTargetPercent; }, 100},
      {"Targets", "BIS", "29", [](auto& c) { return c.bisTargetPercent; }, 100},
      {"Time seconds constant", "BIS samples", "0",
       [](auto& c) { return c.bisSampleTimeConstantSeconds; }, 13.028},
      {"Time seconds constant", "NIBP samples", "-13028",
       [](auto& c) { return c.nibpSampleTimeConstantSeconds; }, 13.028},
      {"CLMode", "Bayes", "2", [](auto& c) { return c.bayes; }, 0},
      {"Serials", "Pump", "12", [](auto& c) { return c.devices.pumpPort; }, 0},
      {"Serials", "PumpType", "7", [](auto& c) { return c.devices.pumpType; }, 0},
      {"Serials", "SyringeType", "4", [](auto& c) { return c.devices.syringeType; }, 3},
      {"Serials", "PumpID", "251", [](auto& c) { return c.devices.pumpId; }, 0},
      {"Serials", "PumpParity", "3", [](auto& c) { return c.devices.pumpParity; }, 0},
      {"Serials", "AspectPort", "9", [](auto& c) { return c.devices.eegPort; }, 0},
      {"Serials", "AspectType", "2", [](auto& c) { return c.devices.eegType; }, 0},
      {"Serials", "Datex", "-3", [](auto& c) { return c.devices.anaesthesiaMonitorPort; }, 0},
      {"Serials", "AnemonPort", "99", [](auto& c) { return c.devices.analgesiaMonitorPort; }, 0},
      {"Serials", "AnemonSpeed", "5", [](auto& c) { return c.devices.analgesiaMonitorSpeedIndex; },
       0},
      {"Serials", "RtsCtsDatex", "-1", [](auto& c) { return c.devices.anaesthesiaMonitorRtsCts; },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.name + " = " + c.stored);
    platform::MemorySettingsStore garbage;
    garbage.SetText(c.section, c.name, c.stored);
    configuration = SessionConfiguration{};
    settings::ReadSettings(garbage, kReal, model, configuration, tables);
    EXPECT_DOUBLE_EQ(c.field(configuration), c.expected);
    EXPECT_EQ(settings::ValidateConfiguration(configuration, model), "");
  }
}

TEST_F(SettingsIoTest, AStoredSetOutsideTheDrugsListBecomesItsFirstSet) {
  store.SetInt("Drugs", "ID", 18);  // remifentanil: one set
  Read(kReal);
  EXPECT_EQ(configuration.drugIndex, 18);
  EXPECT_EQ(configuration.setIndex, 0);
}

TEST_F(SettingsIoTest, ExternalKineticFileNameGoesThroughTheModel) {
  store.SetText("Drugs", "ExtFileName", "/data/kinetics/new drug.kin");
  Read(kSimulation);
  EXPECT_EQ(model.kineticFileName, "/data/kinetics/new drug.kin");
  EXPECT_EQ(configuration.externalKineticFileName, "/data/kinetics/new drug.kin");

  model.SetKineticFileName("/data/kinetics/other.kin");  // as the dialog's file chooser does
  Write(kSimulation);
  EXPECT_EQ(store.Stored("Drugs", "ExtFileName"), "/data/kinetics/other.kin");
}

TEST_F(SettingsIoTest, CalculationTakesDrugAndPatientFromTheRecording) {
  store.SetInt("Drugs", "ID", 0);
  store.SetInt("Drugs", "KineticSet", 2);
  store.SetInt("Patient", "DefaultAge", 30);
  store.SetText("Drugs", "ExtFileName", "/stored.kin");
  model.drug = 7;
  model.pkSet = 11;
  model.age = 61;
  model.height = 182;
  model.weight = 93.5f;
  model.female = 1;
  model.heartFailure = 1;
  std::snprintf(model.subject, sizeof model.subject, "%s", "Case 12");
  model.SetKineticFileName("/recorded.kin");
  Read(kCalculation);

  EXPECT_EQ(configuration.drugIndex, 7);
  EXPECT_EQ(configuration.setIndex, 11);
  EXPECT_EQ(configuration.ageYears, 61);
  EXPECT_EQ(configuration.heightCm, 182);
  EXPECT_DOUBLE_EQ(configuration.weightKg, 93.5);
  EXPECT_EQ(configuration.gender, 1);
  EXPECT_TRUE(configuration.heartFailure);
  EXPECT_EQ(configuration.patientName, "Case 12");
  EXPECT_EQ(model.kineticFileName, "/recorded.kin");

  // A recording without drug and set leaves them to the settings.
  model.drug = -1;
  model.pkSet = -1;
  Read(kCalculation);
  EXPECT_EQ(configuration.drugIndex, 0);
  EXPECT_EQ(configuration.setIndex, 2);
}

TEST_F(SettingsIoTest, ARefusedWriteIsReported) {
  store.RefuseWrites(true);
  EXPECT_EQ(Write(kReal), settings::kSettingsNotStored);
  EXPECT_FALSE(settings::SetReadHelp(store, true));
  store.RefuseWrites(false);
  EXPECT_EQ(Write(kReal), settings::kSettingsWritten);
}

}  // namespace
