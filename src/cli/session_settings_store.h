// SessionSettingsStore: the settings store a headless session gets. Reads come from the user's
// store; writes reach it only when the user asked for it (--save-settings). Otherwise they are
// kept in memory for this run, so the session reads back what it wrote while the user's file
// stays as it was.
//
// Threads: any thread; the in-memory values are guarded by the memory store's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/memory_settings_store.h"
#include "platform/settings_store.h"

namespace cli {

class SessionSettingsStore final : public platform::SettingsStore {
 public:
  // `store` must outlive this object.
  SessionSettingsStore(platform::SettingsStore& store, bool saveSettings);

  std::int32_t GetInt(std::string_view section, std::string_view name,
                      std::int32_t defaultValue) const override;
  std::string GetText(std::string_view section, std::string_view name,
                      std::string_view defaultValue) const override;
  bool SetInt(std::string_view section, std::string_view name, std::int32_t value) override;
  bool SetText(std::string_view section, std::string_view name, std::string_view value) override;
  // Whether a write that --save-settings asked for was refused by the user's store.
  bool SaveFailed() const { return saveFailed_.load(); }

 private:
  // The store that holds the value now: this run's memory once the run wrote it, else the
  // user's store.
  const platform::SettingsStore& HolderOf(std::string_view section, std::string_view name) const;
  bool Saved(bool written);

  platform::SettingsStore& store_;
  const bool saveSettings_;
  platform::MemorySettingsStore keptForThisRun_;
  std::atomic<bool> saveFailed_{false};
};

}  // namespace cli
