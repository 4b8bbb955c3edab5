// libFuzzer target for the checksummed line reader: the input is the contents of a file,
// read back through CDataFile as a replay or a settings import reads it, once line by line of
// any length and once through a small line buffer, in text and in raw mode. Every line handed
// out ends with its single line feed and carries the checksum it was stored with; a line from
// the buffer reader fits its buffer. The file lives in memory (an anonymous memory file), so
// the target touches no disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/data_file.h"
#include "fuzz_check.h"

namespace {

constexpr std::size_t kSmallBuffer = 64;

// One anonymous file for the whole run, rewritten for every input.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("data_file_fuzz", 0)) { fuzz::Require(fd_ >= 0); }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void Fill(const std::uint8_t* data, std::size_t size) {
    fuzz::Require(ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0);
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = write(fd_, data + written, size - written);
      fuzz::Require(n > 0);
      written += static_cast<std::size_t>(n);
    }
  }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

void RequireCheckedLine(const std::string& line) {
  fuzz::Require(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
}

void ReadWhole(const std::string& path, bool rawMode) {
  CDataFile file;
  if (file.Open(path, true, files::OverwritePolicy::Refuse(), rawMode, true) != CDataFile::kOk) {
    return;
  }
  std::string line;
  while (file.ReadLine(line) == CDataFile::kOk) {
    RequireCheckedLine(line);
  }
  fuzz::Require(line.empty());
}

void ReadThroughBuffer(const std::string& path, bool rawMode, bool checksummed) {
  CDataFile file;
  if (file.Open(path, true, files::OverwritePolicy::Refuse(), rawMode, checksummed) !=
      CDataFile::kOk) {
    return;
  }
  char buffer[kSmallBuffer + 1];
  buffer[kSmallBuffer] = 'x';
  while (file.ReadLine(buffer, kSmallBuffer) == CDataFile::kOk) {
    fuzz::Require(std::memchr(buffer, '\0', kSmallBuffer) != nullptr);
  }
  fuzz::Require(buffer[kSmallBuffer] == 'x');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile memory;
  memory.Fill(data, size);
  const std::string path = memory.Path();
  for (const bool rawMode : {false, true}) {
    ReadWhole(path, rawMode);
    ReadThroughBuffer(path, rawMode, true);
    ReadThroughBuffer(path, rawMode, false);
  }
  return 0;
}
