// Where a device emulator takes its values from: a scripted table over device time first, then
// the constants given with --set, then the live values of the virtual patient (when there is
// one), then the device's own defaults.
//
// Threads: one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/value_script.h"

namespace devsim {

// A value a device takes from its source, with its default and what it means.
struct ValueSpec {
  std::string_view name;
  std::string_view defaultText;
  std::string_view meaning;
};

// Values that change as the program runs (the virtual patient's readings), by the names the
// emulators use; none for a name the source does not give.
class CLiveValues {
 public:
  virtual ~CLiveValues() = default;
  virtual std::optional<double> Value(std::string_view name) const = 0;
};

class CValueSource {
 public:
  // Reads "NAME=VALUE". False with a reason when it is not of that form.
  bool SetConstant(std::string_view assignment, std::string& error);
  void SetScript(CValueScript script) { script_ = std::move(script); }
  // `live` must outlive the source; null: none.
  void SetLive(const CLiveValues* live) { live_ = live; }

  // The value of `name` at device time `time_ms`; the default of `specs` when neither the
  // script nor a constant gives one.
  std::string Text(std::span<const ValueSpec> specs, std::string_view name,
                   std::int64_t time_ms) const;
  // As Text, read as a number; the default's number when the given text is not one.
  double Number(std::span<const ValueSpec> specs, std::string_view name,
                std::int64_t time_ms) const;

  // A name used by a constant or the script that `specs` does not know; empty when all are.
  std::string UnknownName(std::span<const ValueSpec> specs) const;

 private:
  std::map<std::string, std::string, std::less<>> constants_;
  CValueScript script_;
  const CLiveValues* live_ = nullptr;
};

}  // namespace devsim
