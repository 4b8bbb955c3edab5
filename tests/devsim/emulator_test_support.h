// Driving an emulator in tests: bytes in at a device time, then everything it sent once the
// line has had time to carry it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/device_emulator.h"

namespace devsim_test {

// Long enough for the slowest line to carry the longest frame (634 bytes at 19200 baud).
inline constexpr std::int64_t kLineTime_ms = 1000;

inline std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Sends `command` at `now_ms` and returns what came back by the end of the line time
// (without moving the device's own time on).
inline std::string Exchange(devsim::CDeviceEmulator& emulator, std::string_view command,
                            std::int64_t now_ms) {
  emulator.Receive(Bytes(command), now_ms);
  return AsText(emulator.TakeOutput(now_ms + kLineTime_ms));
}

// Ticks from `from_ms` to `to_ms` in steps of 10 ms, as the server does, collecting output.
inline std::vector<std::uint8_t> RunFor(devsim::CDeviceEmulator& emulator, std::int64_t from_ms,
                                        std::int64_t to_ms) {
  std::vector<std::uint8_t> out;
  for (std::int64_t t = from_ms; t <= to_ms; t += 10) {
    emulator.Tick(t);
    const std::vector<std::uint8_t> part = emulator.TakeOutput(t);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Constants "NAME=VALUE", faults "KIND@S[+D]" and a script text.
inline devsim::EmulatorSetup SetupWith(std::initializer_list<std::string> constants,
                                       std::initializer_list<std::string> faults = {},
                                       std::string_view script = {}) {
  devsim::EmulatorSetup setup;
  std::string error;
  for (const std::string& constant : constants) {
    setup.values.SetConstant(constant, error);
  }
  devsim::CValueScript table;
  table.Parse(script, error);
  setup.values.SetScript(std::move(table));
  for (const std::string& text : faults) {
    devsim::Fault fault;
    if (devsim::ParseFault(text, fault, error)) {
      setup.faults.Add(fault);
    }
  }
  return setup;
}

}  // namespace devsim_test
