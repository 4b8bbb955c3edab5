// CSessionDataFile: the session data file (base name + ".plr"), the checksummed record of a
// session that Track and Calculation sessions replay.
//
// It opens the file, writes the column-name and the units line, and writes data lines under
// the session's data-file lock. The lock is a one-count semaphore that the document owns and
// passes in, so that the document decides its life and may take it for its own purposes; a
// line that cannot take it within the time-out is dropped, as a writer must never stall the
// control cycle.
//
// With a file writer (SetWriter) a line is formatted on the caller's thread and written by the
// writer's thread, so a slow or full disk never holds the caller up; a line the writer's full
// queue refuses is lost and counted so. A thread outside a lockstep of virtual time (a test's
// thread, a watcher) writes its line itself, as time cannot wait for it. Lines lost either way
// are counted; IsFailing tells whether the last line written was refused.
//
// Threads: WriteSessionLine may be called from any session thread; the lock serialises the
// writers, so lines are never interleaved and stand in the file in the order the writers took
// the lock. Open, Close and SetWriter are called by the session start and reset while no
// writer runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/data_file.h"
#include "files/record_layout.h"
#include "files/session_file_writer.h"
#include "files/session_line_values.h"
#include "platform/clock.h"
#include "platform/semaphore.h"
#include "platform/warning_host.h"

class CSessionDataFile {
 public:
  static constexpr int kOk = CDataFile::kOk;
  static constexpr int kCannotOpen = CDataFile::kCannotOpen;
  // The operating system refused the write (disk full, device gone).
  static constexpr int kWriteFailed = CDataFile::kWriteFailed;
  // The file is not open (it could not be opened, or it was closed).
  static constexpr int kNoFile = CDataFile::kNoFile;
  // The data-file lock stayed taken for the whole time-out: the line was dropped.
  static constexpr int kLineDropped = -6;

  static constexpr std::uint32_t kDefaultLockTimeoutMs = 2000;
  static constexpr std::string_view kExtension = ".plr";

  // The column-name line follows the version text immediately; these are its columns.
  static constexpr std::string_view kColumnNames = record_layout::kColumnNames;
  static constexpr std::string_view kUnitsLine = record_layout::kUnitsLine;

  // `warnings` receives the message when the file cannot be opened; `dataFileLock` must
  // outlive this object.
  CSessionDataFile(platform::Semaphore& dataFileLock, platform::WarningHost* warnings,
                   std::uint32_t lockTimeoutMs = kDefaultLockTimeoutMs);

  CSessionDataFile(const CSessionDataFile&) = delete;
  CSessionDataFile& operator=(const CSessionDataFile&) = delete;

  // Opens base + ".plr" for writing (an existing file is replaced without a question) and
  // writes the two header lines. kOk, kCannotOpen, or kWriteFailed when a header line could
  // not be written.
  int Open(std::string_view baseName);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // Lines go through `writer` (null: written at once by the caller); `clock` tells whether
  // the caller takes part in a lockstep. Both must outlive the file's use.
  void SetWriter(CSessionFileWriter* writer, platform::Clock* clock);

  // Builds the line of `values` (see FormatSessionLine) and writes it under the data-file lock.
  // kOk, kNoFile, kWriteFailed, or kLineDropped. After a refused write the next line still
  // arrives whole: the part of the refused line left on disk is ended on a line of its own.
  // Through the writer: kOk once the line is queued, kLineDropped when the queue is full.
  int WriteSessionLine(const SessionLineValues& values, std::string_view text, int kind);
  // The data lines written whole since Open (the header lines not counted); any thread.
  std::int64_t LinesWritten() const { return linesWritten_.load(); }
  // The data lines lost since Open: refused by the system, or dropped (lock or queue).
  std::int64_t LinesLost() const { return linesLost_.load(); }
  // Whether the last line that reached the disk was refused.
  bool IsFailing() const { return failing_.load(); }

 private:
  int WriteHeaderLines();
  bool WritesThroughWriter() const;
  int WriteCounted(const std::string& line);
  int WriteLocked(const std::string& line);
  int WriteWholeLine(const std::string& line);

  platform::Semaphore& dataFileLock_;
  const std::uint32_t lockTimeoutMs_;
  CDataFile file_;
  // A refused write may have left part of a line on disk. Guarded by the data-file lock.
  bool lineBroken_ = false;
  std::atomic<std::int64_t> linesWritten_{0};
  std::atomic<std::int64_t> linesLost_{0};
  std::atomic<bool> failing_{false};
  CSessionFileWriter* writer_ = nullptr;
  platform::Clock* clock_ = nullptr;
};
