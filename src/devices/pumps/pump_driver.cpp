#include "devices/pumps/pump_driver.h"

#include <algorithm>

#include "pk/dose_units.h"
#include "pk/pk_model.h"
#include "platform/prompt_codes.h"

namespace {

struct StateTextRow {
  std::string_view text;
  bool padded;
};

// One table for errors and statuses: the error text of code c is entry c - 96, the status text
// of code s is entry s - 40. Three texts keep their own length: one is a character too long
// for the width, two cover the rest of the status line with tabs.
constexpr std::array<StateTextRow, CPumpDriver::kStateTextCount> kStateTexts = {{
    {"OK", true},
    {"Low battery", true},
    {"Syringe nearly empty. Please change soon", false},
    {"Nearly occlusion. Please check.", true},
    {"Not assigned non-cricital code.", true},
    {"Press computer enable", true},
    {"Line occluded", true},
    {"Air in line", true},
    {"Door open", true},
    {"User time out", true},
    {"Computer time out", true},
    {"Empty container detector removed", true},
    {"Check infusion set", true},
    {"Invalid infusion rate", true},
    {"Invalid pump status", true},
    {"Syringe empty.  Please change now.", true},
    {"Stalled: check syringe & tubing", true},
    {"Check and clear alarm on pump.", true},
    {"Check and clear error on pump.", true},
    {"Use F7 to reset maximum Graseby rate", true},
    {"Reseat syringe in pump and check clamp", true},
    {"Check syringe flange", true},
    {"No computer control. PRESS STOP ON PUMP", true},
    {"No control. Check & Ack syringe NOW", true},
    {"OK", true},
    {"Syringe volume low, please change soon", true},
    {"Not assigned non-critical code\t\t\t", false},
    {"Not assigned non-critical code\t\t\t", false},
    {"Not assigned non-critical code\t\t\t", false},
    {"Syringe empty.  Please change now.", true},
    {"Pump paused: no serial communication", true},
    {"Purge dialogs", true},
    {"Loss of volume data, repair in progress", true},
    {"Pump not initialised\t\t\t\t\t", false},
}};

constexpr int kErrorTextOffset = 96;
constexpr int kStatusTextOffset = 40;

// The code that stands for a pump error on the status line: codes without a text of their own
// are shown as "no computer control".
std::int16_t ShownPumpError(std::int16_t code) {
  if (code == PumpError::kNone ||
      (code >= PumpError::kLowBattery && code < PumpError::kFirstUnknown)) {
    return code;
  }
  return PumpError::kNoComputerControl;
}

}  // namespace

CPumpDriver::CPumpDriver(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                         SessionInterface* session, CPkModel* model)
    : CSerialPort(lines, ui, kPortOff, 9600, platform::kParityNone, 8, platform::kStopBitsOne, 0),
      session_(session),
      model_(model) {}

CPumpDriver::~CPumpDriver() = default;

std::string CPumpDriver::StateTextEntry(std::size_t index) {
  if (index >= kStateTexts.size()) {
    return {};
  }
  const StateTextRow& entry = kStateTexts[index];
  std::string text(entry.text);
  if (entry.padded && text.size() < CPumpDriver::kStateTextWidth) {
    text.append(CPumpDriver::kStateTextWidth - text.size(), ' ');
  }
  return text;
}

std::string CPumpDriver::StateText(int code) {
  if (code == 0) {
    return StateTextEntry(0);
  }
  if (code >= PumpError::kLowBattery && code <= PumpError::kNoControlAckSyringe) {
    return StateTextEntry(static_cast<std::size_t>(code - kErrorTextOffset));
  }
  if (code >= PumpStatus::kSyringeLow && code <= PumpStatus::kNotInitialised) {
    return StateTextEntry(static_cast<std::size_t>(code - kStatusTextOffset));
  }
  return {};
}

std::int16_t CPumpDriver::GetStatus(std::string& text) {
  const std::int16_t serial = CSerialPort::GetStatus(text);
  if (serial != SerialError::kOk) {
    return serial;
  }
  return GetPumpErrorOrStatus(text);
}

std::int16_t CPumpDriver::GetPumpErrorOrStatus(std::string& text) const {
  const std::int16_t error = ShownPumpError(pumpError.load());
  if (error != PumpError::kNone) {
    text = StateText(error);
    return error;
  }
  const std::int16_t status = pumpStatus.load();
  text = StateText(status);
  return status;
}

void CPumpDriver::ReplaceUnknownPumpError() {
  if (pumpError.load() >= PumpError::kFirstUnknown) {
    pumpError.store(PumpError::kNoComputerControl);
  }
}

float CPumpDriver::GetInfusionRate() const {
  return CurrentRate.load();
}

