#include "files/session_line_values.h"

#include <initializer_list>

#include "files/line_number_format.h"
#include "platform/system_mode.h"

namespace {

// Every column after the state word of a line that is not a "CL" line is empty, so that the
// message text lands in column 46.
constexpr std::string_view kEmptyControllerColumns = ",,,,,,,,,,,,,,,,,";

constexpr int kValueWidth = 5;
constexpr int kValueDecimals = 2;

void AppendValue(std::string& line, float value) {
  line_format::AppendFixed(line, value, kValueWidth, kValueDecimals);
}

void AppendValues(std::string& line, std::initializer_list<float> values) {
  for (const float value : values) {
    line.push_back(',');
    AppendValue(line, value);
  }
}

void AppendTimeAndValues(std::string& line, const SessionLineValues& v) {
  line_format::AppendInteger(line, v.relativeTime);
  AppendValues(
      line, {v.plasmaConcentration, v.effectConcentration, v.infRate, v.bolusToGo, v.volumeInfused,
             v.sef, v.mef, v.bis, v.sqi, v.emg, v.anemonIndex, v.anemonTrend, v.heartRate,
             v.nibpSys, v.nibpMean, v.nibpDia, v.saturation, v.etCO2});
}

// Plasma steering and bolus/infusion (bit 0) record the target in column 20, effect-site
// steering in column 21.
void AppendTargetColumns(std::string& line, const SessionLineValues& v) {
  const std::uint32_t targetMode = system_mode::TargetMode(v.systemMode);
  if ((targetMode & system_mode::kPlasmaSteering) != 0) {
    line.push_back(',');
    AppendValue(line, v.targetConcentration);
    line.push_back(',');
  } else if ((targetMode & system_mode::kEffectSiteSteering) != 0) {
    line += ",,";
    AppendValue(line, v.targetConcentration);
  } else {
    line += ",,";
  }
}

void AppendClosedLoopTargetsAndMode(std::string& line, const SessionLineValues& v) {
  constexpr float kUnused = -1.0f;
  AppendValues(line,
               {v.bpTarget, v.bisTarget, v.sefTarget, v.mefTarget, v.emgTarget, kUnused, kUnused});
  line.push_back(',');
  line_format::AppendHexUpper(line, v.systemMode);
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
  line.push_back(',');
  AppendTimeAndValues(line, values);
  AppendTargetColumns(line, values);
  AppendClosedLoopTargetsAndMode(line, values);
  line += kind == session_line_kind::kCL ? std::string_view(",") : kEmptyControllerColumns;
  AppendText(line, text);
  return line;
}
