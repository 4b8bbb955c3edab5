#include "cli/export_columns.h"

#include "platform/text_format.h"

namespace cli {

namespace {

// The concentration columns are recorded in the unit of the drug, "ug/ml" in the units line;
// EMG and the analgesia columns keep the units the recording's units line gives them.
constexpr std::string_view kConcentrationUnit = "ug/ml";

bool IsExported(const record_layout::Column& column) {
  return !column.exportName.empty();
}

}  // namespace

bool NamesTheseColumns(std::string_view columnLine) {
  const std::vector<std::string> names = SplitFields(columnLine);
  if (names.size() != record_layout::kColumns.size()) {
    return false;
  }
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (names[i] != record_layout::kColumns[i].name) {
      return false;
    }
  }
  return true;
}

std::string ConcentrationSuffix(std::string_view concentrationUnit) {
  return concentrationUnit.empty() ? std::string() : "_" + std::string(concentrationUnit) + "_ml";
}

std::vector<std::string> TableHeader(std::string_view concentrationUnit) {
  std::vector<std::string> header;
  for (const record_layout::Column& column : record_layout::kColumns) {
    if (!IsExported(column)) {
      continue;
    }
    std::string name(column.exportName);
    if (column.unit == kConcentrationUnit) {
      name += ConcentrationSuffix(concentrationUnit);
    }
    header.push_back(name);
  }
  return header;
}

std::string_view Trimmed(std::string_view field) {
  return text_format::Trimmed(field, " ");
}

std::vector<std::string> TableRow(const std::vector<std::string>& fields) {
  std::vector<std::string> row;
  for (std::size_t i = 0; i < record_layout::kColumns.size() && i < fields.size(); ++i) {
    const record_layout::Column& column = record_layout::kColumns[i];
    if (!IsExported(column)) {
      continue;
    }
    const std::string_view value = Trimmed(fields[i]);
    row.emplace_back(column.monitorValue && value == "-1.00" ? std::string_view() : value);
  }
  return row;
}

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    fields.emplace_back(line.substr(start, comma - start));
    if (comma == std::string_view::npos) {
      return fields;
    }
    start = comma + 1;
  }
}

}  // namespace cli
