#include "ui/peloran_view.h"

#include <QLineEdit>

#include "devices/monitors/eeg_monitor.h"
#include "platform/system_mode.h"

CPeloranView::CPeloranView(CPeloranDoc& doc, platform::UserInterface& ui, QWidget* parent)
    : QWidget(parent), doc_(doc), ui_(ui) {
  BuildLayout();
  for (CNumericEntry* entry : findChildren<CNumericEntry*>()) {
    entry->SetFocusHome(Control(view_id::kStatusLine));
  }
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  timer_.start(kTimerMs);
  OnUpdate(view_hint::kAll);
}

void CPeloranView::OnTimer() {
  doc_.OnSessionTimer();
}

QWidget* CPeloranView::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

QString CPeloranView::TextOf(int id) const {
  QWidget* control = Control(id);
  if (auto* label = qobject_cast<QLabel*>(control)) {
    return label->text();
  }
  if (auto* line = qobject_cast<QLineEdit*>(control)) {
    return line->text();
  }
  if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
    return box->toPlainText();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    return button->text();
  }
  if (auto* group = qobject_cast<QGroupBox*>(control)) {
    return group->title();
  }
  return {};
}

std::string CPeloranView::UserEventText(UserEvent event) {
  switch (event) {
    case UserEvent::kIntubation:
      return "Intubation ";
    case UserEvent::kIncision:
      return "Incision ";
    case UserEvent::kCoagulation:
      return "Coagulation ";
    case UserEvent::kMovement:
      return "Movement ";
    case UserEvent::kLossOfConsciousness:
      return "Loss of consciousness ";
    case UserEvent::kConsciousnessRegained:
      return "Consciousness regained ";
    case UserEvent::kGeneral:
      break;
  }
  return {};
}
