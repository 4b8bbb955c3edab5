#include "devices/monitors/aspect_a2000.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "devices/monitors/aspect_a2000_connection.h"
#include "devices/monitors/monitor_status.h"
#include "devices/session_interface.h"
#include "platform/prompt_codes.h"

namespace {

constexpr std::uint16_t kCounterStart = 0xFFFF;
constexpr char kProgressMark = '|';
// How many bytes one CheckForData drops at most, so that a line that never stops sending
// garbage cannot hold the worker loop.
constexpr std::size_t kDropLimit = 2 * CMonitorDriver::kReceiveBufferSize;

std::string RetryText(int attemptsLeft) {
  char count[64];
  std::snprintf(count, sizeof count, CAspectA2000::kRetryCountFormat.data(), attemptsLeft);
  return std::string(CAspectA2000::kRetryText) + count;
}

template <std::size_t N>
void CopyPayload(std::span<const std::uint8_t> payload, std::array<std::uint8_t, N>& to) {
  to.fill(0);
  std::copy_n(payload.begin(), std::min(payload.size(), N), to.begin());
}

}  // namespace

void CAspectA2000::SequenceIdList::Add(std::uint16_t id) {
  if (count_ == kListKept) {
    DropOldest();
  }
  ids_[count_++] = id;
}

bool CAspectA2000::SequenceIdList::Remove(std::uint16_t id) {
  const auto end = ids_.begin() + static_cast<std::ptrdiff_t>(count_);
  const auto found = std::find(ids_.begin(), end, id);
  if (found == end) {
    return false;
  }
  std::copy(found + 1, end, found);
  --count_;
  return true;
}

void CAspectA2000::SequenceIdList::DropOldest() {
  if (count_ == 0) {
    return;
  }
  std::copy(ids_.begin() + 1, ids_.begin() + static_cast<std::ptrdiff_t>(count_), ids_.begin());
  --count_;
}

CAspectA2000::CAspectA2000(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                           platform::Clock& clock)
    : CEegMonitor(lines, ui, clock) {
  messageSequences_.fill(kCounterStart);
  lastListMatchTime_ = TickNow();
  lastRevisionRequestTime_ = TickNow();
}

// --- Connecting.

int CAspectA2000::Connect(SessionInterface& session) {
  SetSession(session);
  if (!IsReadyToConnect()) {
    return kConnected;
  }
  const int result = ConnectDevice(session);
  if (result == kUnusable) {
    SetMonitorStatus(MonitorStatus::kSetupError);
  }
  return result;
}

int CAspectA2000::ConnectDevice(SessionInterface& session) {
  if (a2000::AskToAcknowledge(session, PromptId::kMonitorConnectionWarning, kWarningText) ==
          a2000::StepEnd::kStopped ||
      session.SetUserString(PromptId::kMonitorChecking, kCheckingText,
                            prompt_type::kInformationLine, true,
                            false) == prompt_result::kStopped) {
    return kConnectStopped;
  }
  OpenLogFiles(kLogFiles);
  PrepareConnection();
  const int handshake = RunHandshake(session);
  if (handshake != kConnected) {
    return handshake;
  }
  PurgeInput();
  PurgeOutput();
  ClearLineErrors();
  // As if the monitor had long been silent and never been asked: the first poll asks for the
  // revision, however quickly the handshake went.
  SetLastValidMessageTime(TickNow() - (kNoMessage_ms + 1));
  lastRevisionRequestTime_ = TickNow() - (kRevisionRequestInterval_ms + 1);
  const int revision = CheckRevision(session);
  if (revision != kConnected) {
    return revision;
  }
  a2000::WriteDataFileHeaders(DataFile());
  return kConnected;
}

void CAspectA2000::PrepareConnection() {
  EmptyReceiveBuffer();
  StampAllTimes();
  lastRevisionRequestTime_ = TickNow();
  sequenceId_ = 0;
  RevisionKnownEvent().Reset();
  SetRevisionIndex(kRevisionUnknown);
  hasValues_.store(false);
}

