// CDataFile: the line file behind every data, dump, report and log file of a session.
//
// Lines are written whole and flushed at once, so a crash or a pulled plug loses at most the
// line being written. A checksummed file protects every line with one byte (TAB, checksum,
// line end) and starts with a header line that readers use to recognise it; damaged lines are
// skipped silently on reading. Text mode writes CR LF line ends, so files stay byte-compatible
// with recordings made on the original platform; reading accepts CR LF and LF alike.
//
// With a file writer (SetWriter) each line is made ready on the caller's thread and written,
// with its flush, by the writer's thread, so that a slow or full disk never holds the caller
// up; a thread outside the lockstep of virtual time writes its line itself.
//
// Threads: no lock of its own. Callers writing one file from several threads serialise.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "files/overwrite_policy.h"
#include "files/session_file_writer.h"
#include "platform/clock.h"
#include "platform/warning_host.h"

class CDataFile {
 public:
  static constexpr int kOk = 0;
  static constexpr int kCannotOpen = -1;
  static constexpr int kNoLineBreak = -2;
  // The operating system refused the write (disk full, device gone), or the file's name is
  // gone (its folder was deleted). Lines written before stay on disk, as every line is
  // flushed on its own.
  static constexpr int kWriteFailed = -3;
  static constexpr int kNoFile = -4;
  static constexpr int kNotChecksummed = -5;
  static constexpr int kEndOfFile = -8;

  static constexpr std::string_view kHeaderText = "PLR checked files version  1.00";

  // `warnings` receives the texts that say why a file cannot be used; without one, nothing is
  // shown.
  explicit CDataFile(platform::WarningHost* warnings = nullptr);
  CDataFile(platform::WarningHost* warnings, std::string_view name, bool forReading,
            const files::OverwritePolicy& overwrite, bool rawMode, bool checksummed);
  virtual ~CDataFile();

  CDataFile(const CDataFile&) = delete;
  CDataFile& operator=(const CDataFile&) = delete;

  // Lines written after this go through `writer` (null: written at once); `clock` tells
  // whether the caller takes part in a lockstep. Through the writer WriteLine answers kOk once
  // the line is queued, kWriteFailed when the queue is full; Close and Rewind wait for the
  // queued lines first. Both must outlive the file; set while it is closed.
  void SetWriter(CSessionFileWriter* writer, platform::Clock* clock);
  platform::WarningHost* GetWarningHost() const { return warnings_; }
  // After a refused write, the next line first ends the part of the refused one left on disk
  // with a bare line end, so that it stays readable (the cut part fails its checksum alone).
  // For owners that do not end cut lines themselves; set while the file is closed.
  void SetEndsCutLines(bool ends) { endsCutLines_ = ends; }

  // A path that exists and is no plain file (a folder, a device, a pipe) is refused with
  // kCannotOpen and a message, for reading and for writing. A file open for writing is locked
  // (flock) until it is closed: a second writer, or a writer over a file a replay reads (with
  // its shared lock), is refused with kCannotOpen and a message, and the file is left whole.
  int Open(std::string_view name, bool forReading, const files::OverwritePolicy& overwrite,
           bool rawMode, bool checksummed);
  int Close();
  // Ends the line a refused write may have cut, with a line end and no checksum, so that the
  // cut line always fails its checksum (a checksummed empty line would pass it by chance).
  int WriteBareLineEnd();
  int Rewind();
  bool IsOpen() const { return file_ != nullptr; }
  bool IsChecksummed() const { return checksummed_; }

  // In a checksummed file the text must end with its line break; a line break inside it is
  // written as a blank, so that the record stays one line.
  int WriteLine(std::string_view text);

  // The lines (and line ends) lost since Open: refused by the system, or by the writer's full
  // queue. Through a writer a line's fate is known once the writer has run it.
  std::int64_t LinesLost() const { return losses_->lost.load(); }
  // Whether lines are being lost: set by a loss, cleared by a line written whole that was
  // handed in after the last loss (so that lines queued before it do not end the trouble).
  bool IsFailing() const { return losses_->failing.load(); }

  // Reads one line into `buffer` (at most size - 1 characters, zero-terminated). In a
  // checksummed file a line too long for the buffer counts as damaged and is skipped whole.
  int ReadLine(char* buffer, std::size_t size);
  // Reads one line of any length.
  int ReadLine(std::string& line);

  // The checksum byte of a line: 9 (the TAB) plus every byte of the text, where the text ends
  // with its single line-feed byte; low 8 bits with bit 7 set.
  static unsigned char Checksum(std::string_view textWithLineBreak);

 private:
  enum class Opened { kOpen, kInUse, kFailed };

  // Shared with the writer's jobs, which may run after the file object has gone.
  struct LineLosses {
    std::atomic<std::int64_t> lost{0};
    std::atomic<bool> failing{false};
    // A refused write may have left part of a line on disk.
    std::atomic<bool> cut{false};

    void Lost() {
      lost.fetch_add(1);
      failing.store(true);
    }
    // A line handed in when `lostBefore` lines had been lost reached the disk.
    void Written(std::int64_t lostBefore) {
      if (lost.load() == lostBefore) {
        failing.store(false);
      }
    }
  };

  static bool IsPlainFileOrAbsent(const std::string& name);
  static bool IsLockedByAnother(const std::string& name);
  Opened OpenLockedForWriting(const std::string& name);
  bool OpenStream(const std::string& name, bool forReading);
  static bool MayReplace(const std::string& name, const files::OverwritePolicy& overwrite);
  void Show(const std::string& text);
  int ReadRawLine(std::string& line, std::size_t limit = std::string::npos);
  bool VerifyAndStrip(std::string& line) const;
  bool WriteTranslated(std::string_view text);
  // The bytes of `text` as they stand on disk (line ends translated unless raw).
  std::string Translated(std::string_view text) const;
  bool WritesThroughWriter() const;
  int SubmitBytes(std::string bytes);
  int CountWritten(bool written, std::int64_t lostBefore);
  bool EndCutLine();
  static bool WriteWhole(std::FILE* file, const std::string& bytes);
  void WaitForQueuedLines();
  bool IsRemoved() const;

  platform::WarningHost* warnings_ = nullptr;
  std::FILE* file_ = nullptr;
  bool checksummed_ = false;
  bool rawMode_ = false;
  bool endsCutLines_ = false;
  CSessionFileWriter* writer_ = nullptr;
  platform::Clock* writerClock_ = nullptr;
  std::shared_ptr<LineLosses> losses_ = std::make_shared<LineLosses>();
};