void CPumpDriver::InitPump(SessionInterface& session, CPkModel& model) {
  session_.store(&session);
  model_.store(&model);
  pumpStatus.store(PumpStatus::kNotInitialised);
  pumpError.store(PumpError::kNone);
  MaxRate.store(kUnlimitedRate);
  {
    std::lock_guard lock(changeMutex);
    CurrentRate.store(0.0f);
    volumeAtChange = 0;
    timeOfChange = 0;
  }
  lastInfuseTime = -1;
  lastVolume = 0;
  peakEstimate = 0;
  state = PkState{};
  BolusToGo.store(0.0f);
  ManualRate.store(0.0f);
  forceInfuse.store(0);
  unusableModelReported_ = false;
  nextInfuseTime.store(session.GetRelativeTime());
}

float CPumpDriver::GetBolusToGo() const {
  const SessionInterface* s = session_.load();
  if (s != nullptr && system_mode::IsReplay(s->GetSystemMode())) {
    return s->GetRecordedBolusToGo();
  }
  return BolusToGo.load();
}

double CPumpDriver::GetBolusToGoDose() const {
  const SessionInterface* s = session_.load();
  const CPkModel* m = model_.load();
  if (s == nullptr || m == nullptr) {
    return 0;
  }
  return dose_units::MlToBolus(s->GetBolusDoseUnits(), GetBolusToGo(), m->weight,
                               m->infusateConcentration);
}

// Without a session and a model nobody knows what the dose means: no bolus rather than a
// wrong one.
void CPumpDriver::SetBolusToGoDose(double dose) {
  const SessionInterface* s = session_.load();
  const CPkModel* m = model_.load();
  if (s == nullptr || m == nullptr) {
    BolusToGo.store(0.0f);
    return;
  }
  BolusToGo.store(static_cast<float>(
      dose_units::BolusToMl(s->GetBolusDoseUnits(), dose, m->weight, m->infusateConcentration)));
}

double CPumpDriver::GetTotalVolume() {
  SessionInterface* s = session_.load();
  if (s == nullptr) {
    return 0;
  }
  if (system_mode::IsReplay(s->GetSystemMode())) {
    return s->GetRecordedVolume();
  }
  return GetVolumeInfused(s->GetRelativeTime());
}

double CPumpDriver::GetTotalAmount() {
  const SessionInterface* s = session_.load();
  const CPkModel* m = model_.load();
  if (s == nullptr || m == nullptr) {
    return 0;
  }
  return dose_units::MlToBolus(s->GetBolusDoseUnits(), GetTotalVolume(), m->weight,
                               m->infusateConcentration);
}

void CPumpDriver::SetManualRateDose(double rate) {
  const SessionInterface* s = session_.load();
  const CPkModel* m = model_.load();
  if (s == nullptr || m == nullptr) {
    ManualRate.store(0.0f);
    return;
  }
  ManualRate.store(static_cast<float>(dose_units::RateToMlPerHour(
      s->GetInfusionRateUnits(), rate, m->weight, m->infusateConcentration)));
}

int CPumpDriver::ShowPrompt(PromptId id, std::string_view text, int type) {
  SessionInterface* s = session_.load();
  if (s == nullptr || s->SetUserString(id, text, type, true, true) != prompt_result::kShown) {
    return kAborted;
  }
  s->ReleaseUserString();
  return kDone;
}

int CPumpDriver::AskNumber(PromptId id, std::string_view text, double minimum, double maximum,
                           double initial, double& answer) {
  SessionInterface* s = session_.load();
  if (s == nullptr || s->SetUserString(id, text, prompt_type::kValueEntry, true, true, minimum,
                                       maximum, initial) != prompt_result::kShown) {
    return kAborted;
  }
  // The view checks the range; an entry that still falls outside it is held at its bounds.
  const double entered = s->GetEnteredValue();
  answer = entered >= minimum ? std::min(entered, maximum) : minimum;
  s->ReleaseUserString();
  return kDone;
}

int CPumpDriver::AskYesNo(PromptId id, std::string_view text, bool& yes) {
  SessionInterface* s = session_.load();
  if (s == nullptr ||
      s->SetUserString(id, text, prompt_type::kPromptYesNo, true, true) != prompt_result::kShown) {
    return kAborted;
  }
  yes = s->GetButton1Code() == 1;
  s->ReleaseUserString();
  return kDone;
}

void CPumpDriver::WriteLog(std::string_view text) {
  SessionInterface* s = session_.load();
  if (s != nullptr) {
    s->WriteErrorText(text);
  }
}

bool CPumpDriver::IsRealMode() const {
  const SessionInterface* s = session_.load();
  return s != nullptr && s->GetRunMode() == system_mode::kReal;
}

// A simulated pump delivers nothing between two steps, so there is nothing to stop.
bool CPumpDriver::OnControlStepLate(std::int32_t, std::int32_t) {
  return false;
}