int CAspectA2000::RunHandshake(SessionInterface& session) {
  std::string progress(kNotFoundProgressText);
  for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
    progress[kAttemptMarkFirst - static_cast<std::size_t>(attempt)] = kProgressMark;
    if (a2000::ShowProgress(session, PromptId::kMonitorSearching, progress) ==
        a2000::StepEnd::kStopped) {
      return kConnectStopped;
    }
    switch (TransmitWithAcknowledgement(session, a2000::kIndexHandshake)) {
      case Handshake::kAcknowledged:
        return kConnected;
      case Handshake::kStopped:
        return kConnectStopped;
      case Handshake::kFailed:
        break;
    }
    const int attemptsLeft = kHandshakeAttempts - 1 - attempt;
    const std::string text =
        attemptsLeft > 0 ? RetryText(attemptsLeft) : std::string(kNotLocatedText);
    const PromptId id = attemptsLeft > 0 ? PromptId::kMonitorRetry : PromptId::kMonitorNotLocated;
    if (a2000::AskToAcknowledge(session, id, text) == a2000::StepEnd::kStopped) {
      return kConnectStopped;
    }
  }
  return kUnusable;
}

CAspectA2000::Handshake CAspectA2000::TransmitWithAcknowledgement(SessionInterface& session,
                                                                  std::size_t kindIndex) {
  for (int send = 0; send < kSendsPerAttempt; ++send) {
    TransmitCommand(kindIndex);
    const std::uint16_t sent = sequenceId_;
    for (int poll = 0; poll < kPollsPerSend; ++poll) {
      if (a2000::PauseUnlessStopped(session, kAcknowledgePoll_ms) == a2000::StepEnd::kStopped) {
        return Handshake::kStopped;
      }
      CheckForData(false, session.GetRelativeTime());
      if (WasListed(ackList_, sent)) {
        return Handshake::kAcknowledged;
      }
      if (WasListed(nackList_, sent)) {
        break;
      }
    }
  }
  return Handshake::kFailed;
}

int CAspectA2000::CheckRevision(SessionInterface& session) {
  return a2000::CheckRevisionToConnect(
      session, *this, [this, &session] { CheckForData(true, session.GetRelativeTime()); },
      {PromptId::kMonitorNotLocated, kNotLocatedText, kNotSupportedText});
}

// --- Sending.

bool CAspectA2000::TransmitCommand(std::size_t kindIndex, std::span<const std::uint8_t> payload) {
  ++sequenceId_;
  const std::uint16_t messageSequence = ++messageSequences_[kindIndex];
  const std::vector<std::uint8_t> frame =
      a2000::BuildDataMessage(kindIndex, sequenceId_, messageSequence, payload);
  return WriteFramePaced(frame);
}

bool CAspectA2000::WriteFramePaced(std::span<const std::uint8_t> frame) {
  for (std::uint8_t byte : frame) {
    if (WriteBytes(&byte, 1) != 1) {
      return false;
    }
    GetClock().SleepMs(kByteGap_ms);
  }
  return true;
}

bool CAspectA2000::WasListed(SequenceIdList& list, std::uint16_t id) {
  if (list.Remove(id)) {
    lastListMatchTime_ = TickNow();
    return true;
  }
  if (HasElapsed(lastListMatchTime_, kListAge_ms)) {
    lastListMatchTime_ = TickNow();
    list.DropOldest();
  }
  return false;
}

// --- Receiving.

std::uint16_t CAspectA2000::CheckForData(bool checkTimeouts, std::int32_t now) {
  if (!IsOpen()) {
    return kNotSetUp;
  }
  const std::uint16_t result = ReceiveOneFrame(TickNow(), now);
  if (checkTimeouts) {
    RunTimeouts();
  }
  return result;
}

std::uint16_t CAspectA2000::ReceiveOneFrame(std::uint32_t entry, std::int32_t now) {
  for (std::size_t dropped = 0; dropped < kDropLimit;) {
    ReceiveFromPort();
    const std::size_t before = HeldBytes().size();
    DropBytesBeforeFrameStart();
    dropped += before - HeldBytes().size();
    if (HeldBytes().empty()) {
      return kNothingNew;
    }
    const FrameScan found = a2000::ScanFrame(HeldBytes());
    if (found.verdict == FrameVerdict::kNeedMore) {
      if (HasElapsed(GetLastByteTime(), kStuckBytes_ms)) {
        ConsumeBytes(1);
      }
      return kIncompleteFrame;
    }
    if (found.verdict == FrameVerdict::kFrame) {
      SetMonitorStatus(MonitorStatus::kOk);
      SetLastValidMessageTime(entry);
      const std::uint16_t result = HandleFrame(HeldBytes().first(found.length), now);
      ConsumeBytes(found.length);
      return result;
    }
    RaiseMonitorStatus(MonitorStatus::kReceiveError);
    ConsumeBytes(1);
    ++dropped;
  }
  return HeldBytes().empty() ? kNothingNew : kIncompleteFrame;
}

