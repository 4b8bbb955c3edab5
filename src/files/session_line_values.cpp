#include "files/session_line_values.h"

#include <cstddef>

#include "files/line_number_format.h"
#include "files/record_layout.h"
#include "platform/system_mode.h"

namespace {

void AppendValue(std::string& line, float value) {
  line_format::AppendFixed(line, value, record_layout::kFixedWidth, record_layout::kFixedPrecision);
}

// Plasma steering and bolus/infusion (bit 0) record the target in the plasma target's column,
// effect-site steering in the effect-site target's column; the other one stays empty.
bool WritesTarget(record_layout::ColumnRole role, std::uint32_t systemMode) {
  const std::uint32_t targetMode = system_mode::TargetMode(systemMode);
  const bool plasma = (targetMode & system_mode::kPlasmaSteering) != 0;
  if (role == record_layout::ColumnRole::kPlasmaTarget) {
    return plasma;
  }
  return !plasma && (targetMode & system_mode::kEffectSiteSteering) != 0;
}

void AppendColumn(std::string& line, const record_layout::Column& column,
                  const SessionLineValues& v) {
  using record_layout::ColumnRole;
  constexpr float kUnused = -1.0f;
  switch (column.role) {
    case ColumnRole::kTime:
      line_format::AppendInteger(line, v.relativeTime);
      break;
    case ColumnRole::kValue:
    case ColumnRole::kClosedLoopTarget:
      AppendValue(line, v.*column.field);
      break;
    case ColumnRole::kPlasmaTarget:
    case ColumnRole::kEffectTarget:
      if (WritesTarget(column.role, v.systemMode)) {
        AppendValue(line, v.targetConcentration);
      }
      break;
    case ColumnRole::kUnused:
      AppendValue(line, kUnused);
      break;
    case ColumnRole::kSystemMode:
      line_format::AppendHexUpper(line, v.systemMode);
      break;
    case ColumnRole::kKind:
    case ColumnRole::kController:
      break;
  }
}

// The time, the values, the targets and the state word.
void AppendRecordedColumns(std::string& line, const SessionLineValues& v) {
  for (std::size_t i = record_layout::kTimeColumn; i <= record_layout::kSystemModeColumn; ++i) {
    line.push_back(',');
    AppendColumn(line, record_layout::kColumns[i], v);
  }
}

// A "CL" line continues with the controller's columns; every other line leaves them empty
// but for the last, which holds its message text.
void AppendControllerSeparators(std::string& line, int kind) {
  constexpr std::size_t kEmptyColumns =
      record_layout::kMessageColumn - record_layout::kFirstControllerColumn;
  line.push_back(',');
  if (kind != session_line_kind::kCL) {
    line.append(kEmptyColumns, ',');
  }
}

// The text ends the line with exactly one line break; a break inside it would split the
// record on disk and both halves would fail the checksum.
void AppendText(std::string& line, std::string_view text) {
  const std::size_t start = line.size();
  line += text;
  if (line.size() == start || line.back() != '\n') {
    line.push_back('\n');
  }
  for (std::size_t i = start; i + 1 < line.size(); ++i) {
    if (line[i] == '\n') {
      line[i] = ' ';
    }
  }
}

}  // namespace

std::string_view SessionLineKindText(int kind) {
  switch (kind) {
    case session_line_kind::kCL:
      return "CL";
    case session_line_kind::kPump:
      return "Pump";
    case session_line_kind::kMsg:
      return "Msg";
    default:
      return "";
  }
}

std::string FormatSessionLine(const SessionLineValues& values, std::string_view text, int kind) {
  constexpr std::size_t kTypicalLine = 256;
  std::string line;
  line.reserve(kTypicalLine + text.size());
  line += SessionLineKindText(kind);
  AppendRecordedColumns(line, values);
  AppendControllerSeparators(line, kind);
  AppendText(line, text);
  return line;
}
