// One data line of the session data file: the values it records and the text it is built into.
//
// The columns, their order, units and number formats are those of the record table
// (files/record_layout.h), which Track and Calculation sessions read back with; a recording
// stays replayable only while that layout holds. Column 0 is the line kind, column 1 the
// session second, columns 2..19 the concentrations, pump and monitor values, 20/21 the target
// concentration (plasma or effect-site column by the steering mode), 22..26 the closed-loop
// targets, 27/28 unused (-1.00), 29 the state word in hex, and 30..46 the controller's columns
// of a "CL" line or, in every other line, empty columns with a message text in column 46.
//
// Threads: a plain value and a pure function; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Kind codes of a data line, as the writers pass them; any other code writes an empty kind.
namespace session_line_kind {
inline constexpr int kCL = 0;
inline constexpr int kPump = 1;
inline constexpr int kMsg = 2;
}  // namespace session_line_kind

// What one data line records. The document fills it from the model, the pump and the monitors,
// or, in a Calculation session, columns 2..19 from the replayed record.
struct SessionLineValues {
  std::int32_t relativeTime = 0;  // session seconds

  // Columns 2..19.
  float plasmaConcentration = 0.0f;
  float effectConcentration = 0.0f;
  float infRate = 0.0f;        // ml/h
  float bolusToGo = 0.0f;      // ml
  float volumeInfused = 0.0f;  // ml
  float sef = 0.0f;
  float mef = 0.0f;
  float bis = 0.0f;
  float sqi = 0.0f;
  float emg = 0.0f;
  float anemonIndex = 0.0f;
  float anemonTrend = 0.0f;
  float heartRate = 0.0f;
  float nibpSys = 0.0f;
  float nibpMean = 0.0f;
  float nibpDia = 0.0f;
  float saturation = 0.0f;
  float etCO2 = 0.0f;

  // Written in column 20 or 21 (or neither) by the TargetMode bits of systemMode.
  float targetConcentration = 0.0f;
  std::uint32_t systemMode = 0;

  // Closed-loop target table entries 1, 2, 3, 4 and 8 (columns 22..26).
  float bpTarget = 0.0f;
  float bisTarget = 0.0f;
  float sefTarget = 0.0f;
  float mefTarget = 0.0f;
  float emgTarget = 0.0f;
};

// The text of column 0 for a kind code: "CL", "Pump", "Msg", or empty.
std::string_view SessionLineKindText(int kind);

// The whole line, ending with exactly one line break. `text` is the message of a "Msg" line
// (column 46), the controller's columns 30..46 of a "CL" line, or empty. A line break inside
// `text` becomes a blank, so one record always stays one line on disk.
std::string FormatSessionLine(const SessionLineValues& values, std::string_view text, int kind);
