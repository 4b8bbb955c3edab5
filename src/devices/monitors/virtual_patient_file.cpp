#include "devices/monitors/virtual_patient_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "devices/monitors/virtual_patient_library.h"
#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"

namespace virtual_patient_file {
namespace {

// What a message shows of a line at most.
constexpr std::size_t kQuotedLength = 60;

// Each key turns its value into a field of the patient, or says what is wrong with it.
using Apply = std::function<std::string(std::string_view value, VirtualPatient& patient)>;

// Keeps the line's number and text along with the value, because values are applied only after all
// lines are collected and a message must still point to its line.
struct Entry {
  int line = 0;
  std::string text;   // the whole line, for messages
  std::string value;  // after "=", trimmed
};

// The keys in the order of their lines.
using Entries = std::vector<std::pair<std::string, Entry>>;
using KeyTable = std::vector<std::pair<std::string_view, Apply>>;

// Returns a view into the caller's text, which must outlive it. It also drops the '\r' of Windows
// line ends, which reach the parser because Read opens the file in binary mode.
std::string_view Trim(std::string_view text) {
  const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 may have as plain char.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

// A piece of the file fit for a message: control bytes shown as '?', long texts cut.
std::string Quoted(std::string_view text) {
  std::string quoted(text.substr(0, kQuotedLength));
  for (char& c : quoted) {
    if (std::isprint(static_cast<unsigned char>(c)) == 0) {
      c = '?';
    }
  }
  if (text.size() > kQuotedLength) {
    quoted += "...";
  }
  return quoted;
}

std::string Where(const Entry& entry) {
  const std::string quoted = Quoted(entry.text);
  return "line " + std::to_string(entry.line) + " (\"" + quoted + "\")";
}

// Accepts a value only when the whole text is a finite number: "5kg" stops before the end, and
// "inf" and "nan", which from_chars reads, fail isfinite. `value` may be changed even on failure
// ("5kg" leaves 5), so callers read into a local variable first.
bool ReadDouble(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  return problem == std::errc() && stop == end && std::isfinite(value);
}

// Refuses "70.0" and "70 kg", since characters remain after the digits, and numbers too large for
// long long, which from_chars reports as an error.
bool ReadWhole(std::string_view text, long long& value) {
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  return problem == std::errc() && stop == end;
}

// Builds the function for a key that fills a double field. `lowestAllowed` tells whether the lower
// limit itself is accepted: noise takes 0, while c0 with the same limit of 0 refuses it.
Apply Number(double VirtualPatient::*field, double lowest, bool lowestAllowed, double highest,
             std::string rule) {
  // Captures by copy, as the returned function is called long after these parameters are gone.
  return [=](std::string_view value, VirtualPatient& patient) -> std::string {
    double number = 0.0;
    if (!ReadDouble(value, number) || number > highest ||
        (lowestAllowed ? number < lowest : number <= lowest)) {
      return rule;
    }
    patient.*field = number;
    return {};
  };
}

// The counterpart of Number for integer fields of different widths. The limits given in the key
// table must fit the field's type, because the cast after the check would otherwise change the
// value.
template <typename Field>
Apply Whole(Field VirtualPatient::*field, long long lowest, long long highest, std::string rule) {
  return [=](std::string_view value, VirtualPatient& patient) -> std::string {
    long long number = 0;
    if (!ReadWhole(value, number) || number < lowest || number > highest) {
      return rule;
    }
    patient.*field = static_cast<Field>(number);
    return {};
  };
}

std::string ApplyDrug(std::string_view value, VirtualPatient& patient) {
  const std::string rule = "drug must be a catalogue index 0..18 or a drug name such as Propofol";
  long long index = 0;
  // A whole number is taken as an index and nothing else: "25" is refused here and not looked up
  // as a name. Other text falls through to the name search.
  if (ReadWhole(value, index)) {
    if (index < 0 || index >= drug_catalogue::kExternal) {
      return rule;
    }
    patient.drug = static_cast<std::int32_t>(index);
    return {};
  }
  const std::string wanted = Lower(value);
  for (std::int32_t drug = 0; drug < drug_catalogue::kExternal; ++drug) {
    // Both sides are lower-cased and the catalogue text is trimmed, so "PROPOFOL" finds the same
    // entry as "Propofol". The name must match in full.
    if (Lower(Trim(drug_catalogue::ListText(drug))) == wanted) {
      patient.drug = drug;
      return {};
    }
  }
  return rule;
}

// Has its own function because Number writes to double fields and the weight is a float.
std::string ApplyWeight(std::string_view value, VirtualPatient& patient) {
  double weight = 0.0;
  if (!ReadDouble(value, weight) || weight < 1.0 || weight > 300.0) {
    return "weight must be a number of kg from 1 to 300";
  }
  patient.weight_kg = static_cast<float>(weight);
  return {};
}

std::string ApplyGender(std::string_view value, VirtualPatient& patient) {
  const std::string gender = Lower(value);
  if (gender == "male" || gender == "m") {
    patient.female = 0;
  } else if (gender == "female" || gender == "f") {
    patient.female = 1;
  } else {
    return "gender must be male, female, m or f";
  }
  return {};
}

std::string ApplyHeartFailure(std::string_view value, VirtualPatient& patient) {
  const std::string answer = Lower(value);
  if (answer == "yes" || answer == "1") {
    patient.heartFailure = 1;
  } else if (answer == "no" || answer == "0") {
    patient.heartFailure = 0;
  } else {
    return "heartfailure must be yes, no, 1 or 0";
  }
  return {};
}

std::string ApplyNamed(std::string_view value, VirtualPatient& patient) {
  const std::optional<VirtualPatient> named = virtual_patient_library::Named(value, patient);
  if (!named) {
    return "patient must be one of typical, sensitive, resistant, steep, elderly, obese";
  }
  patient = *named;
  return {};
}

// One of the kinetic factors ("v1factor" ... "q3factor"): the body's quantity over the set's.
Apply Factor(std::size_t quantity) {
  const std::string rule = std::string(VirtualPatient::kPkFactorNames[quantity]) +
                           "factor must be a number from 0.01 to 100";
  return [=](std::string_view value, VirtualPatient& patient) -> std::string {
    double factor = 0.0;
    if (!ReadDouble(value, factor) || factor < 0.01 || factor > 100.0) {
      return rule;
    }
    patient.pkFactors[quantity] = factor;
    return {};
  };
}

KeyTable MakeKeys() {
  return {
      {"patient", ApplyNamed},
      {"drug", ApplyDrug},
      {"set", Whole(&VirtualPatient::pkSet, 0, 99, "set must be a whole number from 0")},
      {"weight", ApplyWeight},
      {"height", Whole(&VirtualPatient::height_cm, 30, 250,
                       "height must be a whole number of cm from 30 to 250")},
      {"age", Whole(&VirtualPatient::age_years, 0, 120,
                    "age must be a whole number of years from 0 to 120")},
      {"gender", ApplyGender},
      {"heartfailure", ApplyHeartFailure},
      {"v1factor", Factor(0)},
      {"v2factor", Factor(1)},
      {"v3factor", Factor(2)},
      {"clfactor", Factor(3)},
      {"q2factor", Factor(4)},
      {"q3factor", Factor(5)},
      {"c0", Number(&VirtualPatient::c0, 0.0, false, 1000.0,
                    "c0 must be a number above 0 and at most 1000")},
      {"gamma", Number(&VirtualPatient::gamma, 0.0, false, 20.0,
                       "gamma must be a number above 0 and at most 20")},
      {"gamma2", Number(&VirtualPatient::gammaAbove, 0.0, true, 20.0,
                        "gamma2 must be a number from 0 to 20")},
      {"e0", Number(&VirtualPatient::e0, 0.0, false, 100.0,
                    "e0 must be a number above 0 and at most 100")},
      {"emax", Number(&VirtualPatient::emax, 0.0, false, 100.0,
                      "emax must be a number above 0 and at most e0")},
      {"ke0", Number(&VirtualPatient::ke0_per_min, 0.01, true, 100.0,
                     "ke0 must be a number of 1/min from 0.01 to 100")},
      {"peak", Number(&VirtualPatient::timeToPeak_min, 0.1, true, 20.0,
                      "peak must be a number of minutes from 0.1 to 20")},
      {"noise",
       Number(&VirtualPatient::noise, 0.0, true, 40.0, "noise must be a number from 0 to 40")},
      {"smoothing", Whole(&VirtualPatient::smoothing_s, 1, 60,
                          "smoothing must be a whole number of seconds from 1 to 60")},
      {"map", Number(&VirtualPatient::map0_mmHg, 30.0, true, 200.0,
                     "map must be a number of mmHg from 30 to 200")},
      {"pulse", Number(&VirtualPatient::pulsePressure_mmHg, 10.0, true, 120.0,
                       "pulse must be a number of mmHg from 10 to 120")},
      {"hr", Number(&VirtualPatient::hr0_per_min, 20.0, true, 220.0,
                    "hr must be a number of beats a minute from 20 to 220")},
      {"spo2", Number(&VirtualPatient::spo2_percent, 50.0, true, 100.0,
                      "spo2 must be a number of % from 50 to 100")},
      {"etco2", Number(&VirtualPatient::etco2_percent, 0.0, true, 15.0,
                       "etco2 must be a number of % from 0 to 15")},
      {"ani", Number(&VirtualPatient::analgesiaIndex, 0.0, true, 100.0,
                     "ani must be a number from 0 to 100")},
      {"nibp", Whole(&VirtualPatient::nibpCycle_s, 30, 3600,
                     "nibp must be a whole number of seconds from 30 to 3600")},
      {"dips", Number(&VirtualPatient::sqiDipsPerHour, 0.0, true, 60.0,
                      "dips must be a number of SQI dips per hour from 0 to 60")},
      {"seed", Whole(&VirtualPatient::seed, 0, 4294967295LL,
                     "seed must be a whole number from 0 to 4294967295")},
      {"period", Whole(&VirtualPatient::updatePeriod_s, 1, 60,
                       "period must be a whole number of seconds from 1 to 60")},
  };
}

// The pointer leads into `keys` and is valid as long as the table lives; null means an unknown
// key.
const Apply* FindKey(const KeyTable& keys, std::string_view name) {
  for (const auto& [key, apply] : keys) {
    if (key == name) {
      return &apply;
    }
  }
  return nullptr;
}

// The pointer leads into the vector, so it must not be used after another entry is added.
const Entry* FindEntry(const Entries& entries, std::string_view key) {
  for (const auto& [name, entry] : entries) {
    if (name == key) {
      return &entry;
    }
  }
  return nullptr;
}

// Reads one line into `entries`; a message when it is not a good key=value line.
std::string CollectLine(const KeyTable& keys, int number, std::string_view raw, Entries& entries) {
  const std::string_view line = Trim(raw);
  // A '#' starts a comment only as the first character of a line. In "c0=5 # high" it stays in the
  // value, "5 # high", which is then refused as a number.
  if (line.empty() || line.front() == '#') {
    return {};
  }
  Entry entry{number, std::string(line), {}};
  // The first '=' splits the line; any later one belongs to the value.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    return Where(entry) + ": expected key=value";
  }
  const std::string key = Lower(Trim(line.substr(0, equals)));
  entry.value = std::string(Trim(line.substr(equals + 1)));
  if (FindKey(keys, key) == nullptr) {
    return Where(entry) + ": unknown key \"" + Quoted(key) + "\"";
  }
  // The key is already in lower case, so "C0=4" and "c0=5" count as the same key given twice.
  if (const Entry* first = FindEntry(entries, key); first != nullptr) {
    return Where(entry) + ": " + key + " is given twice (first on line " +
           std::to_string(first->line) + ")";
  }
  entries.emplace_back(key, std::move(entry));
  return {};
}

std::string CollectEntries(const KeyTable& keys, std::string_view text, Entries& entries) {
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further newline, find returns npos and min turns it into the text's end, so a last
    // line without a line end is read too. For "a\nb" the lines start at 0 and 2, and the next
    // start, 4, ends the loop. Blank and comment lines are counted as well, which keeps the
    // numbers in step with an editor.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string problem =
        CollectLine(keys, ++number, text.substr(start, end - start), entries);
    if (!problem.empty()) {
      return problem;
    }
    start = end + 1;
  }
  return {};
}

// Runs after all values are applied, so the order of the lines in the file does not matter.
std::string CheckTogether(const Entries& entries, const VirtualPatient& patient) {
  // Looks at the keys given, not at the values. A delay that the starting patient already has is
  // compared with the file's by Problem below.
  if (FindEntry(entries, "ke0") != nullptr && FindEntry(entries, "peak") != nullptr) {
    return "ke0 and peak both set the effect-site delay: give only one of them";
  }
  // Tested ahead of Problem so that the message can name both numbers, one of which may not be in
  // the file: "e0=60" alone fails against a starting emax of 75.
  if (patient.emax > patient.e0) {
    return "emax (" + std::to_string(patient.emax) + ") must not exceed e0 (" +
           std::to_string(patient.e0) + ")";
  }
  if (std::string problem = patient.Problem(); !problem.empty()) {
    return problem;
  }
  // The model serves only to list the drug's sets and is dropped afterwards.
  const auto model = std::make_unique<CPkModel>();
  std::vector<std::string> sets;
  drug_catalogue::ListSets(patient.drug, *model, sets);
  // Also catches a file that names a new drug but no set: the starting patient's set is kept and
  // may not exist for that drug. The negative test comes first because the cast would turn -1 into
  // a huge number.
  if (patient.pkSet < 0 || static_cast<std::size_t>(patient.pkSet) >= sets.size()) {
    return "set " + std::to_string(patient.pkSet) + " does not exist for " +
           std::string(Trim(drug_catalogue::ListText(patient.drug))) + " (sets 0.." +
           std::to_string(static_cast<int>(sets.size()) - 1) + ")";
  }
  return {};
}

}  // namespace

