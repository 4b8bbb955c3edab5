#include "ui/closed_loop_models_window.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "ui/field_number.h"

namespace {

// Field ids by group, row and column (E0, Emax, Gamma, C0, Ke0): the table columns 5, 3, 2, 1, 4.
constexpr std::array<int, 5> kColumns = {HillParameters::kE0, HillParameters::kEmax,
                                         HillParameters::kGamma, HillParameters::kC0,
                                         HillParameters::kKe0};
constexpr std::array<int, 5> kBisStart = {996, 1026, 1029, 1216, 1034};
constexpr std::array<int, 5> kBisVariance = {994, 1028, 1030, 1032, 1218};
constexpr std::array<int, 5> kNibpStart = {1221, 1037, 1040, 1230, 1233};
constexpr std::array<int, 5> kNibpVariance = {1223, 1226, 1229, 1043, 1045};
constexpr int kBisSampleVariance = 1220;
constexpr int kNibpSampleVariance = 1047;
constexpr int kBisTimeout = 1049;
constexpr int kNibpTimeout = 1235;

}  // namespace

int CClosedLoopModelsWindow::TimeoutFromTimeConstant(double timeConstant_s) {
  return static_cast<int>(std::ceil(timeConstant_s * std::numbers::ln10 - 0.5));
}

double CClosedLoopModelsWindow::TimeConstantFromTimeout(double timeout_s) {
  return timeout_s / std::numbers::ln10;
}

CClosedLoopModelsWindow::CClosedLoopModelsWindow(ClosedLoopTables& tables,
                                                 double& bisTimeConstant_s,
                                                 double& nibpTimeConstant_s,
                                                 const std::string& concentrationUnit,
                                                 QWidget* parent)
    : QDialog(parent),
      tables_(tables),
      bisTimeConstant_s_(bisTimeConstant_s),
      nibpTimeConstant_s_(nibpTimeConstant_s) {
  setWindowTitle(QStringLiteral("Closed-loop models dialog"));
  auto* layout = new QVBoxLayout(this);
  AddGroup("Bis parameters", true, concentrationUnit);
  AddGroup("NIBP parameters", false, concentrationUnit);
  layout->addWidget(new QLabel(QStringLiteral(
      "Sample timeout: seconds until a sample has 1/10 of its relevance (exp decay)")));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void CClosedLoopModelsWindow::AddGroup(const char* title, bool bis, const std::string& unit) {
  auto* grid = new QGridLayout;
  const QString c0 = QStringLiteral("C0 (") + QString::fromStdString(unit) + QStringLiteral("/ml)");
  const QStringList headings = bis ? QStringList{QStringLiteral("Parameter"),
                                                 QStringLiteral("E0 (%)"),
                                                 QStringLiteral("Emax(%)"),
                                                 QStringLiteral("Gamma"),
                                                 c0,
                                                 QStringLiteral("Ke0 (1/min)")}
                                   : QStringList{QStringLiteral("Parameter"),
                                                 QStringLiteral("E0 (mmHg)"),
                                                 QStringLiteral("Em(mmHg)"),
                                                 QStringLiteral("Gamma"),
                                                 c0,
                                                 QStringLiteral("Ke0 (1/min)")};
  for (int i = 0; i < headings.size(); ++i) {
    grid->addWidget(new QLabel(headings[i]), 0, i);
  }
  const std::size_t row = bis ? kBisRow : kNibpRow;
  const auto& start = bis ? kBisStart : kNibpStart;
  const auto& variance = bis ? kBisVariance : kNibpVariance;
  const auto addField = [this, grid](int id, int r, int c, double value, bool editable) {
    auto* field = new QLineEdit(field_number::Text(value));
    field->setObjectName(QString::number(id));
    field->setReadOnly(!editable);
    fields_[id] = field;
    grid->addWidget(field, r, c);
  };
  grid->addWidget(new QLabel(QStringLiteral("Starting value")), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Omega^2")), 2, 0);
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    const bool editable = kColumns[i] != HillParameters::kKe0;
    addField(start[i], 1, static_cast<int>(i) + 1, tables_.startingValues[row][kColumns[i]],
             editable);
    addField(variance[i], 2, static_cast<int>(i) + 1, tables_.variances[row][kColumns[i]],
             editable);
  }
  grid->addWidget(new QLabel(QStringLiteral("Omega^2 on samples")), 3, 0);
  addField(bis ? kBisSampleVariance : kNibpSampleVariance, 3, 1, tables_.sampleVariance[row], true);
  grid->addWidget(new QLabel(QStringLiteral("Sample timeout")), 3, 2);
  addField(bis ? kBisTimeout : kNibpTimeout, 3, 3,
           TimeoutFromTimeConstant(bis ? bisTimeConstant_s_ : nibpTimeConstant_s_), true);
  auto* group = new QGroupBox(QString::fromLatin1(title));
  group->setLayout(grid);
  static_cast<QVBoxLayout*>(layout())->addWidget(group);
}

QLineEdit* CClosedLoopModelsWindow::Field(int id) const {
  const auto found = fields_.find(id);
  return found == fields_.end() ? nullptr : found->second;
}

void CClosedLoopModelsWindow::accept() {
  // A field that holds no finite number leaves its value as it was.
  const auto read = [this](int id, double& value) {
    const std::optional<double> number = field_number::Read(*fields_.at(id));
    value = number.value_or(value);
    return number.has_value();
  };
  double bisTimeout = 0;
  double nibpTimeout = 0;
  if (!read(kBisTimeout, bisTimeout) || !read(kNibpTimeout, nibpTimeout) || bisTimeout < 0 ||
      bisTimeout > kMaxTimeoutSeconds || nibpTimeout < 0 || nibpTimeout > kMaxTimeoutSeconds) {
    fields_.at(kBisTimeout)->setFocus();
    return;
  }
  for (const bool bis : {true, false}) {
    const std::size_t row = bis ? kBisRow : kNibpRow;
    const auto& start = bis ? kBisStart : kNibpStart;
    const auto& variance = bis ? kBisVariance : kNibpVariance;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
      double value = tables_.startingValues[row][kColumns[i]];
      read(start[i], value);
      tables_.startingValues[row][kColumns[i]] = static_cast<float>(value);
      value = tables_.variances[row][kColumns[i]];
      read(variance[i], value);
      tables_.variances[row][kColumns[i]] = static_cast<float>(value);
    }
    double sample = tables_.sampleVariance[row];
    read(bis ? kBisSampleVariance : kNibpSampleVariance, sample);
    tables_.sampleVariance[row] = static_cast<float>(sample);
  }
  bisTimeConstant_s_ = TimeConstantFromTimeout(bisTimeout);
  nibpTimeConstant_s_ = TimeConstantFromTimeout(nibpTimeout);
  QDialog::accept();
}
