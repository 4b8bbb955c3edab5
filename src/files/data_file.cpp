#include "files/data_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/lockstep.h"

CDataFile::CDataFile(platform::WarningHost* warnings) : warnings_(warnings) {}

CDataFile::CDataFile(platform::WarningHost* warnings, std::string_view name, bool forReading,
                     const files::OverwritePolicy& overwrite, bool rawMode, bool checksummed)
    : warnings_(warnings), checksummed_(checksummed) {
  Open(name, forReading, overwrite, rawMode, checksummed);
}

CDataFile::~CDataFile() {
  Close();
}

unsigned char CDataFile::Checksum(std::string_view textWithLineBreak) {
  unsigned sum = 9;
  for (char c : textWithLineBreak) {
    sum += static_cast<unsigned char>(c);
  }
  return static_cast<unsigned char>((sum & 0xFFu) | 0x80u);
}

void CDataFile::Show(const std::string& text) {
  if (warnings_ != nullptr) {
    warnings_->ReportWarning(text);
  }
}

// A file that does not exist yet is always created; an existing one only as the caller's
// policy says.
bool CDataFile::MayReplace(const std::string& name, const files::OverwritePolicy& overwrite) {
  std::FILE* probe = std::fopen(name.c_str(), "r");
  if (probe == nullptr) {
    return true;
  }
  std::fclose(probe);
  return overwrite.MayOverwrite(name);
}

// A path that names something other than a plain file is refused before it is opened: opening
// a pipe would block until someone reads it, and a device or a folder holds no recording.
bool CDataFile::IsPlainFileOrAbsent(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

// A file written is locked (flock) for as long as it is open, before it is emptied: a second
// session on the same names, or a writer over a recording a replay reads, is refused instead
// of interleaving its lines with the first one's.
CDataFile::Opened CDataFile::OpenLockedForWriting(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    return Opened::kFailed;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Opened::kFailed;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    ::close(fd);
    return errno == EWOULDBLOCK ? Opened::kInUse : Opened::kFailed;
  }
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return Opened::kFailed;
  }
  file_ = ::fdopen(fd, "w+b");
  if (file_ == nullptr) {
    ::close(fd);
    return Opened::kFailed;
  }
  return Opened::kOpen;
}

