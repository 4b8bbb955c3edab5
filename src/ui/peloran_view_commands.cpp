// The session view's commands: the prompt buttons, the function keys, the target-mode choice,
// the value entries, the menus' mode and event commands. Each calls the document and then
// refreshes what it changed.
#include <QApplication>
#include <QHelpEvent>
#include <QWhatsThis>

#include "devices/monitors/eeg_monitor.h"
#include "platform/system_mode.h"
#include "ui/peloran_view.h"
#include "ui/view_help.h"

namespace {

constexpr double kGraphStep_deg = 6.0;

}  // namespace

void CPeloranView::PropagateAndUpdate(unsigned hint) {
  if (updateAllViews_) {
    updateAllViews_(hint);
  } else {
    OnUpdate(hint);
  }
}

void CPeloranView::OnButton1() {
  CPromptService& prompt = doc_.GetPromptService();
  if (prompt.GetValueEntryMode() == CPromptService::kValueEntryMode) {
    CNumericEntry* value = Entry(view_id::kPromptValue);
    if (value->IsEditing()) {
      prompt.AnswerButton1(value->text().toStdString());
    } else {
      prompt.AnswerButton1(static_cast<double>(value->GetValue()));
    }
  } else {
    prompt.AnswerButton1();
  }
  PropagateAndUpdate(view_hint::kPrompt);
}

void CPeloranView::OnButton2() {
  doc_.GetPromptService().AnswerButton2();
  PropagateAndUpdate(view_hint::kPrompt);
}

// During the concentration rise of the closed-loop start-up, the keys that change the infusion
// also end the rise, as the set-up button does.
void CPeloranView::StepInductionIfRising() {
  if ((doc_.GetSystemMode() & system_mode::kInductionPhase) == system_mode::kInductionRise) {
    OnClosedLoopSetup();
  }
}

void CPeloranView::OnTargetRadio(std::uint32_t mode) {
  StepInductionIfRising();
  doc_.SetTargetMode(mode);
}

void CPeloranView::OnNextTargetMode() {
  StepInductionIfRising();
  const std::uint32_t current = system_mode::TargetMode(doc_.GetSystemMode());
  doc_.SetTargetMode(current % 3 + 1);
}

void CPeloranView::OnClosedLoopKey() {
  if (!Control(view_id::kClosedLoop)->isVisibleTo(this)) {
    OnClosedLoopSetup();
    return;
  }
  if (!IsActive(view_id::kClosedLoop)) {
    return;
  }
  if ((doc_.GetSystemMode() & system_mode::kClosedLoopTogglePending) == 0) {
    closedLoopSwitch_ = !closedLoopSwitch_;
    doc_.RequestClosedLoopToggle(closedLoopSwitch_);
  }
  PropagateAndUpdate(view_hint::kFunctionKeys | view_hint::kEnabling);
}

void CPeloranView::OnClosedLoopSetup() {
  if (!IsActive(view_id::kClosedLoopSetup)) {
    return;
  }
  doc_.StepInduction();
  PropagateAndUpdate(view_hint::kFunctionKeys | view_hint::kEnabling);
}

void CPeloranView::OnSyringeChange() {
  if (!IsActive(view_id::kSyringe)) {
    return;
  }
  StepInductionIfRising();
  syringeChange_ = true;
  doc_.StartSyringeChange();
}

void CPeloranView::OnFast() {
  if (!IsActive(view_id::kFast)) {
    return;
  }
  fast_ = !fast_;
  doc_.SetFast(fast_);
  PropagateAndUpdate(view_hint::kFunctionKeys);
}

void CPeloranView::OnAlarmSound() {
  alarmSound_ = !alarmSound_;
  doc_.ToggleAlarmSound();
  PropagateAndUpdate(view_hint::kFunctionKeys);
}

void CPeloranView::OnToggleGraph() {
  if (!Control(view_id::kBisTarget)->isVisibleTo(this)) {
    return;
  }
  graphArea_->NextDisplayMode();
  PropagateAndUpdate(view_hint::kGraphs);
}

void CPeloranView::OnPause() {
  if (!IsActive(view_id::kPause)) {
    return;
  }
  StepInductionIfRising();
  paused_ = !paused_;
  doc_.TogglePause();
}

