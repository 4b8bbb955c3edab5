// The PK report: what the model wrote at the session start, and how a replay reads the patient,
// the units and the fitted Hill curves back from it.

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pk/closed_loop_variables.h"
#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "platform/text_format.h"
#include "platform/version.h"

namespace {

constexpr std::string_view kReportExtension = ".pk";
constexpr std::string_view kFirstLine = "PELORAN application PK file\n";
// Lines longer than this count as damaged when the report is read back.
constexpr std::size_t kReadLineSize = 801;
// Written after the pump line when the user went on with a patient outside the population the
// set was fitted on; the refusal he passed follows, cut to stay within a readable line.
constexpr std::string_view kOutsidePopulationLine =
    "Outside the studied population, passed by the user: ";
constexpr std::size_t kLongestPassedRefusal = 600;

using text_format::Format;

// A text field of the model, up to its terminating zero (or its full size if there is none).
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// A name typed by the user or read from a kinetic file must not split its report line: a line
// break inside it would end the line early and shift every line after it.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return line;
}

std::string_view PumpTypeText(int pumpType) {
  static constexpr std::array<std::string_view, 5> kTexts = {
      "Simulation", "Graseby3400", "FreseniusDPS", "Harvard 22", "TIVA Px000"};
  return pumpType >= 0 && pumpType < static_cast<int>(kTexts.size())
             ? kTexts[static_cast<std::size_t>(pumpType)]
             : "unknown";
}

std::string_view SyringeTypeText(int syringeType) {
  static constexpr std::array<std::string_view, 4> kTexts = {"Set by pump", "B-D 10 cc",
                                                             "B-D 20 cc", "B-D 60 cc"};
  return syringeType >= 0 && syringeType < static_cast<int>(kTexts.size())
             ? kTexts[static_cast<std::size_t>(syringeType)]
             : "unknown";
}

// Reads lines forward until one contains `needle`; every line read on the way is handed to
// `passed`. False at the end of the file.
template <typename OnPassed>
bool ReadUntilContaining(CDataFile& file, std::string_view needle,
                         std::array<char, kReadLineSize>& line, OnPassed passed) {
  while (file.ReadLine(line.data(), line.size()) == CDataFile::kOk) {
    const std::string_view text(line.data());
    if (text.find(needle) != std::string_view::npos) {
      return true;
    }
    passed(text);
  }
  return false;
}

bool ReadUntilContaining(CDataFile& file, std::string_view needle,
                         std::array<char, kReadLineSize>& line) {
  return ReadUntilContaining(file, needle, line, [](std::string_view) {});
}

// The position in `line` where `needle` starts, for scanning the line from there.
const char* From(const std::array<char, kReadLineSize>& line, std::string_view needle) {
  const std::string_view text(line.data());
  return line.data() + text.find(needle);
}

// Scans the number of a line already found; a value that is not a finite number is damage.
template <typename Number>
bool ScanNumber(const char* text, const char* format, Number& value, int& result) {
  Number scanned = 0;
  if (std::sscanf(text, format, &scanned) != 1 || !std::isfinite(scanned)) {
    result = CPkModel::kReportDamaged;
    return false;
  }
  value = scanned;
  return true;
}

// Reads forward to the line containing `needle` and scans its number with `format` ("%f" for
// a float, "%lf" for a double field).
template <typename Number>
bool ReadNumber(CDataFile& file, std::string_view needle, const char* format,
                std::array<char, kReadLineSize>& line, Number& value, int& result) {
  if (!ReadUntilContaining(file, needle, line)) {
    result = CPkModel::kReportCutShort;
    return false;
  }
  return ScanNumber(From(line, needle), format, value, result);
}

struct HillReportLabel {
  int row;
  const char* label;  // label followed by " used:", as the estimator writes it
  const char* format;
};

// The order in which the replay restores the fitted curves.
constexpr std::array<HillReportLabel, 5> kHillLabels = {{
    {closed_loop::kNibp, "NIBP, used:", "NIBP, used: c0 %f, y %f, enul %f, emax %f, keo %f/sec"},
    {closed_loop::kSef, "SEF , used:", "SEF , used: c0 %f, y %f, enul %f, emax %f, keo %f/sec"},
    {closed_loop::kMef, "MEF , used:", "MEF , used: c0 %f, y %f, enul %f, emax %f, keo %f/sec"},
    {closed_loop::kEmg, "EMG , used:", "EMG , used: c0 %f, y %f, enul %f, emax %f, keo %f/sec"},
    {closed_loop::kBis, "BIS , used:", "BIS , used: c0 %f, y %f, enul %f, emax %f, keo %f/sec"},
}};

