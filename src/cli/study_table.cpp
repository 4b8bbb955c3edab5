#include "cli/study_table.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_options.h"

namespace cli::study_table {

namespace {

// The columns from this one on are the figures the summary gives.
constexpr std::string_view kFirstFigureColumn = "mdpe_pct";
constexpr std::string_view kClosedLoopColumn = "closed_loop";
constexpr double kLowPercentile = 0.05;
constexpr double kHighPercentile = 0.95;

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::vector<std::string> SplitCsv(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : line) {
    if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  fields.push_back(field);
  return fields;
}

double Percentile(const std::vector<double>& sorted, double p) {
  const double position = p * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double share = position - static_cast<double>(below);
  return sorted[below] + (sorted[above] - sorted[below]) * share;
}

struct FigureSummary {
  std::string name;
  std::size_t patients = 0;
  double median = 0;
  double low = 0;
  double high = 0;
};

std::vector<FigureSummary> SummariseFigures(const std::string& header,
                                            const std::vector<std::string>& rows) {
  const std::vector<std::string> names = SplitCsv(header);
  const auto first = std::find(names.begin(), names.end(), kFirstFigureColumn);
  std::vector<FigureSummary> figures;
  for (auto name = first; name != names.end(); ++name) {
    const auto column = static_cast<std::size_t>(name - names.begin());
    std::vector<double> values;
    for (const std::string& row : rows) {
      const std::vector<std::string> fields = SplitCsv(row);
      double value = 0;
      if (column < fields.size() && ParseNumber(fields[column], value)) {
        values.push_back(value);
      }
    }
    FigureSummary figure{*name, values.size(), 0, 0, 0};
    if (!values.empty()) {
      std::sort(values.begin(), values.end());
      figure.median = Percentile(values, 0.5);
      figure.low = Percentile(values, kLowPercentile);
      figure.high = Percentile(values, kHighPercentile);
    }
    figures.push_back(figure);
  }
  return figures;
}

bool WriteWhole(const std::filesystem::path& path, const std::string& text, std::string& problem) {
  const std::filesystem::path temporary = path.string() + ".part";
  {
    std::ofstream file(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    file << text;
    file.flush();
    if (!file) {
      problem = path.string() + " cannot be written";
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    problem = path.string() + " cannot be written: " + error.message();
    return false;
  }
  return true;
}

bool ReadWhole(const std::filesystem::path& path, std::string& text, std::string& problem) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    problem = path.string() + " is missing";
    return false;
  }
  std::ifstream file(path, std::ios::in | std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  if (!file) {
    problem = path.string() + " cannot be read";
    return false;
  }
  text = content.str();
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    lines.push_back(line);
  }
  return lines;
}

bool ReadShardLine(const std::string& line, StudyFiles& files) {
  if (line.rfind(kShardLabel, 0) != 0) {
    return false;
  }
  const std::string text = line.substr(kShardLabel.size());
  const std::size_t slash = text.find('/');
  long index = 0;
  long count = 0;
  if (slash == std::string::npos || !ParseInteger(text.substr(0, slash), index) ||
      !ParseInteger(text.substr(slash + 1), count) || count < 1 || index < 0 || index >= count) {
    return false;
  }
  files.shardIndex = index;
  files.shardCount = count;
  return true;
}

}  // namespace

std::string Header(bool pkFactors, std::string_view amountUnit) {
  std::string header =
      "patient,weight_kg,height_cm,age_years,sex,ke0_per_min,c0,gamma,gamma_above,e0,emax";
  if (pkFactors) {
    for (const char* name : StudyPatient::kPkQuantityNames) {
      header += std::string(",") + name + "_factor";
    }
  }
  header +=
      ",closed_loop,samples,mdpe_pct,mdape_pct,wobble_pct,divergence_pct_per_h,"
      "time_to_target_s,dose_" +
      std::string(amountUnit) + "_per_kg_per_h,time_in_band_pct";
  return header;
}

std::string Row(const StudyPatientResult& result, bool pkFactors) {
  const StudyPatient& p = result.patient;
  std::string row = std::to_string(p.index) + "," + Fixed(p.weight_kg, 1) + "," +
                    std::to_string(p.height_cm) + "," + std::to_string(p.age_years) + "," +
                    (p.female ? "female" : "male") + "," + Fixed(p.ke0_per_min, 4) + "," +
                    Fixed(p.c0, 4) + "," + Fixed(p.gamma, 2) + "," + Fixed(p.gammaAbove, 2) + "," +
                    Fixed(p.e0, 2) + "," + Fixed(p.emax, 2);
  if (pkFactors) {
    for (const double factor : p.pkFactors) {
      row += "," + Fixed(factor, 4);
    }
  }
  row += ",";
  if (result.closedLoopOn) {
    row += *result.closedLoopOn ? "on" : "off";
  }
  const std::optional<ClosedLoopFigures>& f = result.figures;
  row += "," + std::to_string(f ? f->samples : 0);
  if (f) {
    row += "," + Fixed(f->mdpePercent, 2) + "," + Fixed(f->mdapePercent, 2) + "," +
           Fixed(f->wobblePercent, 2) + "," + Fixed(f->divergencePercentPerHour, 2);
  } else {
    row += ",,,,";
  }
  row += "," + (result.timeToTarget_s ? std::to_string(*result.timeToTarget_s) : std::string());
  row += "," + Fixed(result.dosePerKgPerHour, 3);
  row += "," + (f ? Fixed(f->withinBandShare * 100.0, 1) : std::string());
  return row;
}

std::optional<std::int64_t> RowIndex(std::string_view row) {
  long index = 0;
  const std::size_t comma = row.find(',');
  if (comma == std::string_view::npos || !ParseInteger(row.substr(0, comma), index) || index < 0) {
    return std::nullopt;
  }
  return index;
}

std::string Summary(const std::string& header, const std::vector<std::string>& rows) {
  std::string text = "figure,patients,median,p5,p95\n";
  for (const FigureSummary& f : SummariseFigures(header, rows)) {
    text += f.name + "," + std::to_string(f.patients);
    if (f.patients > 0) {
      text += "," + Fixed(f.median, 2) + "," + Fixed(f.low, 2) + "," + Fixed(f.high, 2) + "\n";
    } else {
      text += ",,,\n";
    }
  }
  return text;
}

std::string SummaryForReader(const std::string& header, const std::vector<std::string>& rows) {
  char line[200];
  std::snprintf(line, sizeof line, "%-28s %8s %10s %10s %10s\n", "figure", "patients", "median",
                "5%", "95%");
  std::string text = line;
  for (const FigureSummary& f : SummariseFigures(header, rows)) {
    if (f.patients == 0) {
      std::snprintf(line, sizeof line, "%-28s %8zu %10s %10s %10s\n", f.name.c_str(), f.patients,
                    "-", "-", "-");
    } else {
      std::snprintf(line, sizeof line, "%-28s %8zu %10.2f %10.2f %10.2f\n", f.name.c_str(),
                    f.patients, f.median, f.low, f.high);
    }
    text += line;
  }
  const std::vector<std::string> names = SplitCsv(header);
  const auto column = static_cast<std::size_t>(
      std::find(names.begin(), names.end(), kClosedLoopColumn) - names.begin());
  std::size_t on = 0;
  std::size_t told = 0;
  for (const std::string& row : rows) {
    const std::vector<std::string> fields = SplitCsv(row);
    if (column < fields.size() && !fields[column].empty()) {
      ++told;
      on += fields[column] == "on" ? 1 : 0;
    }
  }
  if (told > 0) {
    text += "closed loop went on for " + std::to_string(on) + " of " + std::to_string(told) +
            " patients\n";
  }
  return text;
}

bool HoldsStudyFiles(const std::string& folder) {
  std::error_code error;
  for (const std::string_view name : {kPatientsFile, kSummaryFile, kStudyFile}) {
    if (std::filesystem::exists(std::filesystem::path(folder) / name, error)) {
      return true;
    }
  }
  return false;
}

bool Write(const std::string& folder, const StudyFiles& files, std::string& problem) {
  std::string patients = files.header + "\n";
  for (const std::string& row : files.rows) {
    patients += row + "\n";
  }
  const std::string study = files.description + std::string(kShardLabel) +
                            std::to_string(files.shardIndex) + "/" +
                            std::to_string(files.shardCount) + "\n";
  const std::filesystem::path base(folder);
  return WriteWhole(base / kPatientsFile, patients, problem) &&
         WriteWhole(base / kSummaryFile, Summary(files.header, files.rows), problem) &&
         WriteWhole(base / kStudyFile, study, problem);
}

bool Read(const std::string& folder, StudyFiles& files, std::string& problem) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    problem = folder + " is missing";
    return false;
  }
  if (!std::filesystem::is_directory(folder, error)) {
    problem = folder + " is not a folder";
    return false;
  }
  const std::filesystem::path base(folder);
  std::string study;
  std::string patients;
  if (!ReadWhole(base / kStudyFile, study, problem) ||
      !ReadWhole(base / kPatientsFile, patients, problem)) {
    problem += " (not the folder of a study run)";
    return false;
  }
  std::vector<std::string> studyLines = Lines(study);
  if (studyLines.empty() || !ReadShardLine(studyLines.back(), files)) {
    problem = (base / kStudyFile).string() + " does not end with its shard line";
    return false;
  }
  studyLines.pop_back();
  files.description.clear();
  for (const std::string& line : studyLines) {
    files.description += line + "\n";
  }
  std::vector<std::string> lines = Lines(patients);
  if (lines.empty()) {
    problem = (base / kPatientsFile).string() + " has no header line";
    return false;
  }
  files.header = lines.front();
  files.rows.assign(lines.begin() + 1, lines.end());
  for (const std::string& row : files.rows) {
    if (!RowIndex(row)) {
      problem = (base / kPatientsFile).string() + " has a row without a patient index: " + row;
      return false;
    }
  }
  return true;
}

}  // namespace cli::study_table