void CPeloranView::OnGraphButton(int id) {
  switch (id) {
    case 1240:
      graphArea_->RotateView(0.0, -kGraphStep_deg);
      break;
    case 1086:
      graphArea_->RotateView(0.0, kGraphStep_deg);
      break;
    case 1084:
      graphArea_->RotateView(-kGraphStep_deg, 0.0);
      break;
    case 1238:
      graphArea_->RotateView(kGraphStep_deg, 0.0);
      break;
    default:
      graphArea_->ResetView();
      break;
  }
  PropagateAndUpdate(view_hint::kGraphs);
}

void CPeloranView::OnStoreSlider(int position) {
  if (updatingSlider_) {
    return;
  }
  doc_.SetStoreInterval(position);
  PropagateAndUpdate(view_hint::kStoreInterval);
}

void CPeloranView::OnEntryAccepted(int id, float value) {
  CPumpDriver& pump = doc_.GetPump();
  switch (id) {
    case view_id::kPlasmaTarget:
    case view_id::kEffectTarget:
      doc_.SetTargetConcentration(value);
      break;
    case view_id::kRateMlH:
      pump.SetManualRate(value);
      pump.SetBolusToGo(0.0f);
      break;
    case view_id::kRateDose:
      pump.SetManualRateDose(value);
      pump.SetBolusToGo(0.0f);
      break;
    case view_id::kBolus:
      pump.SetBolusToGoDose(value);
      break;
    case view_id::kBpTarget:
      doc_.SetClosedLoopTarget(1, value);
      break;
    case view_id::kBisTarget:
      doc_.SetClosedLoopTarget(2, value);
      break;
    case view_id::kBisOffset:
      if (CEegMonitor* eeg = doc_.GetEegMonitor()) {
        eeg->SetBisOffset(value);
      }
      break;
    case view_id::kPromptValue:
      OnButton1();
      break;
    default:
      return;
  }
  doc_.RequestRecalculation();
}

bool CPeloranView::ModeCommandsEnabled() const {
  return (doc_.GetSystemMode() & system_mode::kRunning) == 0;
}

bool CPeloranView::EventCommandsEnabled() const {
  const std::uint32_t mode = doc_.GetSystemMode();
  return (mode & system_mode::kRunning) != 0 && system_mode::RunMode(mode) != system_mode::kTrack;
}

void CPeloranView::OnModeCommand(std::uint32_t runMode) {
  if ((doc_.GetSystemMode() & (system_mode::kStarting | system_mode::kRunning)) != 0) {
    return;
  }
  doc_.StartSession(runMode);
  PropagateAndUpdate(view_hint::kAll);
}

void CPeloranView::OnUserEvent(UserEvent event) {
  if (!EventCommandsEnabled() || !askUserMessage_) {
    return;
  }
  if (const std::optional<std::string> text = askUserMessage_(UserEventText(event))) {
    doc_.WriteUserEvent(*text);
  }
}

void CPeloranView::OnProgramFunction() {
  doc_.ExplainProgramFunctionality();
}

int CPeloranView::HelpTopicOf(const QWidget* widget) const {
  for (const QWidget* part = widget; part != nullptr && part != this; part = part->parentWidget()) {
    // Parts of a control ("1116-caption") carry its id before the dash.
    bool isId = false;
    const int id = part->objectName().section(QLatin1Char('-'), 0, 0).toInt(&isId);
    if (isId && view_help::TopicOfControl(id).has_value()) {
      return id + view_help::kTopicOffset;
    }
  }
  return view_help::kViewTopic;
}

void CPeloranView::OnContextHelp() {
  if (!openHelp_) {
    return;
  }
  const QWidget* focus = QApplication::focusWidget();
  openHelp_(focus != nullptr && isAncestorOf(focus) ? HelpTopicOf(focus) : view_help::kViewTopic);
}

bool CPeloranView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::QueryWhatsThis:
      event->setAccepted(static_cast<bool>(openHelp_));
      return true;
    case QEvent::WhatsThis:
      if (openHelp_) {
        const QPoint position = static_cast<QHelpEvent*>(event)->pos();
        // One click of pointer help answers once, as a shown text would.
        QWhatsThis::leaveWhatsThisMode();
        openHelp_(HelpTopicOf(childAt(position)));
        event->accept();
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::event(event);
}
