#include "devices/monitors/monitor_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/session_interface.h"
#include "platform/prompt_codes.h"
#include "platform/version.h"

static_assert(CMonitorDriver::kConnectStopped == kAborted);

CMonitorDriver::CMonitorDriver(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                               platform::Clock& clock)
    : CSerialPort(lines, ui, kPortOff, 9600, 0, 8, 0, 0),
      fileWarnings_(ui),
      dataFile_(&fileWarnings_),
      dumpFile_(&fileWarnings_),
      clock_(clock) {
  StampAllTimes();
  // A line the disk cut short must not take the next one down with it.
  dataFile_.SetEndsCutLines(true);
  dumpFile_.SetEndsCutLines(true);
}

CMonitorDriver::~CMonitorDriver() {
  ClosePort();
  dataFile_.Close();
  dumpFile_.Close();
}

std::int16_t CMonitorDriver::GetStatus(std::string& text) {
  const std::int16_t serial = CSerialPort::GetStatus(text);
  if (serial != SerialError::kOk) {
    return serial;
  }
  const std::int16_t code = status_.load();
  text = MonitorStatus::Text(code);
  return code;
}

void CMonitorDriver::SetNewData(int value) {
  lock_.Wait(platform::kInfinite);
  newData_ = value;
  lock_.Release();
}

bool CMonitorDriver::TakeNewData() {
  lock_.Wait(platform::kInfinite);
  const bool wasSet = newData_ != 0;
  newData_ = 0;
  lock_.Release();
  return wasSet;
}

std::string CMonitorDriver::FormatTitle(std::string_view format) {
  std::string title(format);
  const std::size_t slot = title.find("%s");
  if (slot != std::string::npos) {
    title.replace(slot, 2, kVersionText);
  }
  return title;
}

bool CMonitorDriver::HasElapsed(std::uint32_t since, std::uint32_t period_ms) const {
  return HasTimePassed(TickNow(), since, period_ms);
}

void CMonitorDriver::SetMonitorStatus(std::int16_t code) {
  if (MonitorStatus::IsMonitorCode(code)) {
    status_.store(code);
  }
}

void CMonitorDriver::RaiseMonitorStatus(std::int16_t code) {
  if (MonitorStatus::IsMonitorCode(code) && status_.load() < code) {
    status_.store(code);
  }
}

void CMonitorDriver::EndMonitorCondition(std::int16_t code) {
  std::int16_t expected = code;
  status_.compare_exchange_strong(expected, MonitorStatus::kOk);
}

void CMonitorDriver::StampAllTimes() {
  const std::uint32_t now = TickNow();
  lastByteTime_.store(now);
  lastValidMessageTime_.store(now);
  lastDataTime_.store(now);
}

std::size_t CMonitorDriver::ReceiveFromPort() {
  if (receiveFree_ == 0) {
    return 0;
  }
  const std::size_t added = ReadBytes(receiveBuffer_.data() + HeldCount(), receiveFree_);
  const std::size_t taken = std::min(added, receiveFree_);
  receiveFree_ -= taken;
  if (taken > 0) {
    StampLastByteTime();
  }
  return taken;
}

std::span<const std::uint8_t> CMonitorDriver::HeldBytes() const {
  return std::span<const std::uint8_t>(receiveBuffer_.data(), HeldCount());
}

void CMonitorDriver::ConsumeBytes(std::size_t count) {
  const std::size_t held = HeldCount();
  const std::size_t removed = std::min(count, held);
  std::memmove(receiveBuffer_.data(), receiveBuffer_.data() + removed, held - removed);
  receiveFree_ += removed;
}

void CMonitorDriver::EmptyReceiveBuffer() {
  receiveFree_ = kReceiveBufferSize;
}

bool CMonitorDriver::HasFreshConnectedData() const {
  return status_.load() != MonitorStatus::kSetupError &&
         GetErrorCode() != SerialError::kInvalidPort &&
         !HasElapsed(lastDataTime_.load(), kDataValidFor_ms);
}

void CMonitorDriver::RunTimeoutRules(const MonitorTimeoutRules& rules) {
  if (rules.noMessage_ms != 0 && HasElapsed(lastValidMessageTime_.load(), rules.noMessage_ms)) {
    RaiseMonitorStatus(MonitorStatus::kDeviceNotFound);
  }
  if (rules.noData_ms != 0 && HasElapsed(lastDataTime_.load(), rules.noData_ms)) {
    RaiseMonitorStatus(MonitorStatus::kNoData);
  }
}

int CMonitorDriver::OpenLogFiles(const MonitorLogFiles& files) {
  if (baseFileName_.empty()) {
    return CDataFile::kCannotOpen;
  }
  const std::string dataName = baseFileName_ + std::string(files.dataExtension);
  NameDataFile(dataName);
  int result = dataFile_.Open(dataName, false, files::OverwritePolicy::Overwrite(), false, true);
  if (result == CDataFile::kOk) {
    result = dataFile_.WriteLine(FormatTitle(files.dataTitleFormat));
  }
  int dumpResult = dumpFile_.Open(baseFileName_ + std::string(files.dumpExtension), false,
                                  files::OverwritePolicy::Overwrite(), true, false);
  if (dumpResult == CDataFile::kOk) {
    dumpResult = dumpFile_.WriteLine(FormatTitle(files.dumpTitleFormat));
  }
  return result != CDataFile::kOk ? result : dumpResult;
}

int CMonitorDriver::WriteValuesLine(std::int32_t now, std::string_view values) {
  if (!IsDataValid()) {
    return CDataFile::kNoFile;
  }
  std::string line(1, ',');
  line.append(std::to_string(now));
  line.append(values);
  if (line.back() != '\n') {
    line.push_back('\n');
  }
  const int written = dataFile_.WriteLine(line);
  ReportFileTrouble(now);
  return written;
}

void CMonitorDriver::NameDataFile(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  dataFileName_ = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  loggedFilesFailing_ = false;
  shownFilesFailing_ = false;
}

// Once when the files begin to lose lines and once when they take them again, not for every
// line lost between: a full disk must not flood the error file or the prompt line.
void CMonitorDriver::ReportFileTrouble(std::int32_t now) {
  const bool failing = dataFile_.IsFailing() || dumpFile_.IsFailing();
  if (session_ == nullptr || (failing == loggedFilesFailing_ && failing == shownFilesFailing_)) {
    return;
  }
  const long long lost = static_cast<long long>(GetFileLinesLost());
  char text[300];
  if (failing) {
    std::snprintf(text, sizeof text,
                  "Monitor file %s cannot be written (disk full?): %lld lines lost. "
                  "The session goes on.",
                  dataFileName_.c_str(), lost);
  } else {
    std::snprintf(text, sizeof text, "Monitor file %s written again after %lld lost lines.",
                  dataFileName_.c_str(), lost);
  }
  if (failing != loggedFilesFailing_) {
    char logLine[360];
    std::snprintf(logLine, sizeof logLine, "%s Time %ld\n", text, static_cast<long>(now));
    session_->WriteErrorText(logLine);
    loggedFilesFailing_ = failing;
  }
  // An information line: it never waits, and a busy prompt channel only delays the report.
  if (failing != shownFilesFailing_ &&
      session_->SetUserString(failing ? PromptId::kDataLinesLost : PromptId::kDataFileWrittenAgain,
                              text, prompt_type::kInformationLine, false,
                              false) == prompt_result::kShown) {
    shownFilesFailing_ = failing;
  }
}
