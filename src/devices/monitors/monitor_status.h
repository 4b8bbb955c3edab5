// MonitorStatus: the condition code every monitor driver keeps, and its text for the device
// status line.
//
// A higher code is the more serious condition. Drivers raise the code on trouble and lower it
// only when things went well again. Codes 1..14 belong to the serial port and never occur
// here; GetStatus of a driver reports a serial error before any of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct MonitorStatus {
  static constexpr std::int16_t kOk = 0;
  static constexpr std::int16_t kTooManyArtefacts = 33;
  static constexpr std::int16_t kNotAssigned34 = 34;
  static constexpr std::int16_t kNotAssigned35 = 35;
  static constexpr std::int16_t kNotAssigned36 = 36;
  static constexpr std::int16_t kLowSignalQuality = 37;
  static constexpr std::int16_t kNoData = 38;
  static constexpr std::int16_t kReceiveError = 39;
  static constexpr std::int16_t kNoStringReceived = 40;
  static constexpr std::int16_t kDeviceNotFound = 41;
  static constexpr std::int16_t kSetupError = 42;

  // Texts are padded with blanks to this width at least, so that a short text fully covers a
  // longer one shown before it in the view.
  static constexpr std::size_t kTextWidth = 39;

  static bool IsMonitorCode(int code) {
    return code == kOk || (code >= kTooManyArtefacts && code <= kSetupError);
  }

  // The padded text of a monitor code; empty for a code that is not one.
  static std::string Text(int code);
};
