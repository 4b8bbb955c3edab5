#include "cli/closed_loop_score.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "files/data_file.h"
#include "files/record_layout.h"
#include "platform/system_mode.h"

namespace cli {
namespace {

// Columns of a session data line.
constexpr std::size_t kKindColumn = record_layout::kKindColumn;
constexpr std::size_t kTimeColumn = record_layout::kTimeColumn;
constexpr std::size_t kVolumeColumn = record_layout::IndexOf("VolumeInfused");
constexpr std::size_t kBisColumn = record_layout::IndexOf("BIS");
constexpr std::size_t kBisTargetColumn = record_layout::IndexOf("BISTarget");
constexpr std::size_t kSystemModeColumn = record_layout::kSystemModeColumn;
constexpr double kSecondsPerHour = 3600.0;

struct DataPoint {
  std::int32_t second = 0;
  double volumeMl = 0;
  double bis = -1;
  double bisTarget = 0;
  bool closedLoopOn = false;
};

std::vector<std::string_view> Columns(std::string_view line) {
  std::vector<std::string_view> columns;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    columns.push_back(
        line.substr(start, comma == std::string_view::npos ? line.npos : comma - start));
    if (comma == std::string_view::npos) {
      return columns;
    }
    start = comma + 1;
  }
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool ReadNumber(std::string_view text, double& value) {
  text = Trimmed(text);
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  return !text.empty() && problem == std::errc() && stop == end && std::isfinite(value);
}

// A data line of the session: a kind, then the time and the values; the header lines and lines
// without the columns the score needs answer nothing.
std::optional<DataPoint> ReadPoint(std::string_view line) {
  const std::vector<std::string_view> columns = Columns(line);
  if (columns.size() <= kSystemModeColumn || Trimmed(columns[kKindColumn]).empty()) {
    return std::nullopt;
  }
  DataPoint point;
  double time = 0;
  if (!ReadNumber(columns[kTimeColumn], time) || time != std::floor(time) ||
      !ReadNumber(columns[kVolumeColumn], point.volumeMl)) {
    return std::nullopt;
  }
  point.second = static_cast<std::int32_t>(time);
  if (!ReadNumber(columns[kBisColumn], point.bis)) {
    point.bis = -1;
  }
  ReadNumber(columns[kBisTargetColumn], point.bisTarget);
  const std::string_view mode = Trimmed(columns[kSystemModeColumn]);
  unsigned long word = 0;
  if (mode.size() > 1) {
    std::from_chars(mode.data() + 1, mode.data() + mode.size(), word, 16);
  }
  point.closedLoopOn = (word & system_mode::kClosedLoopOn) != 0;
  return point;
}

// The last line of every second, in the order of the file.
std::vector<DataPoint> ReadPoints(const std::string& path) {
  std::vector<DataPoint> points;
  CDataFile file;
  if (file.Open(path, true, files::OverwritePolicy::Overwrite(), false, true) != CDataFile::kOk) {
    return points;
  }
  std::string line;
  while (file.ReadLine(line) == CDataFile::kOk) {
    const std::optional<DataPoint> point = ReadPoint(line);
    if (!point) {
      continue;
    }
    if (!points.empty() && points.back().second == point->second) {
      points.back() = *point;
    } else {
      points.push_back(*point);
    }
  }
  return points;
}

}  // namespace

std::optional<ClosedLoopScore> ScoreClosedLoop(const std::string& path, double weightKg,
                                               double syringeConcentration,
                                               std::int32_t settling_s) {
  const std::vector<DataPoint> points = ReadPoints(path);
  std::optional<std::int32_t> switchedOn;
  for (const DataPoint& point : points) {
    if (point.closedLoopOn) {
      switchedOn = point.second;
      break;
    }
  }
  if (!switchedOn) {
    return std::nullopt;
  }
  ClosedLoopScore score;
  score.fromSecond = *switchedOn + settling_s;
  CClosedLoopPerformance performance;
  std::optional<double> firstVolume;
  double lastVolume = 0;
  for (const DataPoint& point : points) {
    if (point.second < score.fromSecond) {
      continue;
    }
    firstVolume = firstVolume.value_or(point.volumeMl);
    lastVolume = point.volumeMl;
    score.toSecond = point.second;
    if (point.closedLoopOn && point.bis >= 0) {
      performance.AddSample(point.second, point.bis, point.bisTarget);
    }
  }
  const std::optional<ClosedLoopFigures> figures = performance.Figures();
  if (!figures) {
    return std::nullopt;
  }
  score.figures = *figures;
  const double hours = (score.toSecond - score.fromSecond) / kSecondsPerHour;
  if (hours > 0 && weightKg > 0 && syringeConcentration > 0) {
    score.drugPerKgPerHour = (lastVolume - *firstVolume) * syringeConcentration / weightKg / hours;
  }
  return score;
}

}  // namespace cli
