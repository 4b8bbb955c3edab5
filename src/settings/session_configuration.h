// SessionConfiguration: the fields of the configuration dialog that the settings fill and that
// the session start configures the session from — patient, drug, files, operator, mode, targets,
// closed-loop choices and the pump and monitor lines. The GUI dialog and the command-line
// options both edit one of these; ReadSettings fills it, WriteSettings stores it.
//
// The initial values are those of an empty settings store (and of a freshly built dialog).
//
// Threads: a plain value; whoever holds it may use it. ValidateConfiguration only reads the
// model's catalogue lists, so it must not run while another thread changes the model's drug.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CPkModel;

namespace settings {

// The configured mode of a session.
namespace configured_mode {
inline constexpr std::int32_t kPlasmaSteering = 1;
inline constexpr std::int32_t kEffectSiteSteering = 2;
inline constexpr std::int32_t kBolusInfusion = 3;
inline constexpr std::int32_t kClosedLoop = 4;
}  // namespace configured_mode

// Codes the device fields hold.
namespace device_codes {
inline constexpr std::int32_t kPortOff = 0;
inline constexpr std::int32_t kLastPort = 8;  // Com1 .. Com8
inline constexpr std::int32_t kPumpSimulated = 0;
inline constexpr std::int32_t kPumpGraseby = 1;
inline constexpr std::int32_t kPumpFresenius = 2;
inline constexpr std::int32_t kPumpHarvard = 3;
inline constexpr std::int32_t kPumpAlaris = 4;
inline constexpr std::int32_t kSyringeSetByPump = 0;
inline constexpr std::int32_t kLastSyringeType = 3;  // B-D 10, 20, 60 cc
inline constexpr std::int32_t kLastParity = 2;       // 0 none, 1 odd, 2 even
inline constexpr std::int32_t kEegAspectA1000 = 0;
inline constexpr std::int32_t kEegAspectA2000 = 1;
inline constexpr std::int32_t kLastSpeedIndex = 4;  // 9600, 19200, 38400, 57600, 115200 baud
inline constexpr std::int32_t kLastFreseniusPumpId = 6;
inline constexpr std::int32_t kLastAlarisPumpId = 250;
}  // namespace device_codes

// The limits a session may start with. The settings reader holds stored values to the same
// ranges, so what it reads passes the checks below (but for the pump combinations).
namespace configuration_limits {
inline constexpr double kMinAgeYears = 1;
inline constexpr double kMaxAgeYears = 120;
inline constexpr double kMinWeightKg = 3;
inline constexpr double kMaxWeightKg = 200;
inline constexpr double kMinHeightCm = 50;
inline constexpr double kMaxHeightCm = 250;
// Store interval and control interval, seconds.
inline constexpr std::int32_t kMinIntervalSeconds = 1;
inline constexpr std::int32_t kMaxIntervalSeconds = 50;
// The initial target of a model that has no drug yet; a configured model holds its drug's own
// highest target (alfentanil 4000 ng/ml, propofol 30 ug/ml), which is the limit then.
inline constexpr double kMaxInitialConcentration = 10;
// The largest initial target the settings keep (in hundredths): above every drug's maximum.
inline constexpr std::int32_t kMaxStoredInitialConcentration = 1000000;
inline constexpr double kMinBisTargetPercent = 30;
inline constexpr double kMaxBisTargetPercent = 100;
inline constexpr std::int32_t kRateUnitCount = 5;
inline constexpr std::int32_t kBolusUnitCount = 3;
}  // namespace configuration_limits

// The pump and monitor lines. Ports are 0 for "Off" or 1..8 for Com1..Com8; parities are the
// serial port's codes (0 none, 1 odd, 2 even).
struct DeviceConfiguration {
  std::int32_t pumpPort = device_codes::kPortOff;
  std::int32_t pumpType = device_codes::kPumpSimulated;
  std::int32_t syringeType = 3;  // Harvard syringe; 0 lets the pump decide
  std::int32_t pumpId = 0;       // address on a Fresenius base station or an Alaris line
  std::int32_t pumpParity = 0;
  bool pumpRtsCts = false;
  bool alarisAsciiComms = false;  // text protocol of the Alaris pump
  std::int32_t eegPort = device_codes::kPortOff;
  std::int32_t eegType = device_codes::kEegAspectA1000;
  // The dialog's device switch: with it off no EEG device is opened (an A-2000 type then
  // replays a recorded monitor file instead).
  bool eegDeviceSwitch = true;
  bool eegRtsCts = false;
  std::int32_t anaesthesiaMonitorPort = device_codes::kPortOff;
  bool anaesthesiaMonitorRtsCts = false;
  std::int32_t analgesiaMonitorPort = device_codes::kPortOff;
  std::int32_t analgesiaMonitorParity = 0;
  bool analgesiaMonitorRtsCts = false;
  std::int32_t analgesiaMonitorSpeedIndex = 0;

