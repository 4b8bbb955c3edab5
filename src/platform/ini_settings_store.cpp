#include "platform/ini_settings_store.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ini_document.h"

namespace platform {

namespace {

constexpr mode_t kNewFileMode = 0600;
constexpr mode_t kNewFolderMode = 0700;
constexpr auto kLockRetryInterval = std::chrono::milliseconds(5);

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&&) = delete;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and tells whether the kernel reported a late write error.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

enum class FileState { kMissing, kRead, kDamaged, kUnreadable };

struct FileContents {
  FileState state = FileState::kMissing;
  std::string text;
  mode_t mode = kNewFileMode;
};

// Appends what is left of the file; false on a read error. Stops past `limit` bytes.
bool ReadAll(int fd, std::string& text, std::size_t limit) {
  char buffer[8192];
  while (text.size() <= limit) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) {
      return true;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

// The whole settings file. O_NONBLOCK keeps a FIFO put in its place from blocking the open.
FileContents ReadSettingsFile(const std::string& path) {
  FileContents contents;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) {
    contents.state = errno == ENOENT ? FileState::kMissing : FileState::kUnreadable;
    return contents;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    contents.state = FileState::kUnreadable;
    return contents;
  }
  contents.mode = status.st_mode & 07777;
  if (!ReadAll(fd.get(), contents.text, IniSettingsStore::kMaxFileBytes)) {
    contents.state = FileState::kUnreadable;
    contents.text.clear();
    return contents;
  }
  contents.state = FileState::kRead;
  if (contents.text.size() > IniSettingsStore::kMaxFileBytes) {
    contents.state = FileState::kDamaged;
    contents.text.clear();
  }
  return contents;
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates every missing folder of `folder`, each private to the user.
bool MakeFolders(const std::filesystem::path& folder) {
  if (folder.empty() || IsDirectory(folder.string())) {
    return true;
  }
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    const std::string name = partial.string();
    if (::mkdir(name.c_str(), kNewFolderMode) != 0 && !(errno == EEXIST && IsDirectory(name))) {
      return false;
    }
  }
  return true;
}

// The exclusive lock on the lock file, waiting at most `timeoutMs`; invalid when not taken.
UniqueFd TakeLock(const std::string& lockPath, int timeoutMs) {
  UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, kNewFileMode));
  if (!fd.valid()) {
    return fd;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) {
      continue;
    }
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      return UniqueFd();
    }
    std::this_thread::sleep_for(kLockRetryInterval);
  }
  return fd;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(fd, text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

// Makes the rename itself survive a power cut. Some file systems cannot sync a folder; the
// new file is in place either way, so this is not a failure of the write.
void SyncFolder(const std::filesystem::path& folder) {
  const std::string name = folder.empty() ? std::string(".") : folder.string();
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) {
    ::fsync(fd.get());
  }
}

// Writes `text` to a new file beside `path`, on the disk, and renames it over `path`.
bool ReplaceFile(const std::string& path, std::string_view text, mode_t mode) {
  std::string temporary = path + ".tmp-XXXXXX";
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return false;
  }
  const bool written = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), text) &&
                       ::fsync(fd.get()) == 0 && fd.Close() &&
                       ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(std::filesystem::path(path).parent_path());
  return true;
}

bool IsAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string HomeOfPasswordEntry() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

std::string IniSettingsStore::DefaultPath(std::string_view xdgConfigHome, std::string_view home) {
  std::filesystem::path folder;
  if (IsAbsolute(xdgConfigHome)) {
    folder = std::filesystem::path(xdgConfigHome);
  } else if (IsAbsolute(home)) {
    folder = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return (folder / "Peloran" / "peloran.ini").lexically_normal().string();
}

std::string IniSettingsStore::DefaultPathFromEnvironment() {
  const char* xdgConfigHome = ::getenv("XDG_CONFIG_HOME");
  const char* home = ::getenv("HOME");
  const std::string homeFolder = home != nullptr && IsAbsolute(home) ? home : HomeOfPasswordEntry();
  return DefaultPath(xdgConfigHome != nullptr ? xdgConfigHome : "", homeFolder);
}

IniSettingsStore::IniSettingsStore(std::string path, int lockTimeoutMs)
    : path_(std::move(path)), lockTimeoutMs_(lockTimeoutMs) {}

std::optional<std::string> IniSettingsStore::ReadText(std::string_view section,
                                                      std::string_view name) const {
  if (path_.empty()) {
    return std::nullopt;
  }
  const auto contents = ReadSettingsFile(path_);
  if (contents.state != FileState::kRead) {
    return std::nullopt;
  }
  const auto document = IniDocument::Parse(contents.text);
  const std::string* value = document.Find(section, name);
  return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

bool IniSettingsStore::WriteText(std::string_view section, std::string_view name,
                                 std::string value) {
  if (path_.empty()) {
    return false;
  }
  if (!MakeFolders(std::filesystem::path(path_).parent_path())) {
    return false;
  }
  const UniqueFd lock = TakeLock(LockPath(), lockTimeoutMs_);
  if (!lock.valid()) {
    return false;
  }
  const auto contents = ReadSettingsFile(path_);
  if (contents.state == FileState::kUnreadable) {
    return false;
  }
  auto document =
      contents.state == FileState::kRead ? IniDocument::Parse(contents.text) : IniDocument();
  if (!document.Set(section, name, value)) {
    return false;
  }
  const std::string text = document.Serialize();
  return text.size() <= kMaxFileBytes && ReplaceFile(path_, text, contents.mode);
}

}  // namespace platform
