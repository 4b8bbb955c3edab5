#include "cli/export_columns.h"

namespace cli {

namespace {

constexpr ExportUnit kC = ExportUnit::kConcentration;
constexpr ExportUnit kN = ExportUnit::kNone;

}  // namespace

// EMG and the analgesia columns keep the units the recording's units line gives them.
const std::array<ExportColumn, kRecordedColumnCount> kExportColumns = {{
    {"", "", kN, false},  // the line kind: the table holds "Pump" lines only
    {"RelativeTime", "time_s", kN, false},
    {"PlasmaConcentration", "cp", kC, false},
    {"EffectConcentration", "ce", kC, false},
    {"InfRate", "rate_ml_h", kN, false},
    {"BolusToGo", "bolus_to_go_ml", kN, false},
    {"VolumeInfused", "volume_ml", kN, false},
    {"SEF", "sef_hz", kN, true},
    {"MEF", "mef_hz", kN, true},
    {"BIS", "bis", kN, true},
    {"SQI", "sqi_pct", kN, true},
    {"EMG", "emg_pct", kN, true},
    {"Anemon I index", "analgesia_index", kN, true},
    {"Anemon I trend", "analgesia_trend", kN, true},
    {"HeartRate", "heart_rate_per_min", kN, true},
    {"NIBPSys", "nibp_sys_mmhg", kN, true},
    {"NIBPMean", "nibp_mean_mmhg", kN, true},
    {"NIBPDia", "nibp_dia_mmhg", kN, true},
    {"Saturation", "saturation_pct", kN, true},
    {"EtCO2", "etco2_pct", kN, true},
    {"CPlasmaTarget", "cp_target", kC, false},
    {"CEffectTarget", "ce_target", kC, false},
    {"BPTarget", "bp_target_mmhg", kN, false},
    {"BISTarget", "bis_target", kN, false},
    {"SEFTarget", "sef_target_hz", kN, false},
    {"MEFTarget", "mef_target_hz", kN, false},
    {"EMGTarget", "emg_target_pct", kN, false},
    {"unused", "", kN, false},
    {"unused", "", kN, false},
    {"SystemMode", "system_mode_hex", kN, false},
    {"Des", "", kN, false},
    {"Diffactor", "", kN, false},
    {"ControllerType", "", kN, false},
    {"BPDes", "", kN, false},
    {"BPWeight", "", kN, false},
    {"BISDes", "", kN, false},
    {"BISWeight", "", kN, false},
    {"SEFDes", "", kN, false},
    {"SEFWeight", "", kN, false},
    {"MEFDes", "", kN, false},
    {"MEFWeight", "", kN, false},
    {"EMGDes", "", kN, false},
    {"EMGWeight", "", kN, false},
    {"unused", "", kN, false},
    {"unused", "", kN, false},
    {"unused", "", kN, false},
    {"unused", "", kN, false},
}};

bool NamesTheseColumns(std::string_view columnLine) {
  const std::vector<std::string> names = SplitFields(columnLine);
  if (names.size() != kExportColumns.size()) {
    return false;
  }
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (names[i] != kExportColumns[i].recordedName) {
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
  for (const ExportColumn& column : kExportColumns) {
    if (column.identifier.empty()) {
      continue;
    }
    std::string name(column.identifier);
    if (column.unit == ExportUnit::kConcentration) {
      name += ConcentrationSuffix(concentrationUnit);
    }
    header.push_back(name);
  }
  return header;
}

std::string_view Trimmed(std::string_view field) {
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return {};
  }
  return field.substr(start, field.find_last_not_of(' ') - start + 1);
}

std::vector<std::string> TableRow(const std::vector<std::string>& fields) {
  std::vector<std::string> row;
  for (std::size_t i = 0; i < kExportColumns.size() && i < fields.size(); ++i) {
    const ExportColumn& column = kExportColumns[i];
    if (column.identifier.empty()) {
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