// The values a row holds when the report has no fitted curve for it.
HillParameters PlaceholderHillRow() {
  HillParameters row;
  row[HillParameters::kC0] = 0.1f;
  row[HillParameters::kGamma] = 0.1f;
  row[HillParameters::kEmax] = 0.0f;
  row[HillParameters::kKe0] = 0.1f;
  row[HillParameters::kE0] = 0.0f;
  return row;
}

bool ScanHillRow(const char* text, const char* format, HillParameters& row) {
  float c0 = 0, gamma = 0, e0 = 0, emax = 0, ke0 = 0;
  if (std::sscanf(text, format, &c0, &gamma, &e0, &emax, &ke0) != 5) {
    return false;
  }
  for (float value : {c0, gamma, e0, emax, ke0}) {
    if (!std::isfinite(value)) {
      return false;
    }
  }
  row[HillParameters::kC0] = c0;
  row[HillParameters::kGamma] = gamma;
  row[HillParameters::kEmax] = emax;
  row[HillParameters::kKe0] = ke0;
  row[HillParameters::kE0] = e0;
  return true;
}

void ReadHillRows(CDataFile& file, ClosedLoopTables& tables) {
  std::array<char, kReadLineSize> line{};
  for (const HillReportLabel& variable : kHillLabels) {
    HillParameters& row = tables.active[static_cast<std::size_t>(variable.row)];
    const std::int32_t bit = closed_loop::MaskBit(variable.row);
    row = PlaceholderHillRow();
    tables.variableMask &= ~bit;
    file.Rewind();
    if (ReadUntilContaining(file, variable.label, line) &&
        ScanHillRow(From(line, variable.label), variable.format, row)) {
      tables.variableMask |= bit;
    }
  }
}

// The widths of the "%Ns" scans below.
static_assert(sizeof(CPkModel::subject) == 50 && sizeof(CPkModel::drugName) == 50 &&
              sizeof(CPkModel::setLabel) == 50);
static_assert(sizeof(CPkModel::amountUnit) == 30 && sizeof(CPkModel::concentrationUnit) == 30);

// Copies a scanned word into one of the model's text fields, always zero-terminated.
template <std::size_t N>
void CopyField(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

bool ReadSubject(CPkModel& model, std::array<char, kReadLineSize>& line) {
  if (!ReadUntilContaining(model, "Subject:   ", line)) {
    return false;
  }
  // The subject is one word: a name with a blank comes back up to the blank.
  char word[sizeof model.subject] = "";
  if (std::sscanf(From(line, "Subject:   "), "Subject:   %49s", word) != 1) {
    word[0] = '\0';
  }
  CopyField(model.subject, word);
  return true;
}

int ReadCovariates(CPkModel& model, std::array<char, kReadLineSize>& line) {
  int result = CPkModel::kOk;
  if (!ReadNumber(model, "Weight: ", "Weight: %f", line, model.weight, result) ||
      !ReadNumber(model, "Height:    ", "Height:    %f", line, model.height, result) ||
      !ReadNumber(model, "Age:       ", "Age:       %f", line, model.age, result)) {
    return result;
  }
  if (!ReadUntilContaining(model, "Gender:    ", line)) {
    return CPkModel::kReportCutShort;
  }
  model.female =
      std::string_view(line.data()).find("Gender:    female\n") != std::string_view::npos;
  const bool found =
      ReadUntilContaining(model, "BSA:       ", line, [&model](std::string_view passed) {
        if (passed.find("Heart: ") != std::string_view::npos) {
          model.heartFailure = passed.find("Heart: failure \n") != std::string_view::npos ? 1 : 0;
        }
      });
  if (!found) {
    return CPkModel::kReportCutShort;
  }
  if (!ScanNumber(From(line, "BSA:       "), "BSA:       %lf", model.BSA, result)) {
    return result;
  }
  if (!ReadNumber(model, "LBM        ", "LBM        %lf", line, model.LBM, result)) {
    return result;
  }
  return CPkModel::kOk;
}

// A decimal index as "%d" reads it, up to `rest`. Refused outside 32 bits, where a scan of the
// number has no defined result and wraps it round to some other drug or set on this platform.
bool ScanIndex(const char* text, std::int32_t& index, const char*& rest) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  index = static_cast<std::int32_t>(parsed);
  rest = end;
  return true;
}