void CAspectA2000::DropBytesBeforeFrameStart() {
  const std::size_t garbage = a2000::FrameStartOffset(HeldBytes());
  if (garbage > 0) {
    RaiseMonitorStatus(MonitorStatus::kReceiveError);
    ConsumeBytes(garbage);
  }
}

std::uint16_t CAspectA2000::HandleFrame(std::span<const std::uint8_t> frame, std::int32_t now) {
  const a2000::ReceivedFrame received = a2000::ReadFrame(frame);
  switch (received.type) {
    case a2000::kTypeAck:
      ackList_.Add(received.sequenceId);
      return kNothingNew;
    case a2000::kTypeNack:
      nackList_.Add(received.sequenceId);
      return kNothingNew;
    default:
      break;
  }
  switch (received.messageId) {
    case a2000::kProcessedVariablesId:
      return ProcessVariables(received.payload, now);
    case a2000::kRevisionId:
      HandleRevision(received.payload);
      return kNothingNew;
    case a2000::kAuxiliaryId:
      CopyPayload(received.payload, latestAuxiliary_);
      return kNothingNew;
    default:
      return kNothingNew;
  }
}

std::uint16_t CAspectA2000::ProcessVariables(std::span<const std::uint8_t> payload,
                                             std::int32_t now) {
  CopyPayload(payload, latestVariables_);
  const std::int16_t revision = GetRevisionIndex();
  if (revision == kRevisionUnknown) {
    return kNothingNew;
  }
  const a2000::Reading reading = a2000::ReadingOf(
      a2000::RecordOf(a2000::DecodeProcessedVariables(latestVariables_)), revision);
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
  WriteDataLine(SessionSecond(now));
  return kNewValues;
}

void CAspectA2000::HandleRevision(std::span<const std::uint8_t> payload) {
  CopyPayload(payload, latestRevision_);
  SetRevisionIndex(kRevisionUnknown);
  const a2000::RevisionNumbers revision = a2000::DecodeRevision(latestRevision_);
  const std::int16_t index = a2000::SupportedRevisionIndex(revision.fpga[0], revision.fpga[1]);
  if (index != kRevisionUnknown) {
    SetRevisionIndex(index);
    RevisionKnownEvent().Set();
    const std::string line = a2000::FormatRevisionLine(revision);
    DataFile().WriteLine(line);
    if (SessionInterface* session = GetSession()) {
      session->SetUserString(PromptId::kMonitorRevision, line, prompt_type::kMessageLine, false,
                             false);
    }
  }
  constexpr std::array<std::uint8_t, 1> kGoOn = {1};
  TransmitCommand(a2000::kIndexRevisionAnswer, kGoOn);
}

void CAspectA2000::RunTimeouts() {
  if (HasElapsed(GetLastValidMessageTime(), kNoMessage_ms) ||
      GetRevisionIndex() == kRevisionUnknown) {
    RaiseMonitorStatus(MonitorStatus::kDeviceNotFound);
    if (HasElapsed(lastRevisionRequestTime_, kRevisionRequestInterval_ms)) {
      TransmitCommand(a2000::kIndexRevisionRequest);
      lastRevisionRequestTime_ = TickNow();
    }
  }
  if (HasElapsed(GetLastDataTime(), kNoData_ms)) {
    RaiseMonitorStatus(MonitorStatus::kNoData);
  }
}

std::int32_t CAspectA2000::SessionSecond(std::int32_t fallback) const {
  const SessionInterface* session = GetSession();
  return session != nullptr ? session->GetRelativeTime() : fallback;
}

// --- Values.

void CAspectA2000::WriteDataLine(std::int32_t now) {
  if (!IsDataValid()) {
    return;
  }
  const a2000::Record record = a2000::RecordOf(a2000::DecodeProcessedVariables(latestVariables_));
  WriteValuesLine(now, a2000::FormatDataColumns(record));
}

bool CAspectA2000::IsDataValid() const {
  return GetRevisionIndex() != kRevisionUnknown && hasValues_.load() && HasFreshConnectedData();
}

float CAspectA2000::GetEMG() const {
  return GatedBySqi(emg_dB_.load());
}

float CAspectA2000::GetSQI() const {
  return GatedByValidity(StoredEegValues().sqi_percent);
}