  // Every device value 0, the device switch included: nothing is opened.
  static DeviceConfiguration AllOff();
};

struct SessionConfiguration {
  // Patient.
  std::string patientName;
  double ageYears = 25;
  double heightCm = 170;
  double weightKg = 70;
  std::int32_t gender = 0;  // 0 male, 1 female
  bool heartFailure = false;

  // Drug: catalogue index (19 the external drug), its parameter set, and the external kinetic
  // file the model was given.
  std::int32_t drugIndex = 1;
  std::int32_t setIndex = 1;
  std::string externalKineticFileName;
  // Syringe contents in the drug's amount per ml (mg/ml, or ug/ml for the drugs dosed in ug);
  // 0 takes the drug's default for its set. Not stored in the settings: every case names its
  // own syringe or gets the default, never the last case's.
  double infusateConcentration = 0;

  // Files and operator. The path ends with its separator; the file name has no extension.
  std::string fileName;
  std::string path = "c:\\";
  std::string operatorName;
  std::int32_t timeIncrementSeconds = 10;  // control interval, fixed
  std::int32_t storeIntervalSeconds = 5;

  // Mode and targets. Concentrations are in the drug's concentration unit per ml.
  std::int32_t mode = configured_mode::kBolusInfusion;
  std::int32_t infusionRateUnitIndex = 0;
  std::int32_t bolusDoseUnitIndex = 0;
  double initialConcentration = 4.5;
  double bisTargetPercent = 100;
  // Time constants of the exponential decay of a sample's weight in the Bayes fit.
  double bisSampleTimeConstantSeconds = 13.028;
  double nibpSampleTimeConstantSeconds = 13.028;
  bool bayes = true;
  // The stored priors that did not read as five numbers ("CLStartBIS Values"): the stored
  // texts are left as they are, never written over.
  std::vector<std::string> unreadablePriors;

  DeviceConfiguration devices;
};

// The range messages of the configuration checks: "Please enter an integer between %d and %d
// for %s" and "Please enter a value between %3.1f and %3.1f for %s", with the field's words.
std::string IntegerRangeMessage(std::int32_t low, std::int32_t high, std::string_view what);
std::string ValueRangeMessage(double low, double high, std::string_view what);

// The limits the configuration dialog holds a record to before a session may start, extended
// to every coded field, so that options from the command line meet the same checks. Returns
// the message of the first problem, or an empty text when the record can start a session.
// `model` supplies the parameter-set list of the chosen drug and, once SetPatient has given it
// the configured drug and set, that drug's highest target concentration.
std::string ValidateConfiguration(const SessionConfiguration& configuration, const CPkModel& model);

// The syringe contents' check alone (part of ValidateConfiguration): above 0 (0 itself is the
// drug's default) and at most the drug's plausible maximum for its set.
std::string InfusateProblem(const SessionConfiguration& configuration, const CPkModel& model);

// Effect-site steering asked of a set without an effect site, once SetPatient has given the
// model the configured drug and set: the plain statement that the plasma concentration is
// steered instead (empty otherwise). A session that goes on records it as a message line; the
// configuration dialog refuses to start with it, so that the user chooses plasma steering.
std::string EffectSiteSteeringProblem(const SessionConfiguration& configuration,
                                      const CPkModel& model);

}  // namespace settings