// "Drug:      %i, %s" and "PK set:    %i, %s": the index is -1 when it cannot be read, and the
// name is then left empty.
bool ReadIndexedName(CPkModel& model, std::string_view needle,
                     std::array<char, kReadLineSize>& line, std::int32_t& index, char (&name)[50]) {
  if (!ReadUntilContaining(model, needle, line)) {
    return false;
  }
  std::int32_t scannedIndex = -1;
  const char* rest = nullptr;
  char word[50] = "";
  if (!ScanIndex(From(line, needle) + needle.size(), scannedIndex, rest)) {
    scannedIndex = -1;
  } else if (std::sscanf(rest, ", %49s", word) != 1) {
    word[0] = '\0';
  }
  index = scannedIndex;
  CopyField(name, word);
  return true;
}

int ReadReportPatient(CPkModel& model) {
  std::array<char, kReadLineSize> line{};
  if (model.ReadLine(line.data(), line.size()) != CPkModel::kOk ||
      std::string_view(line.data()) != kFirstLine) {
    return CPkModel::kNotPkReport;
  }
  if (!ReadSubject(model, line)) {
    return CPkModel::kReportCutShort;
  }
  const int covariates = ReadCovariates(model, line);
  if (covariates != CPkModel::kOk) {
    return covariates;
  }
  if (!ReadIndexedName(model, "Drug:      ", line, model.drug, model.drugName) ||
      !ReadIndexedName(model, "PK set:    ", line, model.pkSet, model.setLabel)) {
    return CPkModel::kReportCutShort;
  }
  return CPkModel::kOk;
}

// The syringe contents the session ran with, from the line before the units. A report without
// it (or with no positive number there) gets the default of a catalogue drug, which is what
// the session ran with before the contents could be chosen, and 0 for the external drug.
void ScanInfusate(CPkModel& model, std::string_view passed) {
  constexpr std::string_view kInfusate = "Infusate   ";
  if (!passed.starts_with(kInfusate)) {
    return;
  }
  double infusate = 0;
  const std::string text(passed.substr(kInfusate.size()));
  if (std::sscanf(text.c_str(), "%lf", &infusate) == 1 && std::isfinite(infusate) && infusate > 0) {
    model.infusateConcentration = infusate;
  }
}

// The unit lines are optional: a report without them leaves the model's units as they were.
void ReadReportUnits(CPkModel& model) {
  std::array<char, kReadLineSize> line{};
  char unit[sizeof model.amountUnit] = "";
  model.infusateConcentration = 0;
  const bool found =
      ReadUntilContaining(model, "Infusate units: ", line,
                          [&model](std::string_view passed) { ScanInfusate(model, passed); });
  if (model.infusateConcentration == 0 && model.drug >= 0 &&
      model.drug < drug_catalogue::kExternal) {
    model.infusateConcentration =
        drug_catalogue::DefaultSyringeConcentration(model.drug, model.pkSet, model);
  }
  if (!found) {
    return;
  }
  if (std::sscanf(From(line, "Infusate units: "), "Infusate units: %29s", unit) == 1) {
    CopyField(model.amountUnit, unit);
  }
  if (!ReadUntilContaining(model, "Target concentration units: ", line)) {
    return;
  }
  if (std::sscanf(From(line, "Target concentration units: "), "Target concentration units: %29s",
                  unit) == 1) {
    CopyField(model.concentrationUnit, unit);
  }
}

void ReadBayesSwitch(CDataFile& file, ClosedLoopTables& tables) {
  std::array<char, kReadLineSize> line{};
  file.Rewind();
  tables.bayesSwitch = ReadUntilContaining(file, "BAYES___", line) ? 1 : 0;
}

