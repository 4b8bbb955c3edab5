#include "session/files/session_line_values.h"

#include <cstdarg>
#include <cstdio>

#include "session/system_mode.h"

namespace {

// Every column after the state word of a line that is not a "CL" line is empty, so that the
// message text lands in column 46.
constexpr std::string_view kEmptyControllerColumns = ",,,,,,,,,,,,,,,,,";

__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& line, const char* format,
                                                        ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length > 0) {
    const std::size_t start = line.size();
    line.resize(start + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(line.data() + start, static_cast<std::size_t>(length) + 1, format, arguments);
    line.resize(start + static_cast<std::size_t>(length));
  }
  va_end(arguments);
}

void AppendTimeAndValues(std::string& line, const SessionLineValues& v) {
  AppendFormat(line,
               "%d,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,"
               "%5.2f,%5.2f,%5.2f,%5.2f,%5.2f",
               static_cast<int>(v.relativeTime), v.plasmaConcentration, v.effectConcentration,
               v.infRate, v.bolusToGo, v.volumeInfused, v.sef, v.mef, v.bis, v.sqi, v.emg,
               v.anemonIndex, v.anemonTrend, v.heartRate, v.nibpSys, v.nibpMean, v.nibpDia,
               v.saturation, v.etCO2);
}

// Plasma steering and bolus/infusion (bit 0) record the target in column 20, effect-site
// steering in column 21.
void AppendTargetColumns(std::string& line, const SessionLineValues& v) {
  const std::uint32_t targetMode = system_mode::TargetMode(v.systemMode);
  if ((targetMode & system_mode::kPlasmaSteering) != 0) {
    AppendFormat(line, ",%5.2f,", v.targetConcentration);
  } else if ((targetMode & system_mode::kEffectSiteSteering) != 0) {
    AppendFormat(line, ",,%5.2f", v.targetConcentration);
  } else {
    line += ",,";
  }
}

void AppendClosedLoopTargetsAndMode(std::string& line, const SessionLineValues& v) {
  constexpr float kUnused = -1.0f;
  AppendFormat(line, ",%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%X", v.bpTarget, v.bisTarget,
               v.sefTarget, v.mefTarget, v.emgTarget, kUnused, kUnused,
               static_cast<unsigned>(v.systemMode));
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
  std::string line(SessionLineKindText(kind));
  line.push_back(',');
  AppendTimeAndValues(line, values);
  AppendTargetColumns(line, values);
  AppendClosedLoopTargetsAndMode(line, values);
  line += kind == session_line_kind::kCL ? std::string_view(",") : kEmptyControllerColumns;
  AppendText(line, text);
  return line;
}
