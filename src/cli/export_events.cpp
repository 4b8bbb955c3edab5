#include "cli/export_events.h"

#include <array>

#include "cli/export_columns.h"

namespace cli {

namespace {

constexpr std::size_t kTimeField = record_layout::kTimeColumn;
constexpr std::size_t kKindField = record_layout::kKindColumn;
constexpr std::size_t kDesiredField = record_layout::IndexOf("Des");
constexpr std::size_t kDifferentialFactorField = record_layout::IndexOf("Diffactor");
constexpr std::size_t kControllerField = record_layout::IndexOf("ControllerType");
constexpr std::size_t kFirstVariableField = record_layout::IndexOf("BPDes");
constexpr std::size_t kSuppressionField = kClosedLoopFieldCount - 1;
constexpr std::size_t kMessageTextColumn = record_layout::kMessageColumn;

// The controller writes a desired concentration and a weight for each bit of its variable
// mask, 1 to 2048; the bits 256 and 512 name no variable and stay empty.
struct MaskVariable {
  std::string_view name;  // empty: no variable
};
constexpr std::array<MaskVariable, 12> kMaskVariables = {{{"nibp"},
                                                          {"bis"},
                                                          {"sef"},
                                                          {"mef"},
                                                          {"plasma"},
                                                          {"effect"},
                                                          {"nibp_dia"},
                                                          {"nibp_sys"},
                                                          {""},
                                                          {""},
                                                          {"emg"},
                                                          {"analgesia_index"}}};

}  // namespace

std::vector<std::string> EventsHeader(std::string_view concentrationUnit) {
  const std::string suffix = ConcentrationSuffix(concentrationUnit);
  std::vector<std::string> header = {"time_s",       "kind",        "text",
                                     "des" + suffix, "diff_factor", "controller"};
  for (const MaskVariable& variable : kMaskVariables) {
    if (!variable.name.empty()) {
      header.push_back(std::string(variable.name) + "_des" + suffix);
      header.push_back(std::string(variable.name) + "_weight");
    }
  }
  header.emplace_back("suppression");
  return header;
}

std::optional<std::vector<std::string>> ClosedLoopEvent(const std::vector<std::string>& fields) {
  if (fields.size() != kClosedLoopFieldCount) {
    return std::nullopt;
  }
  std::vector<std::string> row = {std::string(Trimmed(fields[kTimeField])), "CL", ""};
  for (const std::size_t field : {kDesiredField, kDifferentialFactorField, kControllerField}) {
    row.emplace_back(Trimmed(fields[field]));
  }
  for (std::size_t bit = 0; bit < kMaskVariables.size(); ++bit) {
    if (kMaskVariables[bit].name.empty()) {
      continue;
    }
    row.emplace_back(Trimmed(fields[kFirstVariableField + 2 * bit]));
    row.emplace_back(Trimmed(fields[kFirstVariableField + 2 * bit + 1]));
  }
  row.emplace_back(Trimmed(fields[kSuppressionField]) == "sup" ? "1" : "0");
  return row;
}

std::optional<std::vector<std::string>> MessageEvent(std::string_view line) {
  std::size_t at = 0;
  for (std::size_t comma = 0; comma < kMessageTextColumn; ++comma) {
    at = line.find(',', at);
    if (at == std::string_view::npos) {
      return std::nullopt;
    }
    ++at;
  }
  const std::vector<std::string> fields = SplitFields(line.substr(0, at));
  std::vector<std::string> row = {std::string(Trimmed(fields[kTimeField])),
                                  std::string(Trimmed(fields[kKindField])),
                                  std::string(line.substr(at))};
  row.resize(EventsHeader("").size());
  return row;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& field = fields[i];
    if (i > 0) {
      line.push_back(',');
    }
    const bool quoted = field.find_first_of(",\"\r\n") != std::string::npos ||
                        (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quoted) {
      line += field;
      continue;
    }
    line.push_back('"');
    for (const char c : field) {
      if (c == '"') {
        line.push_back('"');
      }
      line.push_back(c);
    }
    line.push_back('"');
  }
  line.push_back('\n');
  return line;
}

}  // namespace cli
