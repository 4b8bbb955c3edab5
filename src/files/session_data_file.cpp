#include "files/session_data_file.h"

#include "platform/lockstep.h"
#include "platform/version.h"

CSessionDataFile::CSessionDataFile(platform::Semaphore& dataFileLock, platform::UserInterface* ui,
                                   std::uint32_t lockTimeoutMs)
    : dataFileLock_(dataFileLock), lockTimeoutMs_(lockTimeoutMs), file_(ui) {}

int CSessionDataFile::Open(std::string_view baseName) {
  std::string name(baseName);
  name += kExtension;
  lineBroken_ = false;
  linesWritten_.store(0);
  linesLost_.store(0);
  failing_.store(false);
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
  const int written = WriteWholeLine(columns);
  if (written != kOk) {
    return written;
  }
  std::string units(kUnitsLine);
  units.push_back('\n');
  return WriteWholeLine(units);
}

void CSessionDataFile::SetWriter(CSessionFileWriter* writer, platform::Clock* clock) {
  writer_ = writer;
  clock_ = clock;
}

// A thread outside the lockstep could wait for ever for the writer's turn (or read the file
// before its line is there): it writes on its own.
bool CSessionDataFile::WritesThroughWriter() const {
  if (writer_ == nullptr) {
    return false;
  }
  platform::Lockstep* const lockstep = clock_ != nullptr ? clock_->GetLockstep() : nullptr;
  return lockstep == nullptr || platform::CurrentLockstepBinding().lockstep == lockstep;
}

int CSessionDataFile::WriteSessionLine(const SessionLineValues& values, std::string_view text,
                                       int kind) {
  if (!file_.IsOpen()) {
    return kNoFile;
  }
  std::string line = FormatSessionLine(values, text, kind);
  if (!WritesThroughWriter()) {
    return WriteCounted(line);
  }
  if (!writer_->Write([this, line = std::move(line)] { WriteCounted(line); })) {
    linesLost_.fetch_add(1);
    return kLineDropped;
  }
  return kOk;
}

int CSessionDataFile::WriteCounted(const std::string& line) {
  const int written = WriteLocked(line);
  if (written == kOk) {
    linesWritten_.fetch_add(1);
    failing_.store(false);
  } else {
    linesLost_.fetch_add(1);
    if (written == kWriteFailed) {
      failing_.store(true);
    }
  }
  return written;
}

int CSessionDataFile::WriteLocked(const std::string& line) {
  if (!dataFileLock_.Wait(lockTimeoutMs_)) {
    return kLineDropped;
  }
  const int written = WriteWholeLine(line);
  dataFileLock_.Release();
  return written;
}

// A write the system refused (disk full) may have left the start of a line on disk. The next
// line would be glued to it and both would fail the checksum, so the broken line is ended
// first with a bare line end of its own: a reader skips it, or sees an empty line.
int CSessionDataFile::WriteWholeLine(const std::string& line) {
  if (lineBroken_) {
    if (file_.WriteBareLineEnd() != kOk) {
      return kWriteFailed;
    }
    lineBroken_ = false;
  }
  const int written = file_.WriteLine(line);
  lineBroken_ = written == kWriteFailed;
  return written;
}
