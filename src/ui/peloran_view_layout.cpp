// The form of the session view: its controls with their captions, laid out to read well at
// 1280 x 800 and to grow with the window (the large message and graph area takes the room).
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/peloran_view.h"

namespace {

constexpr float kEntryMinimum = 0.0f;
constexpr float kEntryMaximum = 99999.0f;
constexpr int kLampSize = 18;

QGroupBox* Group(const QString& title, QLayout* layout) {
  auto* group = new QGroupBox(title);
  group->setLayout(layout);
  return group;
}

// A caption of the form: named by its id (for the pointer help), but no control of its own.
QLabel* Caption(int id, const QString& text) {
  auto* caption = new QLabel(text);
  caption->setObjectName(QString::number(id));
  return caption;
}

}  // namespace

void CPeloranView::Register(int id, QWidget* control) {
  control->setObjectName(QString::number(id));
  controls_[id] = control;
}

QLabel* CPeloranView::AddLabel(int id, const QString& text) {
  auto* label = new QLabel(text);
  Register(id, label);
  return label;
}

QPushButton* CPeloranView::AddButton(int id, const QString& caption, bool checkable) {
  auto* button = new QPushButton(caption);
  button->setCheckable(checkable);
  button->setFocusPolicy(Qt::NoFocus);
  Register(id, button);
  return button;
}

CNumericEntry* CPeloranView::AddEntry(int id, float minimum, float maximum) {
  auto* entry = new CNumericEntry(id, minimum, maximum);
  entry->setMinimumWidth(70);
  entry->SetAcceptHandler([this](int entryId, float value) { OnEntryAccepted(entryId, value); });
  entry->SetWarningHandler([this](const std::string& text) { platform::ShowWarning(ui_, text); });
  Register(id, entry);
  return entry;
}

void CPeloranView::BuildLayout() {
  auto* left = new QVBoxLayout;
  left->addWidget(BuildClockAndDeviceColumn());
  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("1208"));
  tabs->addTab(BuildPumpTab(), QStringLiteral("Pump"));
  left->addWidget(tabs);
  left->addWidget(BuildFunctionKeys());
  left->addStretch(1);

  messageArea_ = new QPlainTextEdit;
  messageArea_->setReadOnly(true);
  Register(view_id::kMessageArea, messageArea_);
  graphArea_ = new CTrendGraphArea(doc_);
  graphArea_->setObjectName(QStringLiteral("graph"));
  largeArea_ = new QStackedWidget;
  largeArea_->addWidget(messageArea_);
  largeArea_->addWidget(graphArea_);

  auto* right = new QVBoxLayout;
  right->addWidget(BuildPromptArea());
  right->addWidget(largeArea_, 1);
  right->addWidget(BuildMonitorRow());

  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 0);
  top->addLayout(right, 1);
  AddShortcuts();
}

QWidget* CPeloranView::BuildClockAndDeviceColumn() {
  auto* clocks = new QHBoxLayout;
  clocks->addWidget(AddLabel(view_id::kCurrentTime, QStringLiteral("0:00:00")));
  clocks->addStretch(1);
  clocks->addWidget(AddLabel(view_id::kElapsedTime, QStringLiteral("Day 0, 0:00:00")));
  auto* clockGroup =
      Group(QStringLiteral("Current Time  -------------------------- Elapsed Time"), clocks);
  Register(1159, clockGroup);

  auto* devices = new QGridLayout;
  const std::array<const char*, CPeloranDoc::kDeviceCount> names = {"Pump", "AS3", "A1/2000",
                                                                    "Anemon-I"};
  for (std::size_t device = 0; device < names.size(); ++device) {
    auto* lamp = AddLabel(view_id::kPumpLamp + static_cast<int>(device), QString());
    lamp->setFixedSize(kLampSize, kLampSize);
    lamp->setAutoFillBackground(true);
    lamp->installEventFilter(this);
    lamps_[device] = lamp;
    devices->addWidget(lamp, 0, static_cast<int>(device) * 2);
    devices->addWidget(new QLabel(QString::fromLatin1(names[device])), 0,
                       static_cast<int>(device) * 2 + 1);
  }
  auto* status = new QLineEdit;
  status->setReadOnly(true);
  Register(view_id::kStatusLine, status);
  devices->addWidget(status, 1, 0, 1, 8);
  auto* deviceGroup = Group(QStringLiteral("Devices status "), devices);
  Register(1248, deviceGroup);

  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(clockGroup);
  layout->addWidget(deviceGroup);
  layout->addWidget(AddLabel(view_id::kModeText, QStringLiteral(", idle")));
  return column;
}

