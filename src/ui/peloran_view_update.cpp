// The session view's updates: what each hint refreshes from the document.
#include <QEvent>
#include <QLineEdit>
#include <array>

#include "devices/monitors/eeg_monitor.h"
#include "platform/system_mode.h"
#include "ui/peloran_view.h"
#include "ui/view_texts.h"

namespace {

bool IsRunMode(std::uint32_t word, std::initializer_list<std::uint32_t> modes) {
  const std::uint32_t mode = system_mode::RunMode(word);
  for (const std::uint32_t m : modes) {
    if (mode == m) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CPeloranView::OnViewCode(int code) {
  OnUpdate(static_cast<unsigned>(code));
}

void CPeloranView::OnUpdate(unsigned hint) {
  // What each hint bit refreshes, in the order the parts are refreshed.
  struct Part {
    unsigned hints;
    void (CPeloranView::*update)();
  };
  static constexpr std::array<Part, 10> kParts = {{
      {view_hint::kFunctionKeys, &CPeloranView::UpdateFunctionKeys},
      {view_hint::kEnabling, &CPeloranView::UpdateEnabling},
      {view_hint::kPrompt, &CPeloranView::UpdatePrompt},
      {view_hint::kClocks, &CPeloranView::UpdateClocks},
      {view_hint::kTargets, &CPeloranView::UpdateTargets},
      {view_hint::kTargets | view_hint::kValues, &CPeloranView::UpdateValues},
      {view_hint::kPumpRate, &CPeloranView::UpdatePumpRate},
      {view_hint::kStoreInterval, &CPeloranView::UpdateStoreInterval},
      {view_hint::kGraphs, &CPeloranView::UpdateGraphs},
      {view_hint::kBayes, &CPeloranView::UpdateBayes},
  }};
  if (!firstUpdateDone_) {
    FirstUpdate();
  }
  CopyDocumentFlags();
  const bool all = hint == view_hint::kAll;
  for (const Part& part : kParts) {
    if (all || (hint & part.hints) != 0) {
      (this->*part.update)();
    }
  }
  if (all) {
    UpdateUnitLabels();
  }
  UpdateLamps();
  if (all || (hint & view_hint::kFunctionKeys) != 0) {
    emit CommandStateChanged();
  }
}

void CPeloranView::FirstUpdate() {
  firstUpdateDone_ = true;
  auto* slider = ControlAs<QSlider>(view_id::kStoreSlider);
  updatingSlider_ = true;
  slider->setRange(1, std::max<int>(1, doc_.GetTimeIncrement()));
  slider->setValue(doc_.GetStoreInterval());
  updatingSlider_ = false;
}

void CPeloranView::CopyDocumentFlags() {
  const std::uint32_t mode = doc_.GetSystemMode();
  closedLoopSwitch_ = (mode & system_mode::kClosedLoopOn) != 0;
  targetMode_ = system_mode::TargetMode(mode);
  paused_ = doc_.IsPaused();
  fast_ = doc_.IsFast();
  syringeChange_ = doc_.IsSyringeChangeRunning();
  alarmSound_ = doc_.IsAlarmSoundOn();
  closedLoopCapable_ = (mode & system_mode::kClosedLoopCapable) != 0;
}

void CPeloranView::SetText(int id, const std::string& text) {
  QWidget* control = Control(id);
  const QString shown = QString::fromStdString(text);
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(shown);
  } else if (auto* entry = qobject_cast<CNumericEntry*>(control)) {
    entry->setText(shown);
  } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
    line->setText(shown);
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
    if (box->toPlainText() != shown) {
      box->setPlainText(shown);
    }
  } else if (auto* button = qobject_cast<QPushButton*>(control)) {
    button->setText(shown);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(shown);
  }
}

bool CPeloranView::IsActive(int id) const {
  const QWidget* control = Control(id);
  return control != nullptr && control->isVisibleTo(this) && control->isEnabled();
}

void CPeloranView::UpdateFunctionKeys() {
  const std::uint32_t mode = doc_.GetSystemMode();
  const bool real = IsRunMode(mode, {system_mode::kReal});
  std::string pumpText;
  const bool pumpPortOpen = real && doc_.GetPump().GetStatus(pumpText) != SerialError::kInvalidPort;

  auto* syringe = ControlAs<QPushButton>(view_id::kSyringe);
  syringe->setVisible(pumpPortOpen && !paused_);
  syringe->setEnabled(!syringeChange_);
  syringe->setChecked(syringeChange_);

  auto* pause = ControlAs<QPushButton>(view_id::kPause);
  pause->setVisible(
      IsRunMode(mode, {system_mode::kReal, system_mode::kTrack, system_mode::kCalculation}));
  pause->setEnabled(!syringeChange_);
  pause->setChecked(paused_);

  auto* fast = ControlAs<QPushButton>(view_id::kFast);
  fast->setText(QStringLiteral("F5: Sim. fast as poss"));
  fast->setVisible(
      IsRunMode(mode, {system_mode::kTrack, system_mode::kCalculation, system_mode::kSimulation}));
  fast->setChecked(fast_);

  const bool closedLoopModes =
      IsRunMode(mode, {system_mode::kReal, system_mode::kSimulation, system_mode::kCalculation});
  const std::uint32_t phase = mode & system_mode::kInductionPhase;
  auto* closedLoop = ControlAs<QPushButton>(view_id::kClosedLoop);
  closedLoop->setText(QStringLiteral("F3: Closedloop"));
  closedLoop->setVisible(closedLoopModes && closedLoopCapable_ && phase == 0);
  closedLoop->setEnabled(!paused_);
  closedLoop->setChecked(closedLoopSwitch_);

  auto* setup = ControlAs<QPushButton>(view_id::kClosedLoopSetup);
  setup->setVisible(closedLoopModes && closedLoopCapable_ && phase != 0);
  setup->setEnabled(phase != system_mode::kInductionCalculating);
  if (phase == system_mode::kInductionRise) {
    setup->setText(QStringLiteral("F3: Keep Conc."));
  } else if (phase == system_mode::kInductionMaintaining) {
    setup->setText(QStringLiteral("F3: Calc. Hill"));
  }

  ControlAs<QPushButton>(view_id::kAlarm)->setChecked(alarmSound_);
  SetText(view_id::kModeText, view_text::ModeText(mode, paused_, closedLoopSwitch_));
}

std::int16_t CPeloranView::EegMonitorType() {
  if (CEegMonitor* eeg = doc_.GetEegMonitor()) {
    return eeg->GetMonitorType();
  }
  // A replay shows the values of a recorded A-2000 file.
  return system_mode::IsReplay(doc_.GetSystemMode()) ? CEegMonitor::kAspectA2000File : 0;
}

void CPeloranView::UpdateEnabling() {
  const std::uint32_t mode = doc_.GetSystemMode();
  const bool groupOn = IsRunMode(mode, {system_mode::kReal, system_mode::kSimulation}) &&
                       !closedLoopSwitch_ && (!closedLoopCapable_ || targetMode_ != 0);
  for (const int id : {view_id::kTargetGroup, view_id::kTargetHint, view_id::kPlasmaRadio,
                       view_id::kEffectRadio, view_id::kManualRadio}) {
    Control(id)->setEnabled(groupOn);
  }
  Control(view_id::kPlasmaTarget)->setEnabled(groupOn && targetMode_ == 1);
  Control(view_id::kEffectTarget)->setEnabled(groupOn && targetMode_ == 2);
  for (const int id : {view_id::kRateMlH, view_id::kRateDose, view_id::kBolus}) {
    Control(id)->setEnabled(groupOn && targetMode_ == 3);
  }
  const std::array<int, 3> radios = {view_id::kPlasmaRadio, view_id::kEffectRadio,
                                     view_id::kManualRadio};
  for (std::size_t i = 0; i < radios.size(); ++i) {
    auto* radio = ControlAs<QRadioButton>(radios[i]);
    radio->setAutoExclusive(false);
    radio->setChecked(targetMode_ == i + 1);
    radio->setAutoExclusive(true);
  }

  const std::int16_t type = EegMonitorType();
  const bool mef = type == CEegMonitor::kAspectA1000;
  const bool emg = type == CEegMonitor::kAspectA2000 || type == CEegMonitor::kAspectA2000File;
  for (const auto& [id, shown] : {std::pair{view_id::kMef, mef}, std::pair{view_id::kEmg, emg}}) {
    Control(id)->setVisible(shown);
    for (const char* suffix : {"-caption", "-unit"}) {
      if (auto* part = findChild<QLabel*>(QString::number(id) + QString::fromLatin1(suffix))) {
        part->setVisible(shown);
      }
    }
  }
  if (mef || emg) {
    SetText(view_id::kEegGroup,
            mef ? "EEG properties and A-1000 status" : "EEG properties and A-2000 status");
  }
}

void CPeloranView::UpdatePrompt() {
  CPromptService& prompt = doc_.GetPromptService();
  const bool configured = (doc_.GetSystemMode() & system_mode::kConfigured) != 0;
  const std::string message = prompt.GetMessageText();
  if (!configured) {
    SetText(view_id::kMessageArea, message);
  }
  largeArea_->setCurrentWidget(configured ? static_cast<QWidget*>(graphArea_) : messageArea_);
  // Once the graphs hold the large area, a message the document still asks about (one with a
  // button to answer it) is shown with the prompt, so that no question stands without its
  // text. A message that asks nothing, as the welcome text a replay keeps, stays behind the
  // graphs.
  const bool asks = prompt.GetButton1Code() >= prompt_button::kFirstCaption ||
                    prompt.GetButton2Code() >= prompt_button::kFirstCaption;
  std::string text = prompt.GetPromptText();
  if (configured && asks && !message.empty()) {
    text = text.empty() ? message : text + "\r\n" + message;
  }
  std::string shown;
  for (const char c : text) {
    if (c != '\r') {
      shown += c;
    }
  }
  SetText(view_id::kPromptText, shown);

  const std::array<std::pair<int, int>, 2> buttons = {
      {{view_id::kButton1, prompt.GetButton1Code()}, {view_id::kButton2, prompt.GetButton2Code()}}};
  for (const auto& [id, code] : buttons) {
    auto* button = ControlAs<QPushButton>(id);
    const bool shownButton = code >= prompt_button::kFirstCaption;
    button->setVisible(shownButton);
    if (shownButton) {
      button->setText(QString::fromStdString(std::string(CPromptService::ButtonCaption(code))));
    }
  }
  CNumericEntry* value = Entry(view_id::kPromptValue);
  const bool entering = prompt.GetValueEntryMode() == CPromptService::kValueEntryMode;
  value->setEnabled(entering);
  if (entering) {
    value->SetValue(static_cast<float>(prompt.GetEnteredValue()));
    value->setFocus();
  }
}

void CPeloranView::UpdateClocks() {
  SetText(view_id::kCurrentTime, view_text::DateAndTime(doc_.GetClock().LocalNow()));
  SetText(view_id::kElapsedTime, view_text::ElapsedTime(doc_.GetRelativeTime()));
}

// The target fields take what the session allows: up to the drug's maximum concentration
// once the session is configured, and the closed-loop targets within their Hill curves.
void CPeloranView::NarrowTargetRanges() {
  const std::uint32_t mode = doc_.GetSystemMode();
  const float maximum = doc_.GetMaxConcentration();
  if ((mode & system_mode::kConfigured) != 0 && maximum > 0.0f) {
    Entry(view_id::kPlasmaTarget)->SetRange(0.0f, maximum);
    Entry(view_id::kEffectTarget)->SetRange(0.0f, maximum);
  }
  if ((mode & system_mode::kClosedLoopCapable) != 0) {
    const auto [bpMinimum, bpMaximum] = doc_.GetTargetEntryRange(1);
    Entry(view_id::kBpTarget)->SetRange(bpMinimum, bpMaximum);
    const auto [bisMinimum, bisMaximum] = doc_.GetTargetEntryRange(2);
    Entry(view_id::kBisTarget)->SetRange(bisMinimum, bisMaximum);
  }
}

void CPeloranView::UpdateTargets() {
  NarrowTargetRanges();
  const float target = doc_.GetTargetConcentration();
  Entry(view_id::kPlasmaTarget)->SetValue(targetMode_ == 1 ? target : 0.0f);
  Entry(view_id::kEffectTarget)->SetValue(targetMode_ == 2 ? target : 0.0f);
  Entry(view_id::kBpTarget)->SetValue(doc_.GetClosedLoopTarget(1));
  Entry(view_id::kBisTarget)->SetValue(doc_.GetClosedLoopTarget(2));
  if (CEegMonitor* eeg = doc_.GetEegMonitor()) {
    Entry(view_id::kBisOffset)->SetValue(eeg->GetBisOffset());
  }
}

void CPeloranView::UpdateValues() {
  SetText(view_id::kPlasma, view_text::Value(doc_.GetPlasmaConcentration()));
  SetText(view_id::kEffectSite, view_text::Value(doc_.GetEffectConcentration()));
  CPumpDriver& pump = doc_.GetPump();
  SetText(view_id::kVolume, view_text::Value(pump.GetTotalVolume()));
  SetText(view_id::kAmount, view_text::Value(pump.GetTotalAmount()));
  Entry(view_id::kBolus)->SetValue(static_cast<float>(pump.GetBolusToGoDose()));
  UpdateMonitorValues();
}

// The values the data line would carry now, from every monitor (or the recording).
void CPeloranView::UpdateMonitorValues() {
  const SessionLineValues v = system_mode::IsReplay(doc_.GetSystemMode())
                                  ? doc_.GetReplayedValues()
                                  : doc_.GetLiveMonitorValues();
  SetText(view_id::kSef, view_text::Value(v.sef));
  SetText(view_id::kMef, view_text::Value(v.mef));
  SetText(view_id::kEmg, view_text::Value(v.emg));
  SetText(view_id::kBis, view_text::Value(v.bis));
  SetText(view_id::kHeartRate, view_text::Value(v.heartRate));
  SetText(view_id::kAnalgesia, view_text::AnalgesiaIndex(v.anemonIndex, v.anemonTrend));
  SetText(view_id::kNibp, view_text::Nibp(v.nibpSys, v.nibpMean, v.nibpDia));
  SetText(view_id::kSpO2, view_text::Value(v.saturation));
  SetText(view_id::kEtCO2, view_text::Value(v.etCO2));
}

void CPeloranView::UpdatePumpRate() {
  const float rate = system_mode::IsReplay(doc_.GetSystemMode()) ? doc_.GetReplayedValues().infRate
                                                                 : doc_.GetPump().GetInfusionRate();
  Entry(view_id::kRateMlH)->SetValue(rate);
  const CPkModel& model = doc_.GetModel();
  Entry(view_id::kRateDose)
      ->SetValue(static_cast<float>(view_text::RateInDoseUnits(
          rate, model.infusateConcentration, model.weight, doc_.GetInfusionRateUnits())));
}

void CPeloranView::UpdateStoreInterval() {
  auto* slider = ControlAs<QSlider>(view_id::kStoreSlider);
  updatingSlider_ = true;
  slider->setValue(doc_.GetStoreInterval());
  updatingSlider_ = false;
  SetText(view_id::kStoreText, std::to_string(doc_.GetStoreInterval()) + " s");
}

void CPeloranView::UpdateGraphs() {
  if ((doc_.GetSystemMode() & system_mode::kConfigured) != 0) {
    largeArea_->setCurrentWidget(graphArea_);
    graphArea_->Redraw();
  }
}

void CPeloranView::UpdateBayes() {
  if (!closedLoopCapable_ || !doc_.IsBayesOn()) {
    return;
  }
  Control(view_id::kBayesGroup)->show();
  const std::uint64_t effort = std::min<std::uint64_t>(doc_.GetCalculationEffort(), 256);
  ControlAs<QProgressBar>(view_id::kBayesEffort)->setValue(static_cast<int>(effort));
  SetText(view_id::kModelAgeCaption, doc_.GetModelAgeCaption());
  SetText(view_id::kModelAgeText, doc_.GetModelAgeText());
}

void CPeloranView::UpdateUnitLabels() {
  const CPkModel& model = doc_.GetModel();
  // Until a drug is configured the form keeps its own captions.
  if (model.drugName[0] == '\0') {
    return;
  }
  const std::string mass = model.amountUnit;
  const std::string second = model.concentrationUnit;
  const std::string bolus = view_text::BolusUnitLabel(doc_.GetBolusDoseUnits(), mass, second);
  SetText(view_id::kAmountUnit, bolus);
  SetText(view_id::kBolusUnit, bolus);
  SetText(view_id::kRateDoseUnit,
          view_text::RateUnitLabel(doc_.GetInfusionRateUnits(), mass, second));
  SetText(view_id::kPlasmaUnit, view_text::ConcentrationUnitLabel(second));
  SetText(view_id::kEffectSiteUnit, view_text::ConcentrationUnitLabel(second));
  SetText(view_id::kVolumeUnit, "mls");
  SetText(view_id::kRateMlHUnit, "ml/h");
  SetText(view_id::kDrugLine, std::string(model.drugName) + " " + model.setLabel);
}

bool CPeloranView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (std::size_t device = 0; device < lamps_.size(); ++device) {
      if (watched == lamps_[device]) {
        doc_.ShowDeviceStatus(device);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CPeloranView::UpdateLamps() {
  const std::array<std::int16_t, CPeloranDoc::kDeviceCount> codes = doc_.GetDeviceCodes();
  for (std::size_t device = 0; device < lamps_.size(); ++device) {
    const view_text::LampColour colour =
        view_text::Lamp(codes[device], static_cast<int>(device) == doc_.GetStatusIndex());
    QPalette palette = lamps_[device]->palette();
    palette.setColor(QPalette::Window, QColor(colour.red, colour.green, colour.blue));
    lamps_[device]->setPalette(palette);
  }
  SetText(view_id::kStatusLine, doc_.GetStatusText());
}
