#include "cli/option_reader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"

namespace cli {

OptionReader::OptionReader(std::string_view command, const ParsedOptions& options,
                           std::ostream& err)
    : command_(command), options_(options), err_(err) {}

std::optional<std::string> OptionReader::Required(std::string_view name) {
  std::optional<std::string> value = options_.Value(name);
  if (!value) {
    Fail("option --" + std::string(name) + " is required");
  }
  return value;
}

void OptionReader::Number(std::string_view name, double low, double high, std::string_view unit,
                          double& value) {
  const std::optional<std::string> text = Required(name);
  if (text) {
    NumberText(name, *text, low, high, unit, value);
  }
}

void OptionReader::NumberText(std::string_view name, const std::string& text, double low,
                              double high, std::string_view unit, double& value) {
  if (!ParseNumber(text, value)) {
    Fail("--" + std::string(name) + " '" + text + "' is not a number");
  } else if (value < low || value > high) {
    Fail(Range(name, text, low, high, unit));
  }
}

void OptionReader::Whole(std::string_view name, long low, long high, std::string_view unit,
                         long& value) {
  const std::optional<std::string> text = Required(name);
  if (!text) {
    return;
  }
  if (!ParseInteger(*text, value)) {
    char range[96];
    std::snprintf(range, sizeof range, "%ld to %ld", low, high);
    Fail("--" + std::string(name) + " '" + *text + "' is not a whole number (give whole " +
         std::string(unit) + ", " + range + ")");
  } else if (value < low || value > high) {
    Fail(Range(name, *text, static_cast<double>(low), static_cast<double>(high), unit));
  }
}

std::optional<double> OptionReader::OptionalNumber(std::string_view name) {
  const std::optional<std::string> text = options_.Value(name);
  if (!text) {
    return std::nullopt;
  }
  double value = 0;
  if (!ParseNumber(*text, value)) {
    Fail("--" + std::string(name) + " '" + *text + "' is not a number");
    return std::nullopt;
  }
  return value;
}

std::optional<long> OptionReader::OptionalWhole(std::string_view name) {
  const std::optional<std::string> text = options_.Value(name);
  if (!text) {
    return std::nullopt;
  }
  long value = 0;
  if (!ParseInteger(*text, value)) {
    Fail("--" + std::string(name) + " '" + *text + "' is not a whole number");
    return std::nullopt;
  }
  return value;
}

void OptionReader::Fail(const std::string& message) {
  if (ok_) {
    err_ << "peloran-cli " << command_ << ": " << message << "\n";
  }
  ok_ = false;
}

std::string OptionReader::Range(std::string_view name, const std::string& text, double low,
                                double high, std::string_view unit) {
  char range[96];
  std::snprintf(range, sizeof range, "%g to %g", low, high);
  return "--" + std::string(name) + " " + text + " is outside " + range + " " + std::string(unit);
}

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool IsReadableFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return false;
  }
  std::ifstream file(path);
  return file.is_open();
}

}  // namespace

std::int32_t FindDrug(const std::string& text) {
  long index = 0;
  if (ParseInteger(text, index)) {
    return index >= 0 && index < drug_catalogue::kDrugCount ? static_cast<std::int32_t>(index) : -1;
  }
  for (std::int32_t drug = 0; drug < drug_catalogue::kDrugCount; ++drug) {
    if (EqualIgnoringCase(text, drug_catalogue::ListText(drug))) {
      return drug;
    }
  }
  return -1;
}

std::optional<std::int32_t> ReadDrugOption(OptionReader& reader, bool required) {
  const std::optional<std::string> text =
      required ? reader.Required("drug") : reader.Options().Value("drug");
  if (!text) {
    return std::nullopt;
  }
  const std::int32_t drug = FindDrug(*text);
  if (drug < 0) {
    reader.Fail("unknown drug '" + *text + "' (see 'peloran-cli drugs')");
    return std::nullopt;
  }
  return drug;
}

std::string ReadKineticFileOption(OptionReader& reader, std::int32_t drug) {
  const std::string path = reader.Options().Value("kin").value_or("");
  if (!reader.ok()) {
    return path;
  }
  if (drug == drug_catalogue::kExternal && path.empty()) {
    reader.Fail("the external drug needs --kin FILE");
  } else if (drug != drug_catalogue::kExternal && !path.empty()) {
    reader.Fail("--kin applies to the external drug (index 19) only");
  } else if (!path.empty() && !IsReadableFile(path)) {
    reader.Fail("cannot read the kinetic file '" + path + "'");
  }
  return path;
}

void LoadKineticFile(OptionReader& reader, CPkModel& model, std::int32_t drug,
                     const std::string& path) {
  if (!reader.ok() || drug != drug_catalogue::kExternal) {
    return;
  }
  model.SetKineticFileName(path);
  // The reader has said what is wrong with the file; its fallback set is no patient's.
  if (model.ReadKineticFile(drug) != CPkModel::kKineticFileRead) {
    reader.Fail("the kinetic file '" + path + "' is not valid");
  }
}

// The set is checked against the drug's list, which for the external drug comes from its
// kinetic file, so the model must have read that file first.
std::optional<std::int32_t> ReadSetOption(OptionReader& reader, const CPkModel& model,
                                          std::int32_t drug, bool required) {
  const std::optional<std::string> text =
      required ? reader.Required("set") : reader.Options().Value("set");
  if (!reader.ok() || !text) {
    return std::nullopt;
  }
  long set = 0;
  if (!ParseInteger(*text, set)) {
    reader.Fail("--set '" + *text + "' is not a whole number");
    return std::nullopt;
  }
  std::vector<std::string> sets;
  model.FillSetList(sets, drug);
  if (set < 0 || set >= static_cast<long>(sets.size())) {
    reader.Fail("drug " + std::string(drug_catalogue::ListText(drug)) + " has no set " + *text +
                " (sets 0-" + std::to_string(static_cast<long>(sets.size()) - 1) + ")");
    return std::nullopt;
  }
  return static_cast<std::int32_t>(set);
}

}  // namespace cli