int Parse(std::string_view text, VirtualPatient& patient, std::string& error) {
  const KeyTable keys = MakeKeys();
  Entries entries;
  error = CollectEntries(keys, text, entries);
  if (!error.empty()) {
    return kInvalid;
  }
  VirtualPatient result = patient;
  // A named patient is the base the other keys change, wherever its line stands.
  std::stable_partition(entries.begin(), entries.end(),
                        [](const auto& keyed) { return keyed.first == "patient"; });
  for (const auto& [key, entry] : entries) {
    const std::string problem = (*FindKey(keys, key))(entry.value, result);
    if (!problem.empty()) {
      error = Where(entry) + ": " + problem;
      return kInvalid;
    }
  }
  error = CheckTogether(entries, result);
  if (!error.empty()) {
    return kInvalid;
  }
  patient = result;
  return kRead;
}

// Puts the path in front of every message. An empty file is no error of its own: it gives no
// entries, and the starting patient only has to pass the joint checks.
int Read(const std::string& path, VirtualPatient& patient, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": the virtual patient file cannot be opened";
    return kCannotOpen;
  }
  // Room for one byte more than allowed shows that a file is too long without reading the rest of
  // it.
  std::string text(kLongestFile + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the end and fail flags, which is the normal case; only
  // bad() means a real read error.
  if (file.bad()) {
    error = path + ": the virtual patient file cannot be read";
    return kCannotOpen;
  }
  // Cuts off the unused zero bytes, which would otherwise be parsed as part of the last line.
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kLongestFile) {
    error = path + ": the virtual patient file is longer than " + std::to_string(kLongestFile) +
            " bytes";
    return kInvalid;
  }
  const int result = Parse(text, patient, error);
  if (result != kRead) {
    error = path + ": " + error;
  }
  return result;
}

int ForOption(std::string_view option, const CPkModel& sessionModel, VirtualPatient& patient,
              std::string& error) {
  VirtualPatient chosen = VirtualPatient::Default(sessionModel);
  error.clear();
  if (const std::optional<VirtualPatient> named = virtual_patient_library::Named(option, chosen)) {
    chosen = *named;
  } else if (option != kDefaultOption) {
    const int result = Read(std::string(option), chosen, error);
    if (result != kRead) {
      return result;
    }
  }
  patient = chosen;
  return kRead;
}

}  // namespace virtual_patient_file
