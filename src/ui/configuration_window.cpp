#include "ui/configuration_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <cstdio>
#include <fstream>

#include "pk/drug_catalogue.h"
#include "ui/closed_loop_models_window.h"
#include "ui/configuration_checks.h"
#include "ui/field_number.h"
#include "ui/view_texts.h"

namespace {

namespace codes = settings::device_codes;
namespace mode = settings::configured_mode;

constexpr int kDateTimerMs = 250;
constexpr int kHarvardPump = codes::kPumpHarvard;
constexpr int kFreseniusPump = codes::kPumpFresenius;
constexpr int kAlarisPump = codes::kPumpAlaris;
constexpr int kTestPortBaud = 9600;
constexpr int kKe0FirstRow = 1;
constexpr int kKe0LastRow = 10;
const std::array<int, 4> kModeRadios = {1161, 1162, 1163, 1004};

void FillCombo(QComboBox* combo, const std::vector<std::string>& items) {
  const QSignalBlocker blocker(combo);
  combo->clear();
  for (const std::string& item : items) {
    combo->addItem(QString::fromStdString(item));
  }
}

void SelectIndex(QComboBox* combo, int index) {
  const QSignalBlocker blocker(combo);
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

}  // namespace

CConfigurationWindow::CConfigurationWindow(settings::SessionConfiguration& configuration,
                                           CPkModel& model, ClosedLoopTables& tables,
                                           platform::UserInterface& ui, platform::Clock& clock,
                                           platform::SerialLineProvider* lines, QWidget* parent)
    : QDialog(parent),
      c_(configuration),
      model_(model),
      tables_(tables),
      ui_(ui),
      clock_(clock),
      lines_(lines) {
  BuildLayout();
  // Closed loop is configured only by a stored mode 4 that the user leaves untouched.
  for (const int id : {1004, 1169, 1188, 1213, 1214}) {
    Control(id)->hide();
  }
  FillCombo(ControlAs<QComboBox>(999), {"Simulation", "Graseby3400", "FreseniusDPS", "Harvard 22"});
  FillCombo(ControlAs<QComboBox>(1253), {"Set by pump", "B-D 10 cc", "B-D 20 cc", "B-D 60 cc"});
  std::vector<std::string> ports;
  for (const std::string_view name : CSerialPort::kPortNames) {
    ports.emplace_back(name);
  }
  FillCombo(ControlAs<QComboBox>(1033), ports);
  std::vector<std::string> drugs;
  model_.FillDrugList(drugs);
  FillCombo(ControlAs<QComboBox>(1217), drugs);

  settings::DeviceConfiguration& d = c_.devices;
  if (d.pumpType > kHarvardPump || d.pumpType < 0) {
    d.pumpType = codes::kPumpSimulated;
  }
  OpenTestPort(kEegPort, d.eegPort);
  OpenTestPort(kAnaesthesiaPort, d.anaesthesiaMonitorPort);
  OpenTestPort(kAnalgesiaPort, d.analgesiaMonitorPort);
  if (d.pumpType == codes::kPumpSimulated) {
    d.pumpPort = codes::kPortOff;
  }
  if (d.pumpPort == codes::kPortOff) {
    d.pumpType = codes::kPumpSimulated;
  }
  OpenTestPort(d.pumpType == kFreseniusPump ? kFreseniusPort : kPumpPort, d.pumpPort);
  connect(&dateTimer_, &QTimer::timeout, this, [this] { UpdateDate(); });
  dateTimer_.start(kDateTimerMs);
  UpdateDate();
  ShowValues();
  ProposeFileName();
  ApplyDrug();
  ConnectHandlers();
  UpdateSectionEnabling();
}

CConfigurationWindow::~CConfigurationWindow() {
  CloseTestPorts();
}

QWidget* CConfigurationWindow::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void CConfigurationWindow::ConnectHandlers() {
  auto* name = ControlAs<QLineEdit>(1011);
  connect(name, &QLineEdit::textEdited, this, [this] { ProposeFileName(); });
  connect(name, &QLineEdit::editingFinished, this, [this] { ProposeFileName(); });
  for (const int id : {1007, 1000, 1008}) {
    connect(ControlAs<QLineEdit>(id), &QLineEdit::textEdited, this, [this] { RecomputeSummary(); });
  }
  for (const int id : {1012, 1013}) {
    connect(ControlAs<QRadioButton>(id), &QRadioButton::clicked, this,
            [this] { RecomputeSummary(); });
  }
  connect(ControlAs<QCheckBox>(1234), &QCheckBox::clicked, this, [this] { RecomputeSummary(); });
  connect(ControlAs<QComboBox>(1017), &QComboBox::currentIndexChanged, this,
          [this] { RecomputeSummary(); });
  connect(ControlAs<QComboBox>(1217), &QComboBox::currentIndexChanged, this, [this] {
    ReadValues();
    c_.setIndex = 0;
    // Another drug comes in its own syringe.
    c_.infusateConcentration = 0;
    ApplyDrug();
  });
  for (const int id : kModeRadios) {
    connect(ControlAs<QRadioButton>(id), &QRadioButton::clicked, this, [this] { ApplyModeRule(); });
  }
  connect(ControlAs<QCheckBox>(1042), &QCheckBox::clicked, this, [this] {
    UpdateSectionEnabling();
    ApplyModeRule();
  });
  for (const int id : {1228, 1231, 1044}) {
    connect(ControlAs<QCheckBox>(id), &QCheckBox::clicked, this,
            [this] { UpdateSectionEnabling(); });
  }
  connect(ControlAs<QComboBox>(999), &QComboBox::currentIndexChanged, this,
          [this] { ApplyPumpRule(); });
  connect(ControlAs<QComboBox>(1033), &QComboBox::currentIndexChanged, this,
          [this] { ApplyPumpPortChange(); });
  const std::array<std::pair<int, TestPort>, 3> monitors = {
      {{1035, kEegPort}, {1219, kAnaesthesiaPort}, {1039, kAnalgesiaPort}}};
  for (const auto& [id, port] : monitors) {
    connect(ControlAs<QComboBox>(id), &QComboBox::currentIndexChanged, this,
            [this, port = port](int index) {
              ReadValues();
              OpenTestPort(port, index);
            });
  }
  connect(ControlAs<QPushButton>(1232), &QPushButton::clicked, this, [this] { ChangeFile(); });
  connect(ControlAs<QPushButton>(1247), &QPushButton::clicked, this, [this] { LoadKineticFile(); });
  connect(ControlAs<QPushButton>(1169), &QPushButton::clicked, this, [this] { EditBayesModel(); });
  connect(ControlAs<QCheckBox>(1188), &QCheckBox::clicked, this,
          [this] { UpdateSectionEnabling(); });
}

void CConfigurationWindow::ShowValues() {
  showing_ = true;
  const settings::DeviceConfiguration& d = c_.devices;
  ControlAs<QLineEdit>(1011)->setText(QString::fromStdString(c_.patientName));
  ControlAs<QRadioButton>(c_.gender == 1 ? 1013 : 1012)->setChecked(true);
  ControlAs<QLineEdit>(1007)->setText(field_number::Text(c_.heightCm));
  ControlAs<QLineEdit>(1000)->setText(field_number::Text(c_.weightKg));
  ControlAs<QLineEdit>(1008)->setText(field_number::Text(c_.ageYears));
  ControlAs<QLineEdit>(1015)->setText(QString::fromStdString(c_.fileName));
  ControlAs<QLabel>(1023)->setText(QString::fromStdString(c_.path));
  ControlAs<QLineEdit>(1014)->setText(QString::fromStdString(c_.operatorName));
  ControlAs<QLineEdit>(1027)->setText(QString::number(c_.storeIntervalSeconds));
  ControlAs<QLineEdit>(997)->setText(QString::number(c_.timeIncrementSeconds));
  for (std::size_t i = 0; i < kModeRadios.size(); ++i) {
    ControlAs<QRadioButton>(kModeRadios[i])->setChecked(c_.mode == static_cast<int>(i) + 1);
  }
  ControlAs<QLineEdit>(1020)->setText(field_number::Text(c_.initialConcentration));
  ControlAs<QLineEdit>(1213)->setText(field_number::Text(c_.bisTargetPercent));
  ControlAs<QCheckBox>(1188)->setChecked(c_.bayes);
  SelectIndex(ControlAs<QComboBox>(1036), c_.infusionRateUnitIndex);
  SelectIndex(ControlAs<QComboBox>(1222), c_.bolusDoseUnitIndex);
  SelectIndex(ControlAs<QComboBox>(1217), c_.drugIndex);
  SelectIndex(ControlAs<QComboBox>(1017), c_.setIndex);
  ControlAs<QCheckBox>(1234)->setChecked(c_.heartFailure);
  ControlAs<QLineEdit>(1021)->setText(field_number::Text(model_.infusateConcentration));
  SelectIndex(ControlAs<QComboBox>(999), d.pumpType);
  SelectIndex(ControlAs<QComboBox>(1033), d.pumpPort);
  SelectIndex(ControlAs<QComboBox>(1165), d.pumpParity);
  ControlAs<QCheckBox>(1092)->setChecked(d.pumpRtsCts);
  ControlAs<QLineEdit>(1167)->setText(QString::number(d.pumpId));
  ControlAs<QCheckBox>(1095)->setChecked(d.alarisAsciiComms);
  SelectIndex(ControlAs<QComboBox>(1253), d.syringeType);
  SelectIndex(ControlAs<QComboBox>(1219), d.anaesthesiaMonitorPort);
  ControlAs<QCheckBox>(1093)->setChecked(d.anaesthesiaMonitorRtsCts);
  SelectIndex(ControlAs<QComboBox>(1035), d.eegPort);
  SelectIndex(ControlAs<QComboBox>(1224), d.eegType);
  ControlAs<QCheckBox>(1094)->setChecked(d.eegRtsCts);
  SelectIndex(ControlAs<QComboBox>(1039), d.analgesiaMonitorPort);
  ControlAs<QCheckBox>(1250)->setChecked(d.analgesiaMonitorRtsCts);
  SelectIndex(ControlAs<QComboBox>(1251), d.analgesiaMonitorParity);
  SelectIndex(ControlAs<QComboBox>(1252), d.analgesiaMonitorSpeedIndex);
  showing_ = false;
}

bool CConfigurationWindow::ReadNumber(int id, double minimum, double maximum, double& value) {
  auto* edit = ControlAs<QLineEdit>(id);
  const std::optional<double> read = field_number::Read(*edit);
  if (!read || *read < minimum || *read > maximum) {
    char text[96];
    std::snprintf(text, sizeof text, "Please enter a number between %g and %g.", minimum, maximum);
    platform::ShowWarning(ui_, text);
    edit->setFocus();
    return false;
  }
  value = *read;
  return true;
}

bool CConfigurationWindow::ReadValues() {
  if (showing_) {
    return true;
  }
  settings::DeviceConfiguration& d = c_.devices;
  c_.patientName = ControlAs<QLineEdit>(1011)->text().toStdString();
  c_.gender = ControlAs<QRadioButton>(1013)->isChecked() ? 1 : 0;
  double store = c_.storeIntervalSeconds;
  double pumpId = d.pumpId;
  double infusate = model_.infusateConcentration;
  if (!ReadNumber(1007, 0, 300, c_.heightCm) || !ReadNumber(1000, 0, 400, c_.weightKg) ||
      !ReadNumber(1008, 0, 150, c_.ageYears) || !ReadNumber(1027, -1e9, 1e9, store) ||
      !ReadNumber(1020, -1e9, 1e9, c_.initialConcentration) ||
      !ReadNumber(1213, -1e9, 1e9, c_.bisTargetPercent) || !ReadNumber(1021, 0, 5000, infusate) ||
      !ReadNumber(1167, -1e9, 1e9, pumpId)) {
    return false;
  }
  c_.storeIntervalSeconds = static_cast<std::int32_t>(store);
  d.pumpId = static_cast<std::int32_t>(pumpId);
  c_.operatorName = ControlAs<QLineEdit>(1014)->text().toStdString();
  for (std::size_t i = 0; i < kModeRadios.size(); ++i) {
    if (ControlAs<QRadioButton>(kModeRadios[i])->isChecked()) {
      c_.mode = static_cast<std::int32_t>(i) + 1;
    }
  }
  c_.bayes = ControlAs<QCheckBox>(1188)->isChecked();
  c_.infusionRateUnitIndex = ControlAs<QComboBox>(1036)->currentIndex();
  c_.bolusDoseUnitIndex = ControlAs<QComboBox>(1222)->currentIndex();
  c_.drugIndex = ControlAs<QComboBox>(1217)->currentIndex();
  c_.setIndex = ControlAs<QComboBox>(1017)->currentIndex();
  c_.heartFailure = ControlAs<QCheckBox>(1234)->isChecked();
  TakeInfusate(infusate);
  d.pumpType = ControlAs<QComboBox>(999)->currentIndex();
  d.pumpPort = ControlAs<QComboBox>(1033)->currentIndex();
  d.pumpParity = ControlAs<QComboBox>(1165)->currentIndex();
  d.pumpRtsCts = ControlAs<QCheckBox>(1092)->isChecked();
  d.alarisAsciiComms = ControlAs<QCheckBox>(1095)->isChecked();
  d.syringeType = ControlAs<QComboBox>(1253)->currentIndex();
  d.anaesthesiaMonitorPort = ControlAs<QComboBox>(1219)->currentIndex();
  d.anaesthesiaMonitorRtsCts = ControlAs<QCheckBox>(1093)->isChecked();
  d.eegPort = ControlAs<QComboBox>(1035)->currentIndex();
  d.eegType = ControlAs<QComboBox>(1224)->currentIndex();
  d.eegRtsCts = ControlAs<QCheckBox>(1094)->isChecked();
  d.analgesiaMonitorPort = ControlAs<QComboBox>(1039)->currentIndex();
  d.analgesiaMonitorRtsCts = ControlAs<QCheckBox>(1250)->isChecked();
  d.analgesiaMonitorParity = ControlAs<QComboBox>(1251)->currentIndex();
  d.analgesiaMonitorSpeedIndex = ControlAs<QComboBox>(1252)->currentIndex();
  return true;
}

// A typed value equal to the default of the drug and set (or 0) leaves the default in charge,
// so that a later change of set brings that set's syringe along.
void CConfigurationWindow::TakeInfusate(double typed) {
  const int set = std::max(0, ControlAs<QComboBox>(1017)->currentIndex());
  const double standard = drug_catalogue::DefaultSyringeConcentration(c_.drugIndex, set, model_);
  c_.infusateConcentration = typed == 0 || typed == standard ? 0 : typed;
  model_.infusateConcentration = typed > 0 ? typed : standard;
}

void CConfigurationWindow::UpdateDate() {
  ControlAs<QLabel>(1018)->setText(
      QString::fromStdString(view_text::DateAndTime(clock_.LocalNow())));
}

void CConfigurationWindow::ProposeFileName() {
  if (fileNameChosen_) {
    return;
  }
  if (!showing_) {
    c_.patientName = ControlAs<QLineEdit>(1011)->text().toStdString();
  }
  c_.fileName = configuration_checks::ProposeFileName(c_.patientName, clock_.LocalNow());
  ControlAs<QLineEdit>(1015)->setText(QString::fromStdString(c_.fileName));
}

void CConfigurationWindow::RecomputeSummary() {
  if (showing_) {
    return;
  }
  settings::SessionConfiguration& c = c_;
  double height = c.heightCm;
  double weight = c.weightKg;
  double age = c.ageYears;
  height = field_number::Read(*ControlAs<QLineEdit>(1007)).value_or(height);
  weight = field_number::Read(*ControlAs<QLineEdit>(1000)).value_or(weight);
  age = field_number::Read(*ControlAs<QLineEdit>(1008)).value_or(age);
  const int set = std::max(0, ControlAs<QComboBox>(1017)->currentIndex());
  if (const std::optional<double> infusate = field_number::Read(*ControlAs<QLineEdit>(1021))) {
    TakeInfusate(*infusate);
  }
  // Without syringe contents of the user's own the model takes the set's default.
  model_.SetPatient(c.patientName, static_cast<std::int16_t>(height),
                    ControlAs<QRadioButton>(1013)->isChecked() ? 1 : 0,
                    static_cast<std::int16_t>(age), static_cast<float>(weight),
                    ControlAs<QCheckBox>(1234)->isChecked() ? 1 : 0, c.drugIndex, set,
                    static_cast<std::int16_t>(c.timeIncrementSeconds),
                    static_cast<float>(c.infusateConcentration));
  ControlAs<QLineEdit>(1021)->setText(field_number::Text(model_.infusateConcentration));
  ControlAs<QLabel>(1050)->setText(QString::fromStdString(model_.DescribeKinetics()));
  for (int row = kKe0FirstRow; row <= kKe0LastRow; ++row) {
    tables_.startingValues[static_cast<std::size_t>(row)][HillParameters::kKe0] =
        static_cast<float>(model_.ke0_per_min);
  }
  UpdateSectionEnabling();
}

void CConfigurationWindow::ApplyDrug() {
  model_.drug = c_.drugIndex;
  std::vector<std::string> sets;
  drugHasHeartFailure_ = model_.FillSetList(sets, c_.drugIndex) != 0;
  std::vector<std::string> bolusUnits;
  std::vector<std::string> rateUnits;
  model_.FillBolusUnitList(bolusUnits, c_.drugIndex);
  model_.FillRateUnitList(rateUnits, c_.drugIndex);
  FillCombo(ControlAs<QComboBox>(1017), sets);
  FillCombo(ControlAs<QComboBox>(1222), bolusUnits);
  FillCombo(ControlAs<QComboBox>(1036), rateUnits);
  model_.infusateConcentration =
      c_.infusateConcentration > 0
          ? c_.infusateConcentration
          : drug_catalogue::DefaultSyringeConcentration(c_.drugIndex, c_.setIndex, model_);
  ShowValues();
  RecomputeSummary();
  ControlAs<QLabel>(1059)->setText(QString::fromLatin1(model_.amountUnit));
  ControlAs<QLabel>(1102)->setText(QStringLiteral("Initial concentration"));
  ControlAs<QLabel>(1058)->setText(QString::fromLatin1(model_.concentrationUnit));
  ShowValues();
}

void CConfigurationWindow::ApplyModeRule() {
  if (!ReadValues()) {
    return;
  }
  if (c_.mode == mode::kClosedLoop) {
    c_.mode = mode::kBolusInfusion;
    ShowValues();
  }
  ControlAs<QLabel>(1058)->setText(QString::fromLatin1(model_.concentrationUnit));
  UpdateSectionEnabling();
}

void CConfigurationWindow::ApplyPumpRule() {
  if (showing_) {
    return;
  }
  const int old = c_.devices.pumpType;
  if (!ReadValues()) {
    return;
  }
  settings::DeviceConfiguration& d = c_.devices;
  if (old == kFreseniusPump && d.pumpType != kFreseniusPump) {
    testPorts_[kFreseniusPort].reset();
  } else if (old != kFreseniusPump && d.pumpType == kFreseniusPump) {
    testPorts_[kPumpPort].reset();
  }
  if (d.pumpType == codes::kPumpSimulated) {
    d.pumpPort = codes::kPortOff;
  } else if (d.pumpPort == codes::kPortOff) {
    d.pumpPort = 2;
  }
  ShowValues();
  ApplyPumpPortChange();
  UpdateSectionEnabling();
}

void CConfigurationWindow::ApplyPumpPortChange() {
  if (showing_ || !ReadValues()) {
    return;
  }
  settings::DeviceConfiguration& d = c_.devices;
  OpenTestPort(d.pumpType == kFreseniusPump ? kFreseniusPort : kPumpPort, d.pumpPort);
  if (d.pumpPort == codes::kPortOff && d.pumpType != codes::kPumpSimulated) {
    d.pumpType = codes::kPumpSimulated;
  }
  if (d.pumpType != kHarvardPump) {
    d.syringeType = codes::kSyringeSetByPump;
  }
  ShowValues();
  UpdateSectionEnabling();
}

void CConfigurationWindow::UpdateSectionEnabling() {
  const bool operatorOn = ControlAs<QCheckBox>(1228)->isChecked();
  Control(1014)->setEnabled(operatorOn);
  Control(1027)->setEnabled(operatorOn);
  const bool modeOn = ControlAs<QCheckBox>(1042)->isChecked();
  for (const int id : {1161, 1162, 1163, 1036, 1222}) {
    Control(id)->setEnabled(modeOn);
  }
  Control(1020)->setEnabled(modeOn && !ControlAs<QRadioButton>(1163)->isChecked());
  Control(1169)->setEnabled(modeOn && ControlAs<QCheckBox>(1188)->isChecked() &&
                            ControlAs<QRadioButton>(1004)->isChecked());
  const bool drugOn = ControlAs<QCheckBox>(1231)->isChecked();
  const settings::DeviceConfiguration& d = c_.devices;
  const int type = ControlAs<QComboBox>(999)->currentIndex();
  Control(1217)->setEnabled(drugOn);
  Control(1017)->setEnabled(drugOn);
  Control(1247)->setEnabled(drugOn && c_.drugIndex == CPkModel::kExternalDrug);
  Control(1234)->setEnabled(drugOn && drugHasHeartFailure_);
  // The syringe contents are the drug's default unless the user names the syringe.
  Control(1021)->setEnabled(drugOn);
  Control(999)->setEnabled(drugOn && d.eegDeviceSwitch);
  for (const int id : {1033, 1165, 1092}) {
    Control(id)->setEnabled(drugOn && type != codes::kPumpSimulated);
  }
  Control(1167)->setEnabled(drugOn && (type == kFreseniusPump || type == kAlarisPump));
  Control(1095)->setEnabled(drugOn && type == kAlarisPump);
  Control(1253)->setEnabled(drugOn && type == kHarvardPump);
  Control(1044)->setEnabled(d.eegDeviceSwitch);
  const bool monitorsOn = ControlAs<QCheckBox>(1044)->isChecked() && d.eegDeviceSwitch;
  for (const int id : {1219, 1093, 1035, 1224, 1094, 1039, 1250, 1251, 1252}) {
    Control(id)->setEnabled(monitorsOn);
  }
}

void CConfigurationWindow::ChangeFile() {
  const QString chosen = QFileDialog::getSaveFileName(
      this, QString(), QString::fromStdString(c_.path + c_.fileName + ".plr"),
      QStringLiteral("Peloran Files (*.plr)"));
  if (chosen.isEmpty()) {
    return;
  }
  const QFileInfo info(chosen);
  c_.path = info.absolutePath().toStdString() + "/";
  c_.fileName = configuration_checks::CleanFileName(info.completeBaseName().toStdString());
  fileNameChosen_ = true;
  ControlAs<QLabel>(1023)->setText(QString::fromStdString(c_.path));
  ControlAs<QLineEdit>(1015)->setText(QString::fromStdString(c_.fileName));
}

void CConfigurationWindow::LoadKineticFile() {
  const QString chosen =
      QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(model_.kineticFileName),
                                   QStringLiteral("Kinetic files (*.kin);;All Files (*.*)"));
  if (chosen.isEmpty()) {
    return;
  }
  model_.SetKineticFileName(chosen.toStdString());
  c_.externalKineticFileName = chosen.toStdString();
  model_.ReadKineticFile(c_.drugIndex);
  ApplyDrug();
}