QWidget* CPeloranView::BuildPumpTab() {
  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(AddLabel(view_id::kDrugLine, QStringLiteral("Drug, kinetic set setup")), row++, 0,
                  1, 5);
  grid->addWidget(Caption(1147, QStringLiteral("Plasma concentration")), row, 0);
  grid->addWidget(AddLabel(view_id::kPlasma, QStringLiteral("0")), row, 1);
  grid->addWidget(AddLabel(view_id::kPlasmaUnit, QStringLiteral("ug/ml")), row++, 2);
  grid->addWidget(Caption(1148, QStringLiteral("Effectsite concentration")), row, 0);
  grid->addWidget(AddLabel(view_id::kEffectSite, QStringLiteral("0")), row, 1);
  grid->addWidget(AddLabel(view_id::kEffectSiteUnit, QStringLiteral("ug/ml")), row++, 2);
  grid->addWidget(Caption(1151, QStringLiteral("Bolus")), row, 0);
  grid->addWidget(AddEntry(view_id::kBolus, kEntryMinimum, kEntryMaximum), row, 1);
  grid->addWidget(AddLabel(view_id::kBolusUnit, QStringLiteral("mg/kg")), row++, 2);
  grid->addWidget(Caption(1150, QStringLiteral("Total infused")), row, 0);
  grid->addWidget(AddLabel(view_id::kVolume, QStringLiteral("0.0")), row, 1);
  grid->addWidget(AddLabel(view_id::kVolumeUnit, QStringLiteral("ml")), row, 2);
  grid->addWidget(AddLabel(view_id::kAmount, QStringLiteral("0.0")), row, 3);
  grid->addWidget(AddLabel(view_id::kAmountUnit, QStringLiteral("mg/kg")), row++, 4);
  grid->addWidget(Caption(1149, QStringLiteral("Pump Speed")), row, 0);
  grid->addWidget(AddEntry(view_id::kRateMlH, kEntryMinimum, kEntryMaximum), row, 1);
  grid->addWidget(AddLabel(view_id::kRateMlHUnit, QStringLiteral("ml/h")), row, 2);
  grid->addWidget(AddEntry(view_id::kRateDose, kEntryMinimum, kEntryMaximum), row, 3);
  grid->addWidget(AddLabel(view_id::kRateDoseUnit, QStringLiteral("ugss/kg/min")), row++, 4);
  grid->addWidget(BuildTargetGroup(), row, 0, 1, 5);
  auto* tab = new QWidget;
  tab->setLayout(grid);
  return tab;
}

QWidget* CPeloranView::BuildTargetGroup() {
  auto* grid = new QGridLayout;
  grid->addWidget(AddLabel(view_id::kTargetHint, QStringLiteral("F2 or mouse to select")), 0, 0, 1,
                  2);
  auto* plasma = new QRadioButton(QStringLiteral("Plasma steering"));
  auto* effect = new QRadioButton(QStringLiteral("Effectsite steering"));
  auto* manual = new QRadioButton(QStringLiteral("Bolus/infusion"));
  Register(view_id::kPlasmaRadio, plasma);
  Register(view_id::kEffectRadio, effect);
  Register(view_id::kManualRadio, manual);
  grid->addWidget(plasma, 1, 0);
  grid->addWidget(AddEntry(view_id::kPlasmaTarget, kEntryMinimum, kEntryMaximum), 1, 1);
  grid->addWidget(effect, 2, 0);
  grid->addWidget(AddEntry(view_id::kEffectTarget, kEntryMinimum, kEntryMaximum), 2, 1);
  grid->addWidget(manual, 3, 0);
  connect(plasma, &QRadioButton::clicked, this, [this] { OnTargetRadio(1); });
  connect(effect, &QRadioButton::clicked, this, [this] { OnTargetRadio(2); });
  connect(manual, &QRadioButton::clicked, this, [this] { OnTargetRadio(3); });
  auto* group = Group(QStringLiteral("Openloop target mode"), grid);
  Register(view_id::kTargetGroup, group);
  return group;
}

