#include "session/files/session_error_log.h"

#include <string>

CSessionErrorLog::CSessionErrorLog(platform::UserInterface* ui) : file_(ui) {}

int CSessionErrorLog::Open(std::string_view baseName) {
  std::string name(baseName);
  name += kExtension;
  const std::lock_guard<std::mutex> guard(mutex_);
  return file_.Open(name, false, false, false, false);
}

void CSessionErrorLog::Close() {
  const std::lock_guard<std::mutex> guard(mutex_);
  file_.Close();
}

bool CSessionErrorLog::IsOpen() const {
  const std::lock_guard<std::mutex> guard(mutex_);
  return file_.IsOpen();
}

int CSessionErrorLog::Write(std::string_view text) {
  const std::lock_guard<std::mutex> guard(mutex_);
  return file_.WriteLine(text);
}
