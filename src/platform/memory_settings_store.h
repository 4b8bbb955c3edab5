// MemorySettingsStore: a settings store held in memory, for tests and for runs that must not
// touch the user's file. Values are kept as text, integers as decimal text, and read back by
// the same rules as the file store (both are text stores, platform/text_settings_store.h), so
// code under test sees what it would see on disk. It keeps a log of every accepted write and of
// every read, in order, for tests of the fixed orders in which the settings are read and written.
//
// Threads: every operation takes the store's lock; any thread may call any operation.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/locked_copy.h"
#include "platform/text_settings_store.h"

namespace platform {

// Section and value name of one entry.
using SettingsKey = std::pair<std::string, std::string>;

struct SettingsWrite {
  std::string section;
  std::string name;
  std::string text;  // the stored text: decimal digits for an integer

  bool operator==(const SettingsWrite&) const = default;
};

// A write is false, and nothing stored or logged, for an empty name or a NUL byte (as the file
// store does) or while writes are refused.
class MemorySettingsStore : public TextSettingsStore {
 public:
  // Inspection for tests; none of these is logged as a read.
  std::optional<std::string> Stored(std::string_view section, std::string_view name) const;
  std::map<SettingsKey, std::string> Values() const { return LockedCopy(mutex_, values_); }
  std::vector<SettingsWrite> WriteLog() const { return LockedCopy(mutex_, writes_); }
  std::vector<SettingsKey> WrittenKeys() const;
  std::vector<SettingsKey> ReadKeys() const { return LockedCopy(mutex_, reads_); }
  void ClearLogs();

  // Makes every later write fail, as a full disk or a read-only folder would.
  void RefuseWrites(bool refuse);

 private:
  std::optional<std::string> ReadText(std::string_view section,
                                      std::string_view name) const override;
  bool WriteText(std::string_view section, std::string_view name, std::string text) override;
  std::optional<std::string> FindLocked(std::string_view section, std::string_view name) const;

  mutable std::mutex mutex_;
  std::map<SettingsKey, std::string> values_;
  std::vector<SettingsWrite> writes_;
  mutable std::vector<SettingsKey> reads_;
  bool refuseWrites_ = false;
};

}  // namespace platform
