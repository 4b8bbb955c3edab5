// IniSettingsStore: the per-user settings file, by default
// $XDG_CONFIG_HOME/Peloran/peloran.ini or $HOME/.config/Peloran/peloran.ini, shared by the
// GUI and the command-line program. Sections are "[Name]" lines, values "name=value" lines;
// names and values are escaped as ini_text_escaping.h describes, integers are decimal text.
//
// Reading opens the file anew on every call, so a value another process saved is seen at
// once. A file that is missing, unreadable, not a regular file, larger than kMaxFileBytes or
// damaged reads as missing values (see ini_document.h for what a line may hold); a value that
// is not a whole decimal number within the 32-bit range reads as missing for GetInt.
//
// Writing takes an advisory lock (flock) on "<file>.lock" beside the file, reads the file,
// changes the one value, writes the whole text to a temporary file in the same folder,
// flushes it to the disk and renames it over the file, then releases the lock; the folder is
// created (mode 0700) when missing. So a reader always sees a complete file, and two
// processes (or two store objects) writing at once never lose each other's values. A write
// fails (false, the old file untouched) when the folder cannot be written, the lock stays
// taken longer than the lock time-out, the present file exists but cannot be read (its
// values would otherwise be lost), the name or value holds a NUL byte or a name is empty, or
// the line or file would grow beyond what a reader accepts. A damaged file is replaced by a
// valid one on the next successful write.
//
// Threads: no state changes after construction; any thread may call any operation, and
// calls from several threads or processes are serialised by the file lock.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_settings_store.h"

namespace platform {

class IniSettingsStore : public TextSettingsStore {
 public:
  static constexpr std::size_t kMaxFileBytes = 1024 * 1024;
  static constexpr int kDefaultLockTimeoutMs = 2000;

  // The settings file for the given environment values: $XDG_CONFIG_HOME when it is an
  // absolute path, else $HOME/.config when HOME is absolute, each followed by
  // "Peloran/peloran.ini"; empty when neither serves.
  static std::string DefaultPath(std::string_view xdgConfigHome, std::string_view home);
  // The same from this process's environment; without HOME, the home folder of the user's
  // password entry.
  static std::string DefaultPathFromEnvironment();

  // A store on the file at `path`; an empty path is a store that has nothing and keeps nothing.
  explicit IniSettingsStore(std::string path, int lockTimeoutMs = kDefaultLockTimeoutMs);

  const std::string& Path() const { return path_; }
  std::string LockPath() const { return path_ + ".lock"; }

 private:
  std::optional<std::string> ReadText(std::string_view section,
                                      std::string_view name) const override;
  bool WriteText(std::string_view section, std::string_view name, std::string value) override;

  std::string path_;
  int lockTimeoutMs_;
};

}  // namespace platform