QWidget* CPeloranView::BuildFunctionKeys() {
  auto* grid = new QGridLayout;
  auto* closedLoop = AddButton(view_id::kClosedLoop, QStringLiteral("F3: ClosedLoop"), true);
  auto* setup = AddButton(view_id::kClosedLoopSetup, QStringLiteral("Closed loop Setup"), false);
  auto* syringe = AddButton(view_id::kSyringe, QStringLiteral("F4: Change syringe"), true);
  auto* fast = AddButton(view_id::kFast, QStringLiteral("F5: Simulate fast"), true);
  auto* alarm = AddButton(view_id::kAlarm, QStringLiteral("F7: Alarm sound"), true);
  auto* graph = AddButton(view_id::kToggleGraph, QStringLiteral("F8: Toggle graph"), false);
  auto* pause = AddButton(view_id::kPause, QStringLiteral("F9: Pause infusion"), true);
  grid->addWidget(closedLoop, 0, 0);
  grid->addWidget(setup, 0, 0);
  grid->addWidget(syringe, 0, 1);
  grid->addWidget(fast, 1, 0);
  grid->addWidget(alarm, 1, 1);
  grid->addWidget(graph, 2, 0);
  grid->addWidget(pause, 2, 1);
  graph->hide();
  // A checkable button shows the document's flag, not its own: every click is a command.
  connect(closedLoop, &QPushButton::clicked, this, [this] { OnClosedLoopKey(); });
  connect(setup, &QPushButton::clicked, this, [this] { OnClosedLoopSetup(); });
  connect(syringe, &QPushButton::clicked, this, [this] { OnSyringeChange(); });
  connect(fast, &QPushButton::clicked, this, [this] { OnFast(); });
  connect(alarm, &QPushButton::clicked, this, [this] { OnAlarmSound(); });
  connect(graph, &QPushButton::clicked, this, [this] { OnToggleGraph(); });
  connect(pause, &QPushButton::clicked, this, [this] { OnPause(); });

  const std::array<std::pair<int, const char*>, 5> navigation = {
      {{1240, "^"}, {1084, "->"}, {1086, "v"}, {1238, "<-"}, {1242, "O"}}};
  for (std::size_t i = 0; i < navigation.size(); ++i) {
    const int id = navigation[i].first;
    auto* button = AddButton(id, QString::fromLatin1(navigation[i].second), false);
    button->hide();
    grid->addWidget(button, 3, static_cast<int>(i % 2));
    connect(button, &QPushButton::clicked, this, [this, id] { OnGraphButton(id); });
  }

  auto* slider = new QSlider(Qt::Horizontal);
  Register(view_id::kStoreSlider, slider);
  connect(slider, &QSlider::valueChanged, this, [this](int position) { OnStoreSlider(position); });
  auto* store = new QHBoxLayout;
  store->addWidget(slider, 1);
  store->addWidget(AddLabel(view_id::kStoreText, QStringLiteral("Static")));
  auto* storeGroup = Group(QStringLiteral("Data storage interval"), store);
  Register(1099, storeGroup);
  grid->addWidget(storeGroup, 4, 0, 1, 2);

  auto* hidden = new QHBoxLayout;
  hidden->addWidget(new QLabel(QStringLiteral("BIS simulation offset")));
  hidden->addWidget(AddEntry(view_id::kBisOffset, -100.0f, 100.0f));
  hidden->addWidget(AddEntry(view_id::kBpTarget, kEntryMinimum, kEntryMaximum));
  hidden->addWidget(AddEntry(view_id::kBisTarget, kEntryMinimum, kEntryMaximum));
  auto* hiddenRow = new QWidget;
  hiddenRow->setLayout(hidden);
  hiddenRow->hide();
  grid->addWidget(hiddenRow, 5, 0, 1, 2);

  auto* keys = new QWidget;
  keys->setLayout(grid);
  return keys;
}

QWidget* CPeloranView::BuildPromptArea() {
  auto* text = new QPlainTextEdit;
  text->setReadOnly(true);
  text->setMaximumHeight(90);
  Register(view_id::kPromptText, text);
  auto* button1 = AddButton(view_id::kButton1, QStringLiteral("&OK"), false);
  auto* button2 = AddButton(view_id::kButton2, QStringLiteral("&Cancel"), false);
  connect(button1, &QPushButton::clicked, this, [this] { OnButton1(); });
  connect(button2, &QPushButton::clicked, this, [this] { OnButton2(); });
  auto* value = AddEntry(view_id::kPromptValue, kEntryMinimum, kEntryMaximum);
  value->SetKeepText(true);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(button1);
  buttons->addWidget(button2);
  buttons->addWidget(value);
  auto* area = new QWidget;
  auto* layout = new QHBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text, 1);
  layout->addLayout(buttons);
  return area;
}

