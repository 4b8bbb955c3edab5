#include "settings/settings_io.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "pk/closed_loop_variables.h"
#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "platform/system_mode.h"
#include "settings/hill_value_text.h"

namespace settings {

namespace {

namespace limits = configuration_limits;
using namespace device_codes;

constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();

constexpr std::string_view kDrugs = "Drugs";
constexpr std::string_view kPatient = "Patient";
constexpr std::string_view kOperator = "Operator";
constexpr std::string_view kPath = "Path";
constexpr std::string_view kTimers = "Timers";
constexpr std::string_view kSystem = "System";
constexpr std::string_view kTargets = "Targets";
constexpr std::string_view kTimeConstants = "Time seconds constant";
constexpr std::string_view kClosedLoopMode = "CLMode";
constexpr std::string_view kBisPriors = "CLStartBIS";
constexpr std::string_view kNibpPriors = "CLStartNIBP";
constexpr std::string_view kSerials = "Serials";

constexpr std::string_view kDefaultBisValues = "4.0\t1.0\t100.0\t90.0\t0.417";
constexpr std::string_view kDefaultNibpValues = "4.0\t1.0\t100.0\t60.0\t0.417";
constexpr std::string_view kDefaultBisVariances = "25.0\t1.0\t100.0\t100.0\t10.0\t1000.0";
constexpr std::string_view kDefaultNibpVariances = "25.0\t1.0\t100.0\t100.0\t10.\t1000.0";

// The initial concentration is kept in hundredths, the time constants in milliseconds.
constexpr double kConcentrationScale = 100;
constexpr double kTimeConstantScale = 1000;
constexpr std::int32_t kDefaultTimeConstantMs = 13028;

// The rows of the Hill tables that the BIS and NIBP priors fill.
constexpr auto kBisRow = static_cast<std::size_t>(closed_loop::kBis);
constexpr auto kNibpRow = static_cast<std::size_t>(closed_loop::kNibp);

class Reader {
 public:
  explicit Reader(const platform::SettingsStore& store) : store_(store) {}

  std::int32_t Int(std::string_view section, std::string_view name, std::int32_t defaultValue,
                   std::int32_t low, std::int32_t high) const {
    const std::int32_t value = store_.GetInt(section, name, defaultValue);
    return value >= low && value <= high ? value : defaultValue;
  }
  bool Flag(std::string_view section, std::string_view name, bool defaultValue) const {
    return store_.GetInt(section, name, defaultValue ? 1 : 0) == 1;
  }
  std::string Text(std::string_view section, std::string_view name,
                   std::string_view defaultValue) const {
    return store_.GetText(section, name, defaultValue);
  }

 private:
  const platform::SettingsStore& store_;
};

class Writer {
 public:
  explicit Writer(platform::SettingsStore& store) : store_(store) {}

  void Int(std::string_view section, std::string_view name, std::int32_t value) {
    allStored_ = store_.SetInt(section, name, value) && allStored_;
  }
  void Flag(std::string_view section, std::string_view name, bool value) {
    Int(section, name, value ? 1 : 0);
  }
  void Text(std::string_view section, std::string_view name, std::string_view value) {
    allStored_ = store_.SetText(section, name, value) && allStored_;
  }
  int Result() const { return allStored_ ? kSettingsWritten : kSettingsNotStored; }

