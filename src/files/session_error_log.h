// CSessionErrorLog: the session's error file (base name + ".err"), plain text lines of
// diagnostics from the infusion step, the pump drivers, the prompt service and the device
// traces. Each writer formats its own line, line break included.
//
// A line reaches the file in several writes (line ends are translated to CR LF), so two
// threads writing at once could mix their lines; a mutex of its own keeps every line whole.
//
// Post is the session's way in: through the file writer (when one is set) so that no session
// thread waits for the disk, and a text the disk refused is kept in memory (up to
// kMaxKeptLines) and written before the next one once the disk takes lines again; what is
// still kept at the end the owner takes with TakeKeptLines. A thread outside the lockstep of
// virtual time (a watcher) writes its text itself, as time cannot wait for it.
//
// Threads: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "files/data_file.h"
#include "files/session_file_writer.h"
#include "platform/clock.h"
#include "platform/warning_host.h"

class CSessionErrorLog {
 public:
  static constexpr int kOk = CDataFile::kOk;
  static constexpr int kCannotOpen = CDataFile::kCannotOpen;
  static constexpr int kWriteFailed = CDataFile::kWriteFailed;
  static constexpr int kNoFile = CDataFile::kNoFile;

  static constexpr std::string_view kExtension = ".err";
  // Texts kept while the disk refuses them; beyond this the oldest are counted lost.
  static constexpr std::size_t kMaxKeptLines = 1000;

  // `warnings` receives the message when the file cannot be opened.
  explicit CSessionErrorLog(platform::WarningHost* warnings);

  CSessionErrorLog(const CSessionErrorLog&) = delete;
  CSessionErrorLog& operator=(const CSessionErrorLog&) = delete;

  // Opens base + ".err" for writing; an existing file is replaced without a question.
  int Open(std::string_view baseName);
  void Close();
  bool IsOpen() const;

  // Writes `text` as it stands. On a log that is not open nothing happens (kNoFile). After a
  // refused write (kWriteFailed) the next text starts on a line of its own.
  int Write(std::string_view text);

  // Texts posted go through `writer` (null: written at once); `clock` tells whether the
  // caller takes part in a lockstep. Both must outlive the log's use.
  void SetWriter(CSessionFileWriter* writer, platform::Clock* clock);
  // Writes `text` after the kept ones; a text the disk refuses (or the full queue of the
  // writer) is kept. Nothing on a log that is not open.
  void Post(std::string_view text);
  // The texts still kept (and forgets them); the texts lost beyond the bound.
  std::vector<std::string> TakeKeptLines();
  std::int64_t LinesLost() const { return linesLost_.load(); }

 private:
  bool PostsThroughWriter() const;
  void WriteKeeping(const std::string& text);
  void Keep(std::string text);

  mutable std::mutex mutex_;
  CDataFile file_;
  // A refused write may have left part of a line on disk.
  bool lineBroken_ = false;
  CSessionFileWriter* writer_ = nullptr;
  platform::Clock* clock_ = nullptr;
  std::mutex keptMutex_;
  std::deque<std::string> kept_;
  std::atomic<std::int64_t> linesLost_{0};
};
