#include "devices/monitors/aspect_a2000_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "devices/monitors/aspect_a2000_connection.h"
#include "devices/monitors/monitor_status.h"
#include "devices/session_interface.h"
#include "platform/prompt_codes.h"

namespace {

constexpr char kTab = '\t';

bool IsDataLineStart(char c) {
  return c == ',' || c == kTab;
}

// The line without its line end.
std::string_view Text(const std::string& line) {
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

CAspectA2000File::CAspectA2000File(platform::UserInterface* ui, platform::Clock& clock)
    : CEegMonitor(nullptr, ui, clock), ui_(ui), inputWarnings_(ui), input_(&inputWarnings_) {}

// --- Connecting.

int CAspectA2000File::Connect(SessionInterface& session) {
  SetSession(session);
  if (GetMonitorStatus() != MonitorStatus::kSetupError) {
    return kConnected;
  }
  const int opened = OpenRecording(session);
  if (opened != kConnected) {
    return opened;
  }
  if (a2000::ShowProgress(session, PromptId::kMonitorFileFound, kFoundText) ==
      a2000::StepEnd::kStopped) {
    return kConnectStopped;
  }
  OpenOutputFile(session);
  StampLastByteTime();
  SetLastValidMessageTime(TickNow() - (kDataValidFor_ms + 1));
  SetRevisionIndex(kRevisionUnknown);
  const int revision = CheckRevision(session);
  if (revision != kConnected) {
    return revision;
  }
  a2000::WriteDataFileHeaders(DataFile());
  return kConnected;
}

int CAspectA2000File::OpenRecording(SessionInterface& session) {
  platform::UserInterface* ui =
      session.GetUserInterface() != nullptr ? session.GetUserInterface() : ui_;
  inputPathInUse_ = inputFileName_;
  if (inputPathInUse_.empty() && ui != nullptr) {
    inputPathInUse_ = ui->ChooseFileToOpen(kProposedFileName, kFileFilter).value_or("");
  }
  const bool usable = !inputPathInUse_.empty() &&
                      input_.Open(inputPathInUse_, true, files::OverwritePolicy::Overwrite(), false,
                                  true) == CDataFile::kOk &&
                      HasRecordingTitle();
  if (usable) {
    return kConnected;
  }
  input_.Close();
  if (a2000::AskToAcknowledge(session, PromptId::kMonitorFileNotRecorded, kNotRecordedText) ==
      a2000::StepEnd::kStopped) {
    return kConnectStopped;
  }
  return kUnusable;
}

bool CAspectA2000File::HasRecordingTitle() {
  std::string title;
  return input_.ReadLine(title) == CDataFile::kOk && title.size() <= kLongestLine + 1 &&
         title.find(a2000::kDataTitleMark) != std::string::npos;
}

void CAspectA2000File::OpenOutputFile(SessionInterface& session) {
  if (GetBaseFileName().empty()) {
    return;
  }
  const std::string output = GetBaseFileName() + std::string(kOutputExtension);
  if (IsSameFile(output, inputPathInUse_)) {
    session.WriteErrorText(kOutputIsInputText);
    return;
  }
  NameDataFile(output);
  if (DataFile().Open(output, false, files::OverwritePolicy::Overwrite(), false, true) ==
      CDataFile::kOk) {
    DataFile().WriteLine(FormatTitle(a2000::kDataTitleFormat));
  }
}

int CAspectA2000File::CheckRevision(SessionInterface& session) {
  const int result = a2000::CheckRevisionToConnect(
      session, *this, [this] { CheckForData(true, 0); },
      {PromptId::kMonitorFileNotRecorded, kNotRecordedText, kNotRecordedText});
  if (result == kUnusable) {
    SetMonitorStatus(MonitorStatus::kSetupError);
  }
  return result;
}

// --- Replaying.

std::uint16_t CAspectA2000File::CheckForData(bool checkTimeouts, std::int32_t now) {
  std::uint16_t result = kNotSetUp;
  while (!currentLine_.empty() || ReadNextLine()) {
    const std::string_view line = Text(currentLine_);
    if (line.empty() || !IsDataLineStart(line.front())) {
      if (line.find(a2000::kRevisionLineMark) != std::string_view::npos) {
        TakeOverRevisionLine();
      }
      currentLine_.clear();
      continue;
    }
    separator_ = line.front();
    const std::optional<std::int32_t> time = a2000::DataLineTime(line);
    if (!time) {
      currentLine_.clear();
      continue;
    }
    if (*time > now) {
      if (offsetChanged_.load()) {
        result = kNewValues;
      }
      break;
    }
    StampLastValidMessageTime();
    SetMonitorStatus(MonitorStatus::kOk);
    const std::uint16_t taken = TakeOverDataLine();
    result = result == kNewValues ? kNewValues : taken;
    currentLine_.clear();
    if (*time == now) {
      break;
    }
  }
  if (checkTimeouts && HasElapsed(GetLastDataTime(), kNoData_ms)) {
    RaiseMonitorStatus(MonitorStatus::kNoData);
  }
  if (result == kNewValues) {
    offsetChanged_.store(false);
    const SessionInterface* session = GetSession();
    WriteDataLine(session != nullptr ? session->GetRelativeTime() : now);
  }
  return result;
}

bool CAspectA2000File::ReadNextLine() {
  if (!input_.IsOpen()) {
    return false;
  }
  for (;;) {
    if (input_.ReadLine(currentLine_) != CDataFile::kOk) {
      currentLine_.clear();
      return false;
    }
    if (Text(currentLine_).size() <= kLongestLine) {
      return true;
    }
  }
}

std::uint16_t CAspectA2000File::TakeOverDataLine() {
  const std::optional<a2000::Record> record = a2000::ParseDataLine(Text(currentLine_), separator_);
  if (!record) {
    RaiseMonitorStatus(MonitorStatus::kReceiveError);
    return kNothingNew;
  }
  record_ = *record;
  const std::int16_t revision = GetRevisionIndex();
  if (revision == kRevisionUnknown) {
    return kNothingNew;
  }
  const a2000::Reading reading = a2000::ReadingOf(record_, revision);
  StoreEegValues(reading.values);
  emg_dB_.store(reading.emg_dB);
  if (reading.values.sqi_percent > kLowSqi_percent) {
    EndMonitorCondition(MonitorStatus::kLowSignalQuality);
  } else {
    RaiseMonitorStatus(MonitorStatus::kLowSignalQuality);
  }
  hasValues_.store(true);
  SetNewData(1);
  StampLastDataTime();
  return kNewValues;
}

void CAspectA2000File::TakeOverRevisionLine() {
  const std::optional<a2000::RevisionPair> pair = a2000::ParseFpgaRevision(Text(currentLine_));
  if (!pair) {
    return;
  }
  const std::int16_t index = a2000::SupportedRevisionIndex(pair->major, pair->minor);
  if (index == kRevisionUnknown) {
    return;
  }
  SetRevisionIndex(index);
  RevisionKnownEvent().Set();
  std::string line = currentLine_;
  if (line.back() != '\n') {
    line.push_back('\n');
  }
  DataFile().WriteLine(line);
  if (SessionInterface* session = GetSession()) {
    session->SetUserString(PromptId::kMonitorRevision, Text(currentLine_),
                           prompt_type::kMessageLine, false, false);
  }
}

// --- Values.

void CAspectA2000File::WriteDataLine(std::int32_t now) {
  WriteValuesLine(now, a2000::FormatDataColumns(record_));
}

bool CAspectA2000File::IsDataValid() const {
  return GetRevisionIndex() != kRevisionUnknown && hasValues_.load() &&
         GetMonitorStatus() != MonitorStatus::kSetupError &&
         !HasElapsed(GetLastDataTime(), kDataValidFor_ms);
}

std::int16_t CAspectA2000File::GetStatus(std::string& text) {
  const std::int16_t code = GetMonitorStatus();
  text = MonitorStatus::Text(code);
  return code;
}

float CAspectA2000File::GetBIS() const {
  const float bis = StoredEegValues().bis;
  if (!hasValues_.load() || bis == kNoValue) {
    return kNoValue;
  }
  const float sum = bis + bisOffset_.load();
  if (sum < 0.0f) {
    return kLowestOffsetBis;
  }
  return std::min(sum, a2000::kHighestBis);
}

float CAspectA2000File::GetEMG() const {
  return GatedBySqi(emg_dB_.load());
}

float CAspectA2000File::GetSQI() const {
  return GatedByValidity(StoredEegValues().sqi_percent);
}

void CAspectA2000File::SetBisOffset(float offset) {
  if (!std::isfinite(offset)) {
    return;
  }
  bisOffset_.store(offset);
  offsetChanged_.store(true);
}
