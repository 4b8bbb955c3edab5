// The form of the configuration dialog: its groups, fields and switches with their captions.
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/configuration_window.h"

namespace {

QStringList PortNames() {
  QStringList names;
  for (const std::string_view name : CSerialPort::kPortNames) {
    names << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  }
  return names;
}

const QStringList kParities = {QStringLiteral("No parity"), QStringLiteral("Odd parity"),
                               QStringLiteral("Even parity")};

}  // namespace

void CConfigurationWindow::Register(int id, QWidget* control) {
  control->setObjectName(QString::number(id));
  controls_[id] = control;
}

QLineEdit* CConfigurationWindow::AddEdit(int id) {
  auto* edit = new QLineEdit;
  Register(id, edit);
  return edit;
}

QComboBox* CConfigurationWindow::AddCombo(int id, const QStringList& items) {
  auto* combo = new QComboBox;
  combo->addItems(items);
  Register(id, combo);
  return combo;
}

QCheckBox* CConfigurationWindow::AddCheck(int id, const QString& caption, bool pushLike) {
  auto* check = new QCheckBox(caption);
  if (pushLike) {
    check->setStyleSheet(QStringLiteral("QCheckBox { font-weight: bold; }"));
  }
  Register(id, check);
  return check;
}

void CConfigurationWindow::BuildLayout() {
  setWindowTitle(QStringLiteral("Configuration dialog. Please check and correct when necessary. "));
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(BuildPatientGroup());
  left->addWidget(BuildMonitorGroup());
  auto* right = new QVBoxLayout;
  right->addWidget(BuildDrugGroup());
  auto* tabs = new QTabWidget;
  tabs->addTab(BuildPumpTab(), QStringLiteral("Pump"));
  right->addWidget(tabs);
  columns->addLayout(left);
  columns->addLayout(right);

  auto* start = new QPushButton(QStringLiteral("Start"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  Register(1, start);
  Register(2, cancel);
  start->setDefault(true);
  connect(start, &QPushButton::clicked, this, [this] { TryStart(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(start);
  buttons->addWidget(cancel);

  auto* top = new QVBoxLayout(this);
  top->addLayout(columns);
  top->addLayout(buttons);
}

QWidget* CConfigurationWindow::BuildPatientGroup() {
  auto* grid = new QGridLayout;
  int row = 0;
  const auto addRow = [&](const char* label, QWidget* field, const char* unit) {
    grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
    grid->addWidget(field, row, 1);
    if (unit != nullptr) {
      grid->addWidget(new QLabel(QString::fromLatin1(unit)), row, 2);
    }
    ++row;
  };
  addRow("Patient", AddEdit(1011), nullptr);
  auto* male = new QRadioButton(QStringLiteral("Male"));
  auto* female = new QRadioButton(QStringLiteral("Female"));
  Register(1012, male);
  Register(1013, female);
  auto* genderLayout = new QHBoxLayout;
  genderLayout->addWidget(male);
  genderLayout->addWidget(female);
  auto* gender = new QGroupBox(QStringLiteral("Gender"));
  gender->setLayout(genderLayout);
  grid->addWidget(gender, row++, 0, 1, 3);
  addRow("Height", AddEdit(1007), "cm");
  addRow("Weight", AddEdit(1000), "kg");
  addRow("Age", AddEdit(1008), "Year");
  auto* date = new QLabel;
  Register(1018, date);
  addRow("Date", date, nullptr);
  auto* fileName = AddEdit(1015);
  fileName->setReadOnly(true);
  addRow("Filename", fileName, nullptr);
  auto* changeFile = new QPushButton(QStringLiteral("Change file"));
  Register(1232, changeFile);
  grid->addWidget(changeFile, row - 1, 2);
  auto* path = new QLabel;
  Register(1023, path);
  addRow("Path", path, nullptr);
  addRow("Operator", AddEdit(1014), nullptr);
  grid->addWidget(AddCheck(1228, QStringLiteral("Change operator"), true), row - 1, 2);
  addRow("Store data every", AddEdit(1027), "s");
  auto* increment = AddEdit(997);
  increment->setReadOnly(true);
  addRow("Calculate Infusion each", increment, "s");
  auto* group = new QGroupBox(QStringLiteral("You and your patient"));
  group->setLayout(grid);
  return group;
}

QWidget* CConfigurationWindow::BuildDrugGroup() {
  auto* grid = new QGridLayout;
  int row = 0;
  const std::array<std::pair<int, const char*>, 4> modes = {
      {{1161, "Open loop, plasma steering"},
       {1162, "Open loop, effect site steering"},
       {1163, "Bolus/infusion mode"},
       {1004, "Closed-loop"}}};
  auto* modeButtons = new QButtonGroup(this);
  for (const auto& [id, caption] : modes) {
    auto* radio = new QRadioButton(QString::fromLatin1(caption));
    Register(id, radio);
    modeButtons->addButton(radio);
    grid->addWidget(radio, row++, 0, 1, 2);
  }
  grid->addWidget(AddCheck(1042, QStringLiteral("Change"), true), 0, 2);
  auto* initialLabel = new QLabel(QStringLiteral("Initial concentration / BIS target"));
  Register(1102, initialLabel);
  grid->addWidget(initialLabel, row, 0);
  grid->addWidget(AddEdit(1020), row, 1);
  auto* initialUnit = new QLabel;
  Register(1058, initialUnit);
  grid->addWidget(initialUnit, row, 2);
  grid->addWidget(new QLabel(QStringLiteral("/ml")), row++, 3);
  grid->addWidget(AddEdit(1213), row, 1);
  auto* percent = new QLabel(QStringLiteral("%"));
  Register(1214, percent);
  grid->addWidget(percent, row, 2);
  grid->addWidget(AddCheck(1188, QStringLiteral("Bayes")), row, 0);
  auto* bayesModel = new QPushButton(QStringLiteral("Edit Bayes model"));
  Register(1169, bayesModel);
  grid->addWidget(bayesModel, row++, 3);
  grid->addWidget(new QLabel(QStringLiteral("Infusion rate units")), row, 0);
  grid->addWidget(AddCombo(1036, {}), row++, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Bolus dose units")), row, 0);
  grid->addWidget(AddCombo(1222, {}), row++, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Drug")), row, 0);
  grid->addWidget(AddCombo(1217, {}), row, 1, 1, 2);
  grid->addWidget(AddCheck(1231, QStringLiteral("Change"), true), row++, 3);
  grid->addWidget(new QLabel(QStringLiteral("Kinetic set")), row, 0);
  grid->addWidget(AddCombo(1017, {}), row++, 1, 1, 3);
  auto* kinetic = new QPushButton(QStringLiteral("Load ext. kineticset"));
  Register(1247, kinetic);
  grid->addWidget(kinetic, row, 0);
  grid->addWidget(AddCheck(1234, QStringLiteral("Heart Failure")), row++, 1);
  grid->addWidget(new QLabel(QStringLiteral("Infusate concentration")), row, 0);
  auto* infusate = AddEdit(1021);
  infusate->setReadOnly(true);
  grid->addWidget(infusate, row, 1);
  auto* infusateUnit = new QLabel;
  Register(1059, infusateUnit);
  grid->addWidget(infusateUnit, row, 2);
  grid->addWidget(new QLabel(QStringLiteral("/ml")), row++, 3);
  auto* summary = new QLabel;
  summary->setFont(QFont(QStringLiteral("monospace")));
  Register(1050, summary);
  grid->addWidget(summary, row++, 0, 1, 4);
  auto* group = new QGroupBox(QStringLiteral("Drug Selection"));
  group->setLayout(grid);
  return group;
}

QWidget* CConfigurationWindow::BuildPumpTab() {
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Infusion pump")), 0, 0);
  grid->addWidget(AddCombo(999, {}), 0, 1);
  grid->addWidget(AddCombo(1033, {}), 1, 1);
  grid->addWidget(AddCombo(1165, kParities), 2, 1);
  grid->addWidget(AddCheck(1092, QStringLiteral("Use RtsCts")), 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Pump ID")), 4, 0);
  grid->addWidget(AddEdit(1167), 4, 1);
  grid->addWidget(AddCheck(1095, QStringLiteral("Ascii comms")), 5, 1);
  grid->addWidget(AddCombo(1253, {}), 6, 1);
  auto* tab = new QWidget;
  tab->setLayout(grid);
  return tab;
}

QWidget* CConfigurationWindow::BuildMonitorGroup() {
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Hemodynamic monitor")), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Datex AS/3 ")), 0, 1);
  grid->addWidget(AddCombo(1219, PortNames()), 0, 2);
  grid->addWidget(AddCheck(1093, QStringLiteral("Use RtsCts")), 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("EEG monitor")), 1, 0);
  grid->addWidget(AddCombo(1224, {QStringLiteral("A1000"), QStringLiteral("A2000")}), 1, 1);
  grid->addWidget(AddCombo(1035, PortNames()), 1, 2);
  grid->addWidget(AddCheck(1094, QStringLiteral("Use RtsCts")), 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Anemon I monitor")), 2, 0);
  grid->addWidget(AddCombo(1039, PortNames()), 2, 2);
  grid->addWidget(AddCheck(1250, QStringLiteral("Use RtsCts")), 2, 3);
  grid->addWidget(AddCombo(1251, kParities), 3, 1);
  grid->addWidget(
      AddCombo(1252, {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                      QStringLiteral("57600"), QStringLiteral("115200")}),
      3, 2);
  grid->addWidget(AddCheck(1044, QStringLiteral("Change"), true), 4, 3);
  auto* group = new QGroupBox(QStringLiteral("Monitoring options"));
  group->setLayout(grid);
  return group;
}