void WritePatientLines(CPkModel& m, std::string_view operatorName) {
  m.WriteLine(kFirstLine);
  m.WriteLine(Format("Revision:  %s\n", std::string(kVersionText).c_str()));
  m.WriteLine(Format("Subject:   %s\n", OneLine(FieldText(m.subject)).c_str()));
  m.WriteLine(Format("Weight: %f\n", m.weight));
  m.WriteLine(Format("Height:    %f\n", m.height));
  m.WriteLine(Format("Age:       %f\n", m.age));
  m.WriteLine(m.female != 0 ? "Gender:    female\n" : "Gender:    male\n");
  m.WriteLine(m.heartFailure != 0 ? "Heart: failure \n" : "Heart: no failure\n");
  m.WriteLine(Format("BSA:       %f\n", m.BSA));
  m.WriteLine(Format("LBM        %f\n", m.LBM));
  m.WriteLine(Format("User:      %s\n", OneLine(operatorName).c_str()));
  m.WriteLine(Format("Drug:      %i, %s\n", m.drug, OneLine(FieldText(m.drugName)).c_str()));
  m.WriteLine(Format("PK set:    %i, %s\n", m.pkSet, OneLine(FieldText(m.setLabel)).c_str()));
  const std::string amount = OneLine(FieldText(m.amountUnit));
  m.WriteLine(Format("Infusate   %f %s/ml\n", m.infusateConcentration, amount.c_str()));
  m.WriteLine(Format("Infusate units: %s\n", amount.c_str()));
  m.WriteLine(
      Format("Target concentration units: %s\n", OneLine(FieldText(m.concentrationUnit)).c_str()));
}

// Volumes, clearances and the per-minute rate constants; a missing peripheral compartment
// (k21 or k31 not above 0) has no volume or clearance line.
void WriteCompartmentLines(CPkModel& m) {
  m.WriteLine(Format("Vc  = %f liters\n", m.Vc));
  m.WriteLine(Format("k10 = %f / minute\n", m.k10_per_s * 60));
  m.WriteLine(Format("k12 = %f / minute\n", m.k12_per_s * 60));
  m.WriteLine(Format("k13 = %f / minute\n", m.k13_per_s * 60));
  m.WriteLine(Format("k21 = %f / minute\n", m.k21_per_s * 60));
  m.WriteLine(Format("k31 = %f / minute\n", m.k31_per_s * 60));
  if (m.k21_per_s > 0) {
    m.WriteLine(Format("V2 = %f liters\n", m.Vc * m.k12_per_s / m.k21_per_s));
  }
  if (m.k31_per_s > 0) {
    m.WriteLine(Format("V3 = %f liters\n", m.Vc * m.k13_per_s / m.k31_per_s));
  }
  m.WriteLine(Format("Cl1 = %f liters / minute\n", m.Vc * m.k10_per_s * 60));
  if (m.k21_per_s > 0) {
    m.WriteLine(Format("Cl2 = %f liters / minute\n", m.Vc * m.k12_per_s * 60));
  }
  if (m.k31_per_s > 0) {
    m.WriteLine(Format("Cl3 = %f liters / minute\n", m.Vc * m.k13_per_s * 60));
  }
  if (m.hasEffectSite != 0) {
    m.WriteLine(Format("ke0 = %f / minute\n", m.ke0_per_s * 60));
  }
}

void WriteHalfLifeLines(CPkModel& m) {
  m.WriteLine(Format("t 1/2 alpha = %f min\n", 0.693 / m.mLambda[1] / 60));
  if (m.k21_per_s > 0) {
    m.WriteLine(Format("t 1/2 beta  = %f min\n", 0.693 / m.mLambda[2] / 60));
  }
  if (m.k31_per_s > 0) {
    m.WriteLine(Format("t 1/2 gamma = %f min\n", 0.693 / m.mLambda[3] / 60));
  }
  if (m.ke0_per_s > 0) {
    m.WriteLine(Format("t 1/2 ke0   = %f min\n", 0.693 / m.ke0_per_s / 60));
  }
  for (int i = 1; i <= 4; ++i) {
    m.WriteLine(Format("mLambda[%d] = %f\n", i, m.mLambda[static_cast<std::size_t>(i)] * 60));
  }
}

