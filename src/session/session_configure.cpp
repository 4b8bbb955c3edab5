// The session start of the live modes (and of Calculation): configuration, files, devices and
// the model.
#include <algorithm>

#include "pk/population_check.h"
#include "session/peloran_doc.h"
#include "session/yes_no_question.h"
#include "settings/settings_io.h"

namespace {

constexpr std::int32_t kClosedLoopConfiguredBits =
    system_mode::kConfigured | system_mode::kClosedLoopCapable | system_mode::kPlasmaSteering;
// Rows of the starting-value table that take the model's ke0.
constexpr int kFirstKe0Row = 1;
constexpr int kLastKe0Row = 10;

std::int16_t ToShort(double value) {
  return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

void SetPatientOf(CPkModel& model, const settings::SessionConfiguration& c) {
  model.SetPatient(c.patientName, ToShort(c.heightCm), c.gender, ToShort(c.ageYears),
                   static_cast<float>(c.weightKg), c.heartFailure ? 1 : 0, c.drugIndex, c.setIndex,
                   static_cast<std::int16_t>(c.timeIncrementSeconds),
                   static_cast<float>(c.infusateConcentration));
}

}  // namespace

int CPeloranDoc::ConfigureFromDialog() {
  const std::uint32_t mode = requestedMode_.load();
  configuration_ = settings::SessionConfiguration{};
  settings::ReadSettings(settings_, mode, model_, configuration_, tables_);
  for (const std::string& prior : configuration_.unreadablePriors) {
    platform::ShowWarning(ui_, "The stored closed-loop priors " + prior +
                                   " do not read as five numbers: they are left as they are "
                                   "and not saved over.");
  }
  if (!dialog_.Run(configuration_)) {
    return Abandon(kDeclined);
  }
  // The target is checked against the chosen drug's range, which the model gives once it has
  // the drug (the window's dialog does this with every change of drug or patient); the
  // external drug's file is read, with its messages, once the configuration stands.
  SetPatientOf(model_, configuration_);
  const std::string problem = settings::ValidateConfiguration(configuration_, model_);
  if (!problem.empty()) {
    platform::ShowWarning(ui_, problem);
    return Abandon(kUnusable);
  }
  settings::WriteSettings(settings_, mode, model_, configuration_, tables_);
  SetBayesSwitch(0);
  std::lock_guard lock(textMutex_);
  operatorName_ = configuration_.operatorName;
  return kStarted;
}

void CPeloranDoc::ApplyConfiguration() {
  const settings::SessionConfiguration& c = configuration_;
  switch (c.mode) {
    case settings::configured_mode::kPlasmaSteering:
    case settings::configured_mode::kEffectSiteSteering:
      target_.store(static_cast<float>(c.initialConcentration));
      break;
    case settings::configured_mode::kClosedLoop:
      target_.store(static_cast<float>(c.initialConcentration));
      SetBayesSwitch(c.bayes ? 1 : 0);
      if (c.bayes) {
        nibpSampleTimeConstant_.store(static_cast<float>(c.nibpSampleTimeConstantSeconds));
        bisSampleTimeConstant_.store(static_cast<float>(c.bisSampleTimeConstantSeconds));
      }
      break;
    default:
      target_.store(0.0f);
      break;
  }
  closedLoopTargets_[closed_loop::kBis].store(static_cast<float>(c.bisTargetPercent));
  bolusDoseUnits_.store(c.bolusDoseUnitIndex);
  infusionRateUnits_.store(c.infusionRateUnitIndex);
  timeIncrement_.store(static_cast<std::int16_t>(c.timeIncrementSeconds));
  storeInterval_.store(c.storeIntervalSeconds);
  if (!settings::ReadHelpShown(settings_)) {
    ExplainProgramFunctionality();
  }
  std::string base = c.path + c.fileName;
  {
    std::lock_guard lock(textMutex_);
    baseFileName_ = base;
  }
  dataFile_.Open(base);
  errorLog_.Open(base);
}

int CPeloranDoc::ConnectDevices() {
  if (RefusedOutsidePopulation()) {
    return Abandon(kOutsidePopulation);
  }
  const int monitors = devices_.ConnectMonitors(configuration_);
  if (monitors == kAborted) {
    return kAborted;
  }
  if (monitors != 0) {
    return Abandon(monitors);
  }
  const int eeg = devices_.ConnectEegMonitor(configuration_);
  if (eeg != 0) {
    return Abandon(eeg);
  }
  const int pump = devices_.ConnectPump(configuration_.devices);
  if (pump != 0) {
    return Abandon(pump);
  }
  if (InitialiseModel() == CPkModel::kUnusable) {
    return Abandon(kUnusable);
  }
  if (!SessionFilesWritable()) {
    devices_.RestoreDefaultPump();
    return Abandon(kFilesUnwritable);
  }
  SetConfiguredStateBits();
  return kStarted;
}

void CPeloranDoc::SetConfiguredPatient() {
  model_.ReadKineticFile(configuration_.drugIndex);
  SetPatientOf(model_, configuration_);
}

// Checked before any device is connected: a patient the set was never fitted on gets no
// infusion from it unless the researcher has said he knows.
bool CPeloranDoc::RefusedOutsidePopulation() {
  SetConfiguredPatient();
  std::string refusal;
  if (model_.CheckPopulation(refusal) == CPopulationCheck::kWithinPopulation ||
      outsidePopulationAccepted_.load()) {
    return false;
  }
  if (outsidePopulationQuestion_) {
    return !outsidePopulationQuestion_(refusal);
  }
  platform::ShowWarning(ui_, refusal);
  return true;
}

int CPeloranDoc::InitialiseModel() {
  SetConfiguredPatient();
  std::string refusal;
  const bool outside = model_.CheckPopulation(refusal) != CPopulationCheck::kWithinPopulation;
  if (outside) {
    model_.AcceptOutsidePopulation(refusal);
  }
  const int initialised = model_.Initialize(GetBaseFileName(), GetOperatorName());
  if (initialised == CPkModel::kUnusable) {
    devices_.RestoreDefaultPump();
    return CPkModel::kUnusable;
  }
  if (outside) {
    WriteSessionLine("Outside the studied population, passed by the user: " + refusal + "\n",
                     kLineMessage, false);
  }
  if (const std::string plasma = settings::EffectSiteSteeringProblem(configuration_, model_);
      !plasma.empty()) {
    WriteSessionLine("Effect-site steering asked for: " + plasma + "\n", kLineMessage, false);
  }
  for (int row = kFirstKe0Row; row <= kLastKe0Row; ++row) {
    tables_.startingValues[static_cast<std::size_t>(row)][HillParameters::kKe0] =
        static_cast<float>(model_.ke0_per_s);
  }
  return 0;
}

void CPeloranDoc::SetConfiguredStateBits() {
  ClearStateBits(system_mode::kTargetMode | system_mode::kClosedLoopCapable);
  const std::int32_t mode = configuration_.mode;
  if (mode == settings::configured_mode::kClosedLoop) {
    SetStateBits(kClosedLoopConfiguredBits);
  } else {
    SetStateBits(system_mode::kConfigured |
                 (static_cast<std::uint32_t>(mode) & system_mode::kTargetMode));
  }
}

bool CPeloranDoc::SessionFilesWritable() {
  const std::string base = GetBaseFileName();
  if (base.empty()) {
    return true;
  }
  std::string unwritable;
  if (!dataFile_.IsOpen()) {
    unwritable = base + std::string(CSessionDataFile::kExtension);
  } else if (!model_.IsOpen()) {
    unwritable = base + ".pk";
  }
  if (unwritable.empty()) {
    return true;
  }
  platform::ShowWarning(
      ui_, "The session file " + unwritable + " cannot be written. The session does not start.");
  return false;
}

std::uint16_t CPeloranDoc::AskYesNo(PromptId id, std::string_view text, bool& yes) {
  return prompt_questions::AskYesNo(static_cast<SessionInterface&>(*this), id, text, yes);
}
