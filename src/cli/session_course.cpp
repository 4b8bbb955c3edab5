#include "cli/session_course.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "cli/export_columns.h"
#include "cli/export_metadata.h"
#include "pk/dose_units.h"
#include "session/replay/track_file_reader.h"

namespace cli {

namespace {

constexpr std::size_t kTime = 1;
constexpr std::size_t kPlasma = 2;
constexpr std::size_t kEffect = 3;
constexpr std::size_t kRate = 4;
constexpr std::size_t kVolume = 6;
constexpr std::size_t kPlasmaTarget = 20;
constexpr std::size_t kEffectTarget = 21;
// Rate unit indices of the dose-unit list: amount/kg/min and amount/kg/hour.
constexpr std::int32_t kPerKgPerMinute = 2;
constexpr std::int32_t kPerKgPerHour = 4;

struct CourseRow {
  long second = 0;
  std::vector<std::string> fields;
};

double Value(const std::string& field) {
  return std::strtod(field.c_str(), nullptr);
}

// The data lines of the recording ("Pump" lines, all columns).
std::vector<CourseRow> ReadDataLines(const std::string& path) {
  std::vector<CourseRow> rows;
  TrackFileReader reader;
  if (reader.Open(path) != TrackFileReader::kOk) {
    return rows;
  }
  std::string line;
  while (reader.ReadDataLine(line) == TrackFileReader::kOk) {
    std::vector<std::string> fields = SplitFields(line);
    if (fields.size() == kRecordedColumnCount && Trimmed(fields[0]) == "Pump") {
      rows.push_back({std::strtol(fields[kTime].c_str(), nullptr, 10), std::move(fields)});
    }
  }
  return rows;
}

std::string Row(const char* format, auto... values) {
  char text[200];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

std::string FormatCourse(const std::string& recordingPath, std::int32_t everySeconds) {
  const std::vector<CourseRow> rows = ReadDataLines(recordingPath);
  RecordingMetadata meta;
  if (rows.empty() || everySeconds < 1 ||
      ReadRecordingMetadata(recordingPath, meta) != MetadataResult::kRead || !meta.infusate) {
    return "";
  }
  const bool microgram = meta.amountUnit == "ug";
  const std::int32_t rateIndex = microgram ? kPerKgPerMinute : kPerKgPerHour;
  const std::string rateUnit = meta.amountUnit + (microgram ? "/kg/min" : "/kg/hour");
  const std::string unit = meta.concentrationUnit + "/ml";
  std::string text = Row("Course of the session, every %d s:\n", everySeconds);
  text += Row("%8s %12s %12s %12s %10s %14s %10s\n", "second", ("target " + unit).c_str(),
              ("Cp " + unit).c_str(), ("Ce " + unit).c_str(), "rate ml/h",
              ("rate " + rateUnit).c_str(), "volume ml");
  std::size_t next = 0;
  for (long step = 0; step <= rows.back().second; step += everySeconds) {
    while (next + 1 < rows.size() && rows[next + 1].second <= step) {
      ++next;
    }
    if (rows[next].second > step) {
      continue;
    }
    const std::vector<std::string>& f = rows[next].fields;
    const std::string target =
        Trimmed(f[kPlasmaTarget]).empty() ? f[kEffectTarget] : f[kPlasmaTarget];
    const double rate = Value(f[kRate]);
    text += Row("%8ld %12.2f %12.2f %12.2f %10.2f %14.4f %10.2f\n", step, Value(target),
                Value(f[kPlasma]), Value(f[kEffect]), rate,
                dose_units::MlPerHourToRate(rateIndex, rate, meta.weightKg, *meta.infusate),
                Value(f[kVolume]));
  }
  return text;
}

void PrintCourse(const SessionRequest& request, std::ostream& out) {
  if (request.everySeconds <= 0) {
    return;
  }
  const settings::SessionConfiguration& c = request.configuration;
  out << FormatCourse(c.path + c.fileName + ".plr", request.everySeconds)
      << "The whole course as CSV: peloran-cli export " << c.path << c.fileName << ".plr\n"
      << std::flush;
}

}  // namespace cli