// Coefficients 1..count of a unit-infusion response: in bolus form (each multiplied by the
// exponent of its term) or as the infusion form per minute.
void WriteBolusCoefficients(CPkModel& m, const char* name, const std::array<double, 5>& coef,
                            int count) {
  for (int i = 1; i <= count; ++i) {
    const auto n = static_cast<std::size_t>(i);
    m.WriteLine(Format("%s[%d] = %f\n", name, i, coef[n] * m.mLambda[n]));
  }
}

void WriteInfusionCoefficients(CPkModel& m, const char* name, const std::array<double, 5>& coef,
                               int count) {
  for (int i = 1; i <= count; ++i) {
    m.WriteLine(Format("%s[%d] = %f\n", name, i, coef[static_cast<std::size_t>(i)] / 60));
  }
}

}  // namespace

void CPkModel::WriteReportHeader(std::string_view basePath, std::string_view operatorName) {
  // Without a base path there is no session folder, so no report is written.
  if (basePath.empty()) {
    Close();
    return;
  }
  // A report that cannot be opened leaves the model without a file: every line below is then
  // a no-op, and the caller learns it from IsOpen().
  Open(std::string(basePath) + std::string(kReportExtension), false,
       files::OverwritePolicy::Overwrite(), false, true);
  WritePatientLines(*this, operatorName);
  WriteCompartmentLines(*this);
  WriteHalfLifeLines(*this);
  WriteLine("Bolus Coefficients\n");
  WriteBolusCoefficients(*this, "p_coef", p_coef, 3);
  WriteBolusCoefficients(*this, "e_coef", e_coef, 4);
  WriteLine("Infusion Coefficients\n");
  WriteInfusionCoefficients(*this, "p_coef", p_coef, 3);
  WriteInfusionCoefficients(*this, "e_coef", e_coef, 4);
}

void CPkModel::WriteReportPeakPart() {
  WriteLine(Format("New ke0 calculated to give peak effect at %f minutes\n", timeToPeak_s / 60));
  WriteLine(Format("ke0 (mLambda[4]) = %f /minute\n", mLambda[4] * 60));
  WriteLine(Format("t 1/2 ke0   = %f min\n", 0.693 / ke0_per_s / 60));
  WriteLine("New Bolus Coefficients\n");
  WriteBolusCoefficients(*this, "e_coef", e_coef, 4);
  WriteLine("New Infusion Coefficients\n");
  WriteInfusionCoefficients(*this, "e_coef", e_coef, 4);
  WriteLine(Format("peak time = %4i seconds\n", peakTime));
  WriteLine("PUMP information \n");
  WriteLine("-----------------\n");
  const int pumpType = document != nullptr ? document->GetPumpType() : 0;
  const int syringeType = document != nullptr ? document->GetSyringeType() : 0;
  WriteLine(Format("Pump type: %s, Syringe type: %s \n",
                   std::string(PumpTypeText(pumpType)).c_str(),
                   std::string(SyringeTypeText(syringeType)).c_str()));
  if (!acceptedOutsidePopulation.empty()) {
    const std::string_view refusal =
        std::string_view(acceptedOutsidePopulation).substr(0, kLongestPassedRefusal);
    WriteLine(std::string(kOutsidePopulationLine) + OneLine(refusal) + "\n");
  }
}

void CPkModel::WriteStartTime(int hour, int minute, int second, int day, int month, int year) {
  WriteLine(
      Format("Starting Time: %2d:%2d:%2d  %2d/%2d/%4d \n", hour, minute, second, day, month, year));
}

int CPkModel::ReadReport(std::string_view basePath, ClosedLoopTables& tables) {
  // Without a base path there is no report to name ("".pk would be a file of the working
  // folder that belongs to no recording).
  if (basePath.empty()) {
    return kCannotOpen;
  }
  const int opened = Open(std::string(basePath) + std::string(kReportExtension), true,
                          files::OverwritePolicy::Overwrite(), false, true);
  if (opened != kOk) {
    return opened;
  }
  if (!IsOpen()) {
    return kCannotOpen;
  }
  const int result = ReadReportPatient(*this);
  if (result == kOk) {
    ReadReportUnits(*this);
    ReadHillRows(*this, tables);
    ReadBayesSwitch(*this, tables);
  }
  Close();
  return result;
}
