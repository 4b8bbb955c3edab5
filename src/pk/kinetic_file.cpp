// The external kinetic file: seventeen lines giving the external drug's name, set label,
// units, limits and three-compartment constants.
//
//   1 drug name (one word; line with its line end shorter than 15 characters)
//   2 set label (one word; line with its line end shorter than 50 characters)
//   3 free text
//   4 unit type: 1 = mg and ug/ml, anything else = ug and ng/ml
//   5 effect-site flag: 1 = line 17 holds ke0, else ke0 is 10 per minute
//   6 weight-proportional flag: 1 = Vc of line 11 is per kg
//   7 default syringe concentration   8 maximum concentration   9 initial target
//  10 maximum rate (amount/kg/min)   11 Vc   12..16 k10, k12, k13, k21, k31 (1/min)
//  17 ke0 (1/min); the line must be there even when line 5 does not ask for it
//
// Every line may end in LF or CR LF; the 17th may also end with the file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pk/model_messages.h"
#include "pk/pk_model.h"

namespace {

constexpr int kLineCount = 17;
// The longest line the reader takes, line end included.
constexpr std::size_t kMaxLineLength = 799;
constexpr std::size_t kNameLineLimit = 15;   // line 1 must be shorter
constexpr std::size_t kLabelLineLimit = 50;  // line 2 must be shorter
constexpr float kKe0WithoutEffectSite = 10;  // 1/min: effect site follows plasma at once

constexpr std::string_view kInvalidFileMessage =
    " , external kinetics file cannot be opened for reading or some lines are invalid.";

// The first blank-delimited word of a line, as "%s" reads it; empty for a blank line.
std::string FirstWord(const std::string& line) {
  const char* blanks = " \t\r\n\v\f";
  const std::size_t start = line.find_first_not_of(blanks);
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t end = line.find_first_of(blanks, start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// An integer as "%d" reads it: leading blanks, a sign, decimal digits; the rest of the line
// is ignored. A number outside the 32-bit range is refused.
bool ReadInteger(const std::string& line, std::int32_t& value) {
  const char* start = line.c_str();
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(start, &end, 10);
  if (end == start || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  value = static_cast<std::int32_t>(parsed);
  return true;
}

// A number as "%f" reads it; infinities and not-a-number are refused, as no value of the file
// can be one.
bool ReadNumber(const std::string& line, float& value) {
  const char* start = line.c_str();
  char* end = nullptr;
  const float parsed = std::strtof(start, &end);
  if (end == start || !std::isfinite(parsed)) {
    return false;
  }
  value = parsed;
  return true;
}

template <std::size_t N>
void CopyText(char (&buffer)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// The seventeen lines of the file, or false when it cannot be opened, ends early or holds a
// line longer than the reader takes.
bool ReadLines(const std::string& path, std::string (&lines)[kLineCount]) {
  if (path.empty()) {
    return false;
  }
  CDataFile file(nullptr);
  if (file.Open(path, true, files::OverwritePolicy::Overwrite(), false, false) != CDataFile::kOk ||
      !file.IsOpen()) {
    return false;
  }
  // One character more than allowed shows an over-long line without reading all of it.
  char buffer[kMaxLineLength + 2];
  for (std::string& line : lines) {
    if (file.ReadLine(buffer, sizeof buffer) != CDataFile::kOk) {
      return false;
    }
    line = buffer;
    if (line.size() > kMaxLineLength) {
      return false;
    }
  }
  return true;
}

// A one-word text line (name or label) that, with its line end, stays below `limit`.
bool ReadWordLine(const std::string& line, std::size_t limit, std::string& word) {
  if (line.size() >= limit) {
    return false;
  }
  word = FirstWord(line);
  return !word.empty();
}

bool ReadUnitType(const std::string& line, ExternalKineticSet& set) {
  std::int32_t code = 0;
  if (!ReadInteger(line, code)) {
    return false;
  }
  // The file counts the other way round from the catalogue: 1 means mg.
  set.unitType = code == 1 ? 0 : 1;
  CopyText(set.amountUnit, set.unitType == 0 ? "mg" : "ug");
  CopyText(set.concentrationUnit, set.unitType == 0 ? "ug" : "ng");
  return true;
}

bool ReadNumbers(const std::string (&lines)[kLineCount], ExternalKineticSet& set) {
  float* const targets[] = {&set.defaultSyringeConcentration,
                            &set.maxConcentration,
                            &set.initialTarget,
                            &set.maxRate,
                            &set.Vc,
                            &set.k10,
                            &set.k12,
                            &set.k13,
                            &set.k21,
                            &set.k31};
  int lineIndex = 6;  // line 7
  for (float* target : targets) {
    if (!ReadNumber(lines[lineIndex++], *target)) {
      return false;
    }
  }
  if (set.hasEffectSite == 1) {
    return ReadNumber(lines[16], set.ke0);
  }
  set.ke0 = kKe0WithoutEffectSite;
  return true;
}

bool ParseLines(const std::string (&lines)[kLineCount], ExternalKineticSet& set,
                std::string& drugName) {
  std::string label;
  if (!ReadWordLine(lines[0], kNameLineLimit, drugName) ||
      !ReadWordLine(lines[1], kLabelLineLimit, label)) {
    return false;
  }
  CopyText(set.label, label);
  return ReadUnitType(lines[3], set) && ReadInteger(lines[4], set.hasEffectSite) &&
         ReadInteger(lines[5], set.weightProportional) && ReadNumbers(lines, set);
}

}  // namespace

int CPkModel::ReadKineticFile(std::int32_t drugIndex) {
  if (drugIndex != kExternalDrug) {
    return kKineticFileRead;
  }
  std::string lines[kLineCount];
  ExternalKineticSet set;
  std::string name;
  if (ReadLines(kineticFileName, lines) && ParseLines(lines, set, name)) {
    externalSet = set;
    CopyText(externalDrugRow, name);
    return kKineticFileRead;
  }
  pk_messages::ShowModelWarning(*this, kineticFileName + std::string(kInvalidFileMessage));
  // The safe defaults; the dialog then offers "Invalid file" as the only set of the drug.
  externalSet = ExternalKineticSet{};
  CopyText(externalSet.label, "Invalid file");
  CopyText(externalDrugRow, "External");
  return kKineticFileInvalid;
}