// Probed before the overwrite rules run, so that a file another session holds is never emptied.
bool CDataFile::IsLockedByAnother(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  const bool held = locked != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool CDataFile::OpenStream(const std::string& name, bool forReading) {
  // Line ends are translated by this class itself, so the stream is always binary.
  if (!forReading) {
    return OpenLockedForWriting(name) == Opened::kOpen;
  }
  file_ = std::fopen(name.c_str(), "rb");
  if (file_ == nullptr) {
    return false;
  }
  struct stat info {};
  if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

int CDataFile::Open(std::string_view name, bool forReading, const files::OverwritePolicy& overwrite,
                    bool rawMode, bool checksummed) {
  checksummed_ = checksummed;
  rawMode_ = rawMode;
  Close();
  losses_ = std::make_shared<LineLosses>();
  if (name.empty()) {
    return kOk;
  }
  const std::string path(name);
  if (!IsPlainFileOrAbsent(path)) {
    Show(path + " is no plain file (a folder, a device or a pipe) and cannot be used.");
    return kCannotOpen;
  }
  const bool mayOpen = forReading || MayReplace(path, overwrite);
  if (!forReading && mayOpen && IsLockedByAnother(path)) {
    Show(path + " is in use by another session or a replay and cannot be written.");
    return kCannotOpen;
  }
  if (!mayOpen || !OpenStream(path, forReading)) {
    Show(path + " file does not exist or cannot be opened for writing.");
    return kCannotOpen;
  }
  Rewind();
  if (checksummed_ && forReading) {
    std::string first;
    if (ReadLine(first) != kOk || first.find(kHeaderText) == std::string::npos) {
      Close();
      Show(path + " is no valid file or has wrong version number.");
      return kNotChecksummed;
    }
  } else if (checksummed_) {
    const int written = WriteLine(std::string(kHeaderText) + "\n");
    if (written != kOk) {
      return written;
    }
  }
  return kOk;
}

void CDataFile::SetWriter(CSessionFileWriter* writer, platform::Clock* clock) {
  writer_ = writer;
  writerClock_ = clock;
}

bool CDataFile::WritesThroughWriter() const {
  if (writer_ == nullptr) {
    return false;
  }
  platform::Lockstep* const lockstep =
      writerClock_ != nullptr ? writerClock_->GetLockstep() : nullptr;
  return lockstep == nullptr || platform::CurrentLockstepBinding().lockstep == lockstep;
}

// A file is closed or rewound only once its queued lines are on disk. A write that hangs (a
// stalled disk) is waited for a while; after it the file is left as it is rather than closed
// under the writer.
void CDataFile::WaitForQueuedLines() {
  constexpr std::uint32_t kQueuedLinesWaitMs = 5000;
  if (writer_ != nullptr && file_ != nullptr && !writer_->Drain(kQueuedLinesWaitMs)) {
    file_ = nullptr;
  }
}

std::string CDataFile::Translated(std::string_view text) const {
  std::string bytes;
  for (const char c : text) {
    if (c == '\n' && !rawMode_) {
      bytes.push_back('\r');
    }
    bytes.push_back(c);
  }
  return bytes;
}

int CDataFile::SubmitBytes(std::string bytes) {
  // The stream, not the member: Close waits for the queued lines, and a stream left to a
  // write that hangs is never closed, so it outlives every job that holds it.
  const std::int64_t lostBefore = losses_->lost.load();
  std::string lineEnd = endsCutLines_ ? Translated("\n") : std::string();
  const bool queued = writer_->Write([file = file_, bytes = std::move(bytes), losses = losses_,
                                      lostBefore, lineEnd = std::move(lineEnd)] {
    if (!lineEnd.empty() && losses->cut.load()) {
      if (!WriteWhole(file, lineEnd)) {
        losses->Lost();
        return;
      }
      losses->cut.store(false);
    }
    if (!WriteWhole(file, bytes)) {
      losses->cut.store(true);
      losses->Lost();
    } else {
      losses->Written(lostBefore);
    }
  });
  if (!queued) {
    losses_->Lost();
    return kWriteFailed;
  }
  return kOk;
}

// Written and flushed; a refusal is cleared from the stream so that the next write is tried.
bool CDataFile::WriteWhole(std::FILE* file, const std::string& bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fflush(file) != 0 || !written) {
    std::clearerr(file);
    return false;
  }
  return true;
}

int CDataFile::CountWritten(bool written, std::int64_t lostBefore) {
  if (!written) {
    losses_->cut.store(true);
    losses_->Lost();
    return kWriteFailed;
  }
  losses_->Written(lostBefore);
  return kOk;
}

int CDataFile::Close() {
  WaitForQueuedLines();
  if (file_ != nullptr) {
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
  }
  return kOk;
}

int CDataFile::Rewind() {
  WaitForQueuedLines();
  if (file_ != nullptr) {
    std::rewind(file_);
  }
  return kOk;
}

bool CDataFile::WriteTranslated(std::string_view text) {
  if (rawMode_) {
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  }
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lineFeed = text.find('\n', start);
    const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
    const std::size_t count = end - start;
    if (std::fwrite(text.data() + start, 1, count, file_) != count) {
      return false;
    }
    if (lineFeed != std::string_view::npos && std::fwrite("\r\n", 1, 2, file_) != 2) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

int CDataFile::WriteBareLineEnd() {
  if (file_ == nullptr) {
    return kNoFile;
  }
  const std::int64_t lostBefore = losses_->lost.load();
  const bool written = WriteTranslated("\n");
  const bool flushed = std::fflush(file_) == 0;
  if (!written || !flushed) {
    std::clearerr(file_);
  }
  return CountWritten(written && flushed, lostBefore);
}

int CDataFile::WriteLine(std::string_view text) {
  if (file_ == nullptr) {
    return kNoFile;
  }
  const std::int64_t lostBefore = losses_->lost.load();
  const bool throughWriter = WritesThroughWriter();
  if (!checksummed_ && throughWriter) {
    return SubmitBytes(Translated(text));
  }
  bool written = true;
  if (!checksummed_) {
    if (!EndCutLine()) {
      return kWriteFailed;
    }
    written = WriteTranslated(text);
  } else {
    if (text.empty() || text.back() != '\n') {
      std::fflush(file_);
      return kNoLineBreak;
    }
    // A line break inside the text would split the record on disk and both halves would fail
    // their checksum; written as a blank, the record stays one readable line.
    std::string whole(text);
    std::replace(whole.begin(), whole.end() - 1, '\n', ' ');
    const char tail[3] = {'\t', static_cast<char>(Checksum(whole)), '\n'};
    if (throughWriter) {
      return SubmitBytes(Translated(std::string_view(whole).substr(0, whole.size() - 1)) +
                         Translated(std::string_view(tail, sizeof tail)));
    }
    if (!EndCutLine()) {
      return kWriteFailed;
    }
    written = WriteTranslated(std::string_view(whole).substr(0, whole.size() - 1)) &&
              WriteTranslated(std::string_view(tail, sizeof tail));
  }
  const bool flushed = std::fflush(file_) == 0;
  if (!written || !flushed) {
    std::clearerr(file_);
  }
  return CountWritten(written && flushed && !IsRemoved(), lostBefore);
}

// Ends the part of a refused line left on disk (when the owner asked for it); false when the
// line end itself was refused, which loses the line about to be written.
bool CDataFile::EndCutLine() {
  if (!endsCutLines_ || !losses_->cut.load()) {
    return true;
  }
  if (!WriteWhole(file_, Translated("\n"))) {
    losses_->Lost();
    return false;
  }
  losses_->cut.store(false);
  return true;
}

// A file whose name was removed (its folder deleted during the session) still takes every
// line, but nobody will ever read them: they count as lines the system refused.
bool CDataFile::IsRemoved() const {
  struct stat info {};
  return fstat(fileno(file_), &info) == 0 && info.st_nlink == 0;
}

// Reads through the next line feed, to the end of the file, or until `limit` characters are
// in `line`. In text mode CR LF reads as a single LF, as on the original platform.
int CDataFile::ReadRawLine(std::string& line, std::size_t limit) {
  line.clear();
  int c = 0;
  while (line.size() < limit && (c = std::getc(file_)) != EOF) {
    if (c == '\r' && !rawMode_) {
      const int next = std::getc(file_);
      if (next == '\n') {
        c = next;
      } else if (next != EOF) {
        std::ungetc(next, file_);
      }
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') {
      break;
    }
  }
  return line.empty() ? kEndOfFile : kOk;
}

// A checksummed line on reading is text, TAB, checksum byte, LF; it is accepted when the
// checksum matches and then left as text plus LF.
bool CDataFile::VerifyAndStrip(std::string& line) const {
  if (line.size() < 3 || line.back() != '\n' || line[line.size() - 3] != '\t') {
    return false;
  }
  const unsigned char stored = static_cast<unsigned char>(line[line.size() - 2]);
  std::string text = line.substr(0, line.size() - 3);
  text.push_back('\n');
  if (Checksum(text) != stored) {
    return false;
  }
  line = std::move(text);
  return true;
}

int CDataFile::ReadLine(std::string& line) {
  if (file_ == nullptr) {
    line.clear();
    return kNoFile;
  }
  for (;;) {
    if (ReadRawLine(line) != kOk) {
      line.clear();
      return kEndOfFile;
    }
    if (!checksummed_ || VerifyAndStrip(line)) {
      return kOk;
    }
  }
}

int CDataFile::ReadLine(char* buffer, std::size_t size) {
  if (file_ == nullptr) {
    return kNoFile;
  }
  if (buffer == nullptr || size == 0) {
    return kEndOfFile;
  }
  buffer[0] = '\0';
  std::string line;
  if (!checksummed_) {
    // A plain line longer than the buffer is handed out in pieces, as a buffered stream does.
    if (ReadRawLine(line, size - 1) != kOk) {
      return kEndOfFile;
    }
  } else {
    for (;;) {
      if (ReadRawLine(line) != kOk) {
        return kEndOfFile;
      }
      // A line too long for the caller's buffer cannot be delivered whole: skipped as damaged.
      if (VerifyAndStrip(line) && line.size() <= size - 1) {
        break;
      }
    }
  }
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\0';
  return kOk;
}