 private:
  platform::SettingsStore& store_;
  bool allStored_ = true;
};

bool IsCatalogueDrug(std::int32_t drug) {
  return drug >= 0 && drug < drug_catalogue::kDrugCount;
}

// A set index the drug does not have becomes the drug's first set.
std::int32_t SetOfDrug(std::int32_t setIndex, std::int32_t drug, const CPkModel& model) {
  std::vector<std::string> sets;
  drug_catalogue::ListSets(drug, model, sets);
  return setIndex >= 0 && static_cast<std::size_t>(setIndex) < sets.size() ? setIndex : 0;
}

std::string SubjectOf(const CPkModel& model) {
  return std::string(model.subject, strnlen(model.subject, sizeof model.subject));
}

void ReadStoredDrug(const Reader& reader, CPkModel& model, SessionConfiguration& c) {
  c.drugIndex = reader.Int(kDrugs, "ID", 1, 0, drug_catalogue::kDrugCount - 1);
  c.setIndex = SetOfDrug(reader.Int(kDrugs, "KineticSet", 1, 0, kLargest), c.drugIndex, model);
  c.externalKineticFileName = reader.Text(kDrugs, "ExtFileName", "");
  model.SetKineticFileName(c.externalKineticFileName);
}

// The patient's limits are whole numbers held as reals.
constexpr std::int32_t Whole(double limit) {
  return static_cast<std::int32_t>(limit);
}

void ReadStoredPatient(const Reader& reader, SessionConfiguration& c) {
  c.gender = 0;
  c.heartFailure = false;
  c.ageYears = reader.Int(kPatient, "DefaultAge", 25, Whole(limits::kMinAgeYears),
                          Whole(limits::kMaxAgeYears));
  c.heightCm = reader.Int(kPatient, "DefaultHeight", 170, Whole(limits::kMinHeightCm),
                          Whole(limits::kMaxHeightCm));
  c.weightKg = reader.Int(kPatient, "DefaultWeight", 70, Whole(limits::kMinWeightKg),
                          Whole(limits::kMaxWeightKg));
  c.patientName.clear();
}

// A replay configures the drug and the patient of the recording, as its PK report gave them.
void ReadRecordedDrugAndPatient(const Reader& reader, const CPkModel& model,
                                SessionConfiguration& c) {
  c.drugIndex = IsCatalogueDrug(model.drug)
                    ? model.drug
                    : reader.Int(kDrugs, "ID", 1, 0, drug_catalogue::kDrugCount - 1);
  const std::int32_t setIndex =
      model.pkSet >= 0 ? model.pkSet : reader.Int(kDrugs, "KineticSet", 1, 0, kLargest);
  c.setIndex = SetOfDrug(setIndex, c.drugIndex, model);
  c.externalKineticFileName = model.kineticFileName;
  c.ageYears = model.age;
  c.heightCm = model.height;
  c.weightKg = model.weight;
  c.gender = model.female == 1 ? 1 : 0;
  c.heartFailure = model.heartFailure == 1;
  c.patientName = SubjectOf(model);
  // A report written before the syringe contents were recorded gives none: the default.
  c.infusateConcentration =
      model.infusateConcentration > 0 && std::isfinite(model.infusateConcentration)
          ? model.infusateConcentration
          : 0;
}

void ReadFilesAndOperator(const Reader& reader, SessionConfiguration& c) {
  c.fileName.clear();
  c.timeIncrementSeconds = 10;
  c.operatorName = reader.Text(kOperator, "Name", "");
  c.path = reader.Text(kPath, "Default", "c:\\");
  c.storeIntervalSeconds = reader.Int(kTimers, "DataStorage", 5, limits::kMinIntervalSeconds,
                                      limits::kMaxIntervalSeconds);
}

void ReadModeAndTargets(const Reader& reader, SessionConfiguration& c) {
  c.mode = reader.Int(kSystem, "Mode", configured_mode::kBolusInfusion,
                      configured_mode::kPlasmaSteering, configured_mode::kClosedLoop);
  c.infusionRateUnitIndex =
      reader.Int(kSystem, "InfusionRateUnits", 0, 0, limits::kRateUnitCount - 1);
  c.bolusDoseUnitIndex = reader.Int(kSystem, "BolusDoseUnits", 0, 0, limits::kBolusUnitCount - 1);
  // The drug's own range is checked with the configuration.
  c.initialConcentration =
      reader.Int(kSystem, "InitConc", 450, 0, limits::kMaxStoredInitialConcentration) /
      kConcentrationScale;
  c.bisTargetPercent = reader.Int(kTargets, "BIS", 100, Whole(limits::kMinBisTargetPercent),
                                  Whole(limits::kMaxBisTargetPercent));
  c.bisSampleTimeConstantSeconds =
      reader.Int(kTimeConstants, "BIS samples", kDefaultTimeConstantMs, 1, kLargest) /
      kTimeConstantScale;
  c.nibpSampleTimeConstantSeconds =
      reader.Int(kTimeConstants, "NIBP samples", kDefaultTimeConstantMs, 1, kLargest) /
      kTimeConstantScale;
}

std::string PriorName(std::string_view section) {
  return std::string(section) + " Values";
}

// A stored row that does not read as five numbers keeps what the row held for the columns it
// lacks; saved back, it would replace the stored text by those values for good (zeros, with
// which the Bayes method could never be switched on), so it is noted and never saved.
void ReadPriorValues(const Reader& reader, std::string_view section, std::string_view defaults,
                     HillParameters& row, SessionConfiguration& c) {
  constexpr int kValuesInRow = 5;
  if (ReadHillValues(reader.Text(section, "Values", defaults), row) != kValuesInRow) {
    c.unreadablePriors.push_back(PriorName(section));
  }
}

bool IsUnreadablePrior(const SessionConfiguration& c, std::string_view section) {
  const std::string name = PriorName(section);
  for (const std::string& unreadable : c.unreadablePriors) {
    if (unreadable == name) {
      return true;
    }
  }
  return false;
}

void ReadClosedLoopPriors(const Reader& reader, SessionConfiguration& c, ClosedLoopTables& tables) {
  ReadPriorValues(reader, kBisPriors, kDefaultBisValues, tables.startingValues[kBisRow], c);
  ReadPriorValues(reader, kNibpPriors, kDefaultNibpValues, tables.startingValues[kNibpRow], c);
  ReadHillVariances(reader.Text(kBisPriors, "Variances", kDefaultBisVariances),
                    tables.variances[kBisRow], tables.sampleVariance[kBisRow]);
  ReadHillVariances(reader.Text(kNibpPriors, "Variances", kDefaultNibpVariances),
                    tables.variances[kNibpRow], tables.sampleVariance[kNibpRow]);
  c.bayes = reader.Flag(kClosedLoopMode, "Bayes", true);
}

DeviceConfiguration ReadDevices(const Reader& reader) {
  DeviceConfiguration d;
  d.pumpPort = reader.Int(kSerials, "Pump", kPortOff, kPortOff, kLastPort);
  d.pumpType = reader.Int(kSerials, "PumpType", kPumpSimulated, kPumpSimulated, kPumpAlaris);
  d.syringeType = reader.Int(kSerials, "SyringeType", 3, kSyringeSetByPump, kLastSyringeType);
  d.eegPort = reader.Int(kSerials, "AspectPort", kPortOff, kPortOff, kLastPort);
  d.eegType = reader.Int(kSerials, "AspectType", kEegAspectA1000, kEegAspectA1000, kEegAspectA2000);
  d.anaesthesiaMonitorPort = reader.Int(kSerials, "Datex", kPortOff, kPortOff, kLastPort);
  d.analgesiaMonitorPort = reader.Int(kSerials, "AnemonPort", kPortOff, kPortOff, kLastPort);
  d.analgesiaMonitorParity = reader.Int(kSerials, "AnemonParity", 0, 0, kLastParity);
  d.analgesiaMonitorRtsCts = reader.Flag(kSerials, "AnemonRtsCts", false);
  d.analgesiaMonitorSpeedIndex = reader.Int(kSerials, "AnemonSpeed", 0, 0, kLastSpeedIndex);
  d.pumpId = reader.Int(kSerials, "PumpID", 0, 0, kLastAlarisPumpId);
  d.pumpParity = reader.Int(kSerials, "PumpParity", 0, 0, kLastParity);
  d.pumpRtsCts = reader.Flag(kSerials, "RtsCtsPump", false);
  d.alarisAsciiComms = reader.Flag(kSerials, "AsciiCommsAlaris", false);
  d.eegRtsCts = reader.Flag(kSerials, "RtsCtsAspect", false);
  d.anaesthesiaMonitorRtsCts = reader.Flag(kSerials, "RtsCtsDatex", false);
  d.eegDeviceSwitch = true;
  return d;
}

// Simulation and Calculation sessions never open a device, whatever was stored.
bool ConfiguresDevices(std::uint32_t runMode) {
  const std::uint32_t mode = system_mode::RunMode(runMode);
  return mode != system_mode::kSimulation && mode != system_mode::kCalculation;
}

std::int32_t Saturated(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= static_cast<double>(kLargest)) {
    return kLargest;
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// Binary fractions cannot hold most decimals (0.29 * 100 is 28.999...); a product that close to
// a whole number stands for that number.
double SnappedToWhole(double value) {
  const double nearest = std::round(value);
  return std::fabs(value - nearest) < 1e-6 ? nearest : value;
}

std::int32_t StoredTruncated(double value, double scale = 1) {
  return Saturated(std::trunc(SnappedToWhole(value * scale)));
}

std::int32_t StoredRoundedUp(double value) {
  return Saturated(std::ceil(SnappedToWhole(value)));
}

void WriteTargetsAndPatient(Writer& writer, const SessionConfiguration& c) {
  writer.Int(kSystem, "InitConc", StoredTruncated(c.initialConcentration, kConcentrationScale));
  writer.Int(kTargets, "BIS", StoredRoundedUp(c.bisTargetPercent));
  writer.Int(kSystem, "Mode", c.mode);
  writer.Int(kPatient, "DefaultAge", StoredTruncated(c.ageYears));
  writer.Int(kPatient, "DefaultHeight", StoredTruncated(c.heightCm));
  writer.Int(kPatient, "DefaultWeight", StoredTruncated(c.weightKg));
}

// A new operator has not seen the program-function help yet.
void WriteOperator(platform::SettingsStore& store, Writer& writer, const SessionConfiguration& c) {
  if (store.GetText(kOperator, "Name", "") != c.operatorName) {
    writer.Int(kOperator, "ReadHelp", 0);
  }
  writer.Text(kOperator, "Name", c.operatorName);
  writer.Text(kPath, "Default", c.path);
  writer.Int(kTimers, "DataStorage", c.storeIntervalSeconds);
}

void WriteDevices(Writer& writer, const DeviceConfiguration& d) {
  writer.Int(kSerials, "Datex", d.anaesthesiaMonitorPort);
  writer.Int(kSerials, "AnemonPort", d.analgesiaMonitorPort);
  writer.Int(kSerials, "AnemonParity", d.analgesiaMonitorParity);
  writer.Flag(kSerials, "AnemonRtsCts", d.analgesiaMonitorRtsCts);
  writer.Int(kSerials, "AnemonSpeed", d.analgesiaMonitorSpeedIndex);
  writer.Int(kSerials, "AspectPort", d.eegPort);
  writer.Int(kSerials, "AspectType", d.eegType);
  writer.Int(kSerials, "Pump", d.pumpPort);
  writer.Int(kSerials, "PumpType", d.pumpType);
  writer.Int(kSerials, "SyringeType", d.syringeType);
  writer.Int(kSerials, "PumpID", d.pumpId);
  writer.Int(kSerials, "PumpParity", d.pumpParity);
  writer.Flag(kSerials, "RtsCtsPump", d.pumpRtsCts);
  writer.Flag(kSerials, "AsciiCommsAlaris", d.alarisAsciiComms);
  writer.Flag(kSerials, "RtsCtsAspect", d.eegRtsCts);
  writer.Flag(kSerials, "RtsCtsDatex", d.anaesthesiaMonitorRtsCts);
}

void WriteDrugAndUnits(Writer& writer, const CPkModel& model, const SessionConfiguration& c) {
  writer.Int(kDrugs, "ID", c.drugIndex);
  writer.Int(kDrugs, "KineticSet", c.setIndex);
  writer.Text(kDrugs, "ExtFileName", model.kineticFileName);
  writer.Int(kSystem, "InfusionRateUnits", c.infusionRateUnitIndex);
  writer.Int(kSystem, "BolusDoseUnits", c.bolusDoseUnitIndex);
  writer.Flag(kClosedLoopMode, "Bayes", c.bayes);
}

void WriteBayesPriors(Writer& writer, const SessionConfiguration& c,
                      const ClosedLoopTables& tables) {
  writer.Int(kTimeConstants, "NIBP samples",
             StoredTruncated(c.nibpSampleTimeConstantSeconds, kTimeConstantScale));
  writer.Int(kTimeConstants, "BIS samples",
             StoredTruncated(c.bisSampleTimeConstantSeconds, kTimeConstantScale));
  if (!IsUnreadablePrior(c, kBisPriors)) {
    writer.Text(kBisPriors, "Values", FormatHillValues(tables.startingValues[kBisRow]));
  }
  if (!IsUnreadablePrior(c, kNibpPriors)) {
    writer.Text(kNibpPriors, "Values", FormatHillValues(tables.startingValues[kNibpRow]));
  }
  writer.Text(kBisPriors, "Variances",
              FormatHillVariances(tables.variances[kBisRow], tables.sampleVariance[kBisRow]));
  writer.Text(kNibpPriors, "Variances",
              FormatHillVariances(tables.variances[kNibpRow], tables.sampleVariance[kNibpRow]));
}

}  // namespace

void ReadSettings(const platform::SettingsStore& store, std::uint32_t runMode, CPkModel& model,
                  SessionConfiguration& configuration, ClosedLoopTables& tables) {
  const Reader reader(store);
  if (system_mode::RunMode(runMode) == system_mode::kCalculation) {
    ReadRecordedDrugAndPatient(reader, model, configuration);
  } else {
    ReadStoredDrug(reader, model, configuration);
    ReadStoredPatient(reader, configuration);
  }
  ReadFilesAndOperator(reader, configuration);
  ReadModeAndTargets(reader, configuration);
  ReadClosedLoopPriors(reader, configuration, tables);
  configuration.devices =
      ConfiguresDevices(runMode) ? ReadDevices(reader) : DeviceConfiguration::AllOff();
}

int WriteSettings(platform::SettingsStore& store, std::uint32_t runMode, const CPkModel& model,
                  const SessionConfiguration& configuration, const ClosedLoopTables& tables) {
  Writer writer(store);
  WriteTargetsAndPatient(writer, configuration);
  WriteOperator(store, writer, configuration);
  if (system_mode::RunMode(runMode) == system_mode::kReal) {
    WriteDevices(writer, configuration.devices);
  }
  WriteDrugAndUnits(writer, model, configuration);
  if (configuration.bayes) {
    WriteBayesPriors(writer, configuration, tables);
  }
  return writer.Result();
}

bool ReadHelpShown(const platform::SettingsStore& store) {
  return store.GetInt(kOperator, "ReadHelp", 0) == 1;
}

bool SetReadHelp(platform::SettingsStore& store, bool shown) {
  return store.SetInt(kOperator, "ReadHelp", shown ? 1 : 0);
}

}  // namespace settings