void CConfigurationWindow::EditBayesModel() {
  CClosedLoopModelsWindow models(tables_, c_.bisSampleTimeConstantSeconds,
                                 c_.nibpSampleTimeConstantSeconds, model_.concentrationUnit, this);
  models.exec();
}

void CConfigurationWindow::OpenTestPort(TestPort port, int portNumber) {
  testPorts_[port].reset();
  if (lines_ == nullptr || portNumber <= codes::kPortOff || portNumber > codes::kLastPort) {
    return;
  }
  testPorts_[port] = std::make_unique<CSerialPort>(lines_, &ui_, 0, kTestPortBaud, 0, 8, 0, 0);
  testPorts_[port]->OpenPortByNumber(portNumber, kTestPortBaud, 0, 8, 0, 0);
}

bool CConfigurationWindow::IsTestPortOpen(TestPort port) const {
  return testPorts_[port] && testPorts_[port]->IsOpen();
}

void CConfigurationWindow::CloseTestPorts() {
  for (auto& port : testPorts_) {
    port.reset();
  }
}

bool CConfigurationWindow::TryStart() {
  if (!ReadValues()) {
    return false;
  }
  std::string problem = configuration_checks::FirstProblem(c_);
  if (problem.empty()) {
    // The syringe contents and the steering, against the drug and set the model has now.
    RecomputeSummary();
    problem = settings::InfusateProblem(c_, model_);
  }
  if (problem.empty()) {
    problem = settings::EffectSiteSteeringProblem(c_, model_);
  }
  if (!problem.empty()) {
    platform::ShowWarning(ui_, problem);
    return false;
  }
  const std::string path = c_.path + c_.fileName + ".plr";
  if (QFileInfo::exists(QString::fromStdString(path)) &&
      ui_.ShowMessage(configuration_checks::OverwriteQuestion(path),
                      platform::MessageIcon::kQuestion,
                      platform::MessageButtons::kYesNo) != platform::MessageAnswer::kYes) {
    return false;
  }
  {
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    if (!probe) {
      platform::ShowWarning(ui_, configuration_checks::AccessProblem(path));
      return false;
    }
  }
  dateTimer_.stop();
  CloseTestPorts();
  accept();
  return true;
}

void CConfigurationWindow::done(int result) {
  dateTimer_.stop();
  CloseTestPorts();
  QDialog::done(result);
}
