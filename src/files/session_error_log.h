// CSessionErrorLog: the session's error file (base name + ".err"), plain text lines of
// diagnostics from the infusion step, the pump drivers, the prompt service and the device
// traces. Each writer formats its own line, line break included.
//
// A line reaches the file in several writes (line ends are translated to CR LF), so two
// threads writing at once could mix their lines; a mutex of its own keeps every line whole.
//
// Threads: every operation may be called from any thread.
#pragma once

#include <mutex>
#include <string_view>

#include "files/data_file.h"
#include "platform/warning_host.h"

class CSessionErrorLog {
 public:
  static constexpr int kOk = CDataFile::kOk;
  static constexpr int kCannotOpen = CDataFile::kCannotOpen;
  static constexpr int kWriteFailed = CDataFile::kWriteFailed;
  static constexpr int kNoFile = CDataFile::kNoFile;

  static constexpr std::string_view kExtension = ".err";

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

 private:
  mutable std::mutex mutex_;
  CDataFile file_;
  // A refused write may have left part of a line on disk.
  bool lineBroken_ = false;
};
