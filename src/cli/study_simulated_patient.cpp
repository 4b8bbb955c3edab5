#include "cli/study_simulated_patient.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "cli/cli_options.h"

namespace cli {

namespace {

// The fields of an A-2000 data line: an empty first field, the session second, 18 header
// fields, then channel 1: suppression ratio, SEF, BIS bits, BIS, ... and its SQI.
constexpr std::size_t kSecondField = 1;
constexpr std::size_t kFirstValueField = 20;
constexpr std::size_t kBisField = 23;
constexpr std::size_t kSqiField = 28;
// The monitor shows BIS only with an SQI of at least this.
constexpr double kLowestShownSqi_percent = 15.0;

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = line.find(',', begin);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(begin));
      return fields;
    }
    fields.push_back(line.substr(begin, comma - begin));
    begin = comma + 1;
  }
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  return text;
}

std::string FileValue(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string PatientFileText(const StudyPatient& p, const SessionRequest& request) {
  const settings::SessionConfiguration& c = request.configuration;
  std::string text = "# virtual patient " + std::to_string(p.index) + " of a study\n";
  text += "drug=" + std::to_string(c.drugIndex) + "\n";
  text += "set=" + std::to_string(c.setIndex) + "\n";
  text += "weight=" + FileValue(p.weight_kg) + "\n";
  text += "height=" + std::to_string(p.height_cm) + "\n";
  text += "age=" + std::to_string(p.age_years) + "\n";
  text += std::string("gender=") + (p.female ? "female" : "male") + "\n";
  for (std::size_t q = 0; q < StudyPatient::kPkQuantities; ++q) {
    text += std::string(StudyPatient::kPkQuantityNames[q]) + "factor=" + FileValue(p.pkFactors[q]) +
            "\n";
  }
  text += "ke0=" + FileValue(p.ke0_per_min) + "\n";
  text += "c0=" + FileValue(p.c0) + "\n";
  text += "gamma=" + FileValue(p.gamma) + "\n";
  text += "gamma2=" + FileValue(p.gammaAbove) + "\n";
  text += "e0=" + FileValue(p.e0) + "\n";
  text += "emax=" + FileValue(p.emax) + "\n";
  text += "seed=" + std::to_string(p.noiseSeed) + "\n";
  return text;
}

// One value the monitor measured, or nothing for a line that is no data line or repeats the
// value before it (the session also stores the last value at its own seconds).
struct LineReading {
  std::int32_t second;
  double bis;
  double sqi;
  std::string values;
};

bool ParseDataLine(std::string_view line, LineReading& reading) {
  const std::vector<std::string_view> fields = SplitFields(line);
  if (fields.size() <= kSqiField || !fields[0].empty()) {
    return false;
  }
  long second = 0;
  double bis = 0;
  double sqi = 0;
  if (!ParseInteger(Trimmed(fields[kSecondField]), second) ||
      !ParseNumber(Trimmed(fields[kBisField]), bis) ||
      !ParseNumber(Trimmed(fields[kSqiField]), sqi)) {
    return false;
  }
  reading.second = static_cast<std::int32_t>(second);
  reading.bis = bis;
  reading.sqi = sqi;
  reading.values.clear();
  for (std::size_t f = kFirstValueField; f <= kSqiField; ++f) {
    reading.values += fields[f];
    reading.values += ',';
  }
  return true;
}

}  // namespace

std::string StudySimulatedPatient::Describe() const {
  return "patient model: the session's virtual patient (covariates, kinetics of the set's "
         "covariate model times the drawn factors, ke0, BIS curve and noise seed of each "
         "patient; the session steers by the set's model for the covariates)";
}

bool StudySimulatedPatient::Prepare(const StudyPatient& patient, const std::string& folder,
                                    SessionRequest& request, std::string& problem) const {
  const std::string path = folder + "/" + kPatientFileName;
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  file << PatientFileText(patient, request);
  file.close();
  if (!file) {
    problem = path + " cannot be written";
    return false;
  }
  if (!request.closedLoop) {
    // A session steered in plasma or effect-site mode still sees the patient through its EEG
    // monitor; nothing of the closed loop is done in it.
    request.closedLoop.emplace();
  }
  request.closedLoop->virtualPatient = path;
  return true;
}

bool StudySimulatedPatient::ReadBis(const std::string& basePath, std::vector<BisReading>& readings,
                                    std::string& problem) const {
  const std::string path = basePath + ".asp";
  std::ifstream file(path, std::ios::in | std::ios::binary);
  if (!file) {
    problem = path + " cannot be read";
    return false;
  }
  readings.clear();
  std::string previousValues;
  std::string line;
  LineReading reading;
  while (std::getline(file, line)) {
    if (!ParseDataLine(line, reading) || reading.values == previousValues) {
      continue;
    }
    previousValues = reading.values;
    if (reading.sqi < kLowestShownSqi_percent) {
      continue;
    }
    // Values measured while the session clock stood share a second: the last one counts.
    if (!readings.empty() && readings.back().second == reading.second) {
      readings.back().bis = reading.bis;
    } else {
      readings.push_back({reading.second, reading.bis});
    }
  }
  return true;
}

}  // namespace cli
