#include "session/files/session_data_file.h"

#include "session/version.h"

CSessionDataFile::CSessionDataFile(platform::Semaphore& dataFileLock, platform::UserInterface* ui,
                                   std::uint32_t lockTimeoutMs)
    : dataFileLock_(dataFileLock), lockTimeoutMs_(lockTimeoutMs), file_(ui) {}

int CSessionDataFile::Open(std::string_view baseName) {
  std::string name(baseName);
  name += kExtension;
  const int opened = file_.Open(name, false, false, false, true);
  if (opened != kOk) {
    return opened;
  }
  return WriteHeaderLines();
}

void CSessionDataFile::Close() {
  file_.Close();
}

int CSessionDataFile::WriteHeaderLines() {
  std::string columns(kVersionText);
  columns += kColumnNames;
  columns.push_back('\n');
  const int written = file_.WriteLine(columns);
  if (written != kOk) {
    return written;
  }
  std::string units(kUnitsLine);
  units.push_back('\n');
  return file_.WriteLine(units);
}

int CSessionDataFile::WriteSessionLine(const SessionLineValues& values, std::string_view text,
                                       int kind) {
  if (!file_.IsOpen()) {
    return kNoFile;
  }
  return WriteLocked(FormatSessionLine(values, text, kind));
}

int CSessionDataFile::WriteLocked(const std::string& line) {
  if (!dataFileLock_.Wait(lockTimeoutMs_)) {
    return kLineDropped;
  }
  const int written = file_.WriteLine(line);
  dataFileLock_.Release();
  return written;
}
