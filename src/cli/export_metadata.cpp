#include "cli/export_metadata.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/session_outputs.h"
#include "files/data_file.h"
#include "pk/drug_catalogue.h"
#include "pk/hill_parameters.h"
#include "pk/pk_model.h"

namespace cli {

namespace {

constexpr std::string_view kInfusateLabel = "Infusate   ";

std::string Text(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

// The report's "Infusate   %f %s/ml" line, which the model does not read back.
std::optional<double> ReadInfusate(const std::string& reportPath) {
  CDataFile report;
  if (report.Open(reportPath, true, files::OverwritePolicy::Overwrite(), false, true) !=
      CDataFile::kOk) {
    return std::nullopt;
  }
  std::string line;
  while (report.ReadLine(line) == CDataFile::kOk) {
    if (line.starts_with(kInfusateLabel)) {
      double value = 0;
      if (std::sscanf(line.c_str() + kInfusateLabel.size(), "%lf", &value) == 1) {
        return value;
      }
    }
  }
  return std::nullopt;
}

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

struct Entry {
  std::string key;
  std::string text;  // as the comment shows it
  std::string json;  // as JSON writes it
};

std::vector<Entry> Entries(const RecordingMetadata& m) {
  const std::string unit = m.concentrationUnit.empty() ? "" : m.concentrationUnit + "/ml";
  std::vector<Entry> entries = {
      {"drug_index", std::to_string(m.drugIndex), std::to_string(m.drugIndex)},
      {"drug", m.drugName, JsonString(m.drugName)},
      {"set_index", std::to_string(m.setIndex), std::to_string(m.setIndex)},
      {"set", m.setLabel, JsonString(m.setLabel)},
      {"subject", m.subject, JsonString(m.subject)},
      {"weight_kg", Number(m.weightKg), Number(m.weightKg)},
      {"height_cm", Number(m.heightCm), Number(m.heightCm)},
      {"age_years", Number(m.ageYears), Number(m.ageYears)},
      {"gender", m.female ? "female" : "male", m.female ? "\"female\"" : "\"male\""},
      {"heart_failure", m.heartFailure ? "yes" : "no", m.heartFailure ? "true" : "false"},
  };
  if (m.infusate) {
    entries.push_back({"infusate_per_ml", Number(*m.infusate), Number(*m.infusate)});
  }
  entries.push_back({"amount_unit", m.amountUnit, JsonString(m.amountUnit)});
  entries.push_back({"concentration_unit", unit, JsonString(unit)});
  entries.push_back({"pk_report", m.reportPath, JsonString(m.reportPath)});
  return entries;
}

}  // namespace

MetadataResult ReadRecordingMetadata(const std::string& recordingPath, RecordingMetadata& meta) {
  const std::string base = RecordingBase(recordingPath);
  meta.reportPath = base + ".pk";
  std::error_code error;
  if (!std::filesystem::is_regular_file(meta.reportPath, error)) {
    return MetadataResult::kNoReport;
  }
  CPkModel model;
  ClosedLoopTables tables;
  if (model.ReadReport(base, tables) != CPkModel::kOk) {
    return MetadataResult::kNotReport;
  }
  meta.subject = Text(model.subject, sizeof model.subject);
  meta.weightKg = model.weight;
  meta.heightCm = model.height;
  meta.ageYears = model.age;
  meta.female = model.female == 1;
  meta.heartFailure = model.heartFailure == 1;
  meta.drugIndex = model.drug;
  meta.setIndex = model.pkSet;
  if (model.drug >= 0 && model.drug < drug_catalogue::kDrugCount) {
    meta.drugName = std::string(drug_catalogue::ListText(model.drug));
    std::vector<std::string> sets;
    drug_catalogue::ListSets(model.drug, model, sets);
    if (model.pkSet >= 0 && static_cast<std::size_t>(model.pkSet) < sets.size()) {
      meta.setLabel = sets[static_cast<std::size_t>(model.pkSet)];
    }
  }
  if (meta.setLabel.empty()) {
    meta.setLabel = Text(model.setLabel, sizeof model.setLabel);
  }
  meta.amountUnit = Text(model.amountUnit, sizeof model.amountUnit);
  meta.concentrationUnit = Text(model.concentrationUnit, sizeof model.concentrationUnit);
  meta.infusate = ReadInfusate(meta.reportPath);
  return MetadataResult::kRead;
}

std::string MetadataComments(const RecordingMetadata& meta) {
  std::string text;
  for (const Entry& entry : Entries(meta)) {
    text += "# " + entry.key + ": " + entry.text + "\n";
  }
  return text;
}

std::string MetadataJson(const RecordingMetadata& meta) {
  std::string text = "{";
  const std::vector<Entry> entries = Entries(meta);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    text += (i == 0 ? "\n  " : ",\n  ") + JsonString(entries[i].key) + ": " + entries[i].json;
  }
  return text + "\n}\n";
}

}  // namespace cli
