#include "files/session_error_log.h"

#include <string>

CSessionErrorLog::CSessionErrorLog(platform::WarningHost* warnings) : file_(warnings) {}

int CSessionErrorLog::Open(std::string_view baseName) {
  std::string name(baseName);
  name += kExtension;
  const std::lock_guard<std::mutex> guard(mutex_);
  lineBroken_ = false;
  return file_.Open(name, false, files::OverwritePolicy::Overwrite(), false, false);
}

void CSessionErrorLog::Close() {
  const std::lock_guard<std::mutex> guard(mutex_);
  file_.Close();
}

bool CSessionErrorLog::IsOpen() const {
  const std::lock_guard<std::mutex> guard(mutex_);
  return file_.IsOpen();
}

// After a refused write (disk full) the start of a line may stand on disk; the next text
// begins on a line of its own so that both stay readable.
int CSessionErrorLog::Write(std::string_view text) {
  const std::lock_guard<std::mutex> guard(mutex_);
  if (lineBroken_) {
    const int ended = file_.WriteLine("\n");
    if (ended != kOk) {
      return ended;
    }
    lineBroken_ = false;
  }
  const int written = file_.WriteLine(text);
  lineBroken_ = written == kWriteFailed;
  return written;
}