QWidget* CPeloranView::BuildMonitorRow() {
  auto* haemodynamics = new QGridLayout;
  const auto addValue = [this](QGridLayout* grid, int row, const char* caption, int id,
                               const char* initial, const char* unit) {
    auto* captionLabel = new QLabel(QString::fromLatin1(caption));
    captionLabel->setObjectName(QString::number(id) + QStringLiteral("-caption"));
    auto* unitLabel = new QLabel(QString::fromLatin1(unit));
    unitLabel->setObjectName(QString::number(id) + QStringLiteral("-unit"));
    grid->addWidget(captionLabel, row, 0);
    grid->addWidget(AddLabel(id, QString::fromLatin1(initial)), row, 1);
    grid->addWidget(unitLabel, row, 2);
  };
  addValue(haemodynamics, 0, "Heart rate", view_id::kHeartRate, "0.0", "bpm");
  addValue(haemodynamics, 1, "Sys/Mean/Dia NIBP ", view_id::kNibp, "100/110/120", "mmHg");
  addValue(haemodynamics, 2, "SpO2", view_id::kSpO2, "0.0", "%");
  addValue(haemodynamics, 3, "EtCO2", view_id::kEtCO2, "0.0", "%");

  auto* eeg = new QGridLayout;
  addValue(eeg, 0, "BIS", view_id::kBis, "0.0", "");
  addValue(eeg, 1, "SEF", view_id::kSef, "0.0", "Hz");
  const std::array<std::pair<int, std::array<const char*, 3>>, 2> alternates = {
      {{view_id::kMef, {"MEF", "0.0", "Hz"}}, {view_id::kEmg, {"EMG", "0.0", "dB"}}}};
  // MEF and EMG share one place; the monitor type decides which one shows.
  for (const auto& [id, texts] : alternates) {
    auto* caption = new QLabel(QString::fromLatin1(texts[0]));
    auto* unit = new QLabel(QString::fromLatin1(texts[2]));
    caption->setObjectName(QString::number(id) + QStringLiteral("-caption"));
    unit->setObjectName(QString::number(id) + QStringLiteral("-unit"));
    eeg->addWidget(caption, 2, 0);
    eeg->addWidget(AddLabel(id, QString::fromLatin1(texts[1])), 2, 1);
    eeg->addWidget(unit, 2, 2);
  }
  auto* eegGroup = Group(QStringLiteral("EEG properties"), eeg);
  Register(view_id::kEegGroup, eegGroup);

  auto* analgesia = new QGridLayout;
  analgesia->addWidget(Caption(1215, QStringLiteral("Anemon-I Index (Cur/Trend)")), 0, 0);
  analgesia->addWidget(AddLabel(view_id::kAnalgesia, QStringLiteral("0.0")), 1, 0);

  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Group(QString(), haemodynamics));
  layout->addWidget(eegGroup);
  layout->addWidget(Group(QString(), analgesia));
  layout->addWidget(BuildBayesPanel());
  return row;
}

QWidget* CPeloranView::BuildBayesPanel() {
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Calculations effort")), 0, 0);
  auto* effort = new QProgressBar;
  effort->setRange(0, 256);
  effort->setTextVisible(false);
  Register(view_id::kBayesEffort, effort);
  grid->addWidget(effort, 0, 1);
  grid->addWidget(AddLabel(view_id::kModelAgeCaption, QStringLiteral("xxx model age")), 1, 0);
  grid->addWidget(AddLabel(view_id::kModelAgeText, QStringLiteral("Value")), 1, 1);
  auto* group = Group(QStringLiteral("Bayes calculations"), grid);
  Register(view_id::kBayesGroup, group);
  group->hide();
  return group;
}

void CPeloranView::AddShortcuts() {
  const auto bind = [this](QKeySequence keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
  };
  bind(QKeySequence(Qt::Key_F2), [this] { OnNextTargetMode(); });
  bind(QKeySequence(Qt::Key_F3), [this] { OnClosedLoopKey(); });
  bind(QKeySequence(Qt::Key_F4), [this] { OnSyringeChange(); });
  bind(QKeySequence(Qt::Key_F5), [this] { OnFast(); });
  bind(QKeySequence(Qt::Key_F7), [this] { OnAlarmSound(); });
  bind(QKeySequence(Qt::Key_F8), [this] { OnToggleGraph(); });
  bind(QKeySequence(Qt::Key_F9), [this] { OnPause(); });
  bind(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_F1), [this] { OnProgramFunction(); });
}
