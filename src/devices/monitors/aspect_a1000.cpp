#include "devices/monitors/aspect_a1000.h"

#include <algorithm>
#include <cstdio>

#include "devices/session_interface.h"
#include "platform/prompt_codes.h"

namespace {

using aspect_a1000::Scan;
using aspect_a1000::Verdict;

// 0..limit and a number; NaN fails both comparisons.
bool IsWithin(float value, float limit) {
  return value >= 0.0f && value <= limit;
}

void AppendFormatted(std::string& line, const char* format, double value) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, format, value);
  if (length > 0) {
    line.append(text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
  }
}

}  // namespace

CAspectA1000::CAspectA1000(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                           platform::Clock& clock)
    : CEegMonitor(lines, ui, clock), ui_(ui) {}

int CAspectA1000::Connect(SessionInterface& session) {
  SetSession(session);
  if (!IsReadyToConnect()) {
    return kNotConnected;
  }
  const int shown = ShowConnectionPrompts(session);
  if (shown != kConnected) {
    return shown;
  }
  OpenLogFiles(kLogFiles);
  PrepareLine();
  const int found = WaitForKnownRevision(session);
  if (found != kConnected) {
    return found;
  }
  WriteFileHead();
  return kConnected;
}

int CAspectA1000::ShowConnectionPrompts(SessionInterface& session) {
  if (session.SetUserString(PromptId::kMonitorConnectionWarning, kWarningText,
                            prompt_type::kMessageOk, true, true) == prompt_result::kStopped) {
    return kConnectStopped;
  }
  session.ReleaseUserString();
  if (session.SetUserString(PromptId::kMonitorChecking, kCheckingText,
                            prompt_type::kInformationLine, true,
                            false) == prompt_result::kStopped) {
    return kConnectStopped;
  }
  return kConnected;
}

void CAspectA1000::PrepareLine() {
  PurgeInput();
  PurgeOutput();
  ClearLineErrors();
  EmptyReceiveBuffer();
  StampAllTimes();
  SetRevisionIndex(kRevisionUnknown);
  RevisionKnownEvent().Reset();
  SetMonitorStatus(MonitorStatus::kOk);
}

// The monitor sends on its own; the driver only listens until a frame tells the revision. No
// limit on the rounds: a monitor may be switched on late. Closing the session ends the wait,
// and a monitor that has shown it can never serve ends it at once.
int CAspectA1000::WaitForKnownRevision(SessionInterface& session) {
  for (;;) {
    if (CheckForData(false, 0) == kUnusableFrame) {
      return kUnusable;
    }
    if (RevisionKnownEvent().IsSet()) {
      return kConnected;
    }
    if (!session.IsRunning()) {
      return kConnectStopped;
    }
    GetClock().SleepMs(kConnectPoll_ms);
  }
}

void CAspectA1000::WriteFileHead() {
  const std::int16_t revision = GetRevisionIndex();
  std::string line = "Host Revision Number v. ";
  line.append(aspect_a1000::RevisionText(revision));
  line.append(" \r\n");
  DataFile().WriteLine(line);
  DataFile().WriteLine(ChannelHeaderLine());
  DataFile().WriteLine(NameHeaderLine(revision));
  DataFile().WriteLine(UnitHeaderLine(revision));
}

std::string CAspectA1000::ChannelHeaderLine() {
  std::string line = ",";
  for (const std::string_view channel : aspect_a1000::kChannelNames) {
    line.push_back(',');
    line.append(channel);
  }
  for (const std::string_view channel : aspect_a1000::kChannelNames) {
    for (std::size_t i = 0; i < aspect_a1000::kVariableCount; ++i) {
      line.push_back(',');
      line.append(channel);
    }
  }
  line.push_back('\n');
  return line;
}

namespace {

std::string VariableHeaderLine(
    std::string_view first, std::string_view artefactColumn,
    const std::array<std::string_view, aspect_a1000::kVariableCount>& variables) {
  std::string line(first);
  for (std::size_t k = 0; k < aspect_a1000::kChannelCount; ++k) {
    line.push_back(',');
    line.append(artefactColumn);
  }
  for (std::size_t k = 0; k < aspect_a1000::kChannelCount; ++k) {
    for (const std::string_view variable : variables) {
      line.push_back(',');
      line.append(variable);
    }
  }
  line.push_back('\n');
  return line;
}

}  // namespace

std::string CAspectA1000::NameHeaderLine(std::int16_t revisionIndex) {
  return VariableHeaderLine(",Time", "Artefacts", aspect_a1000::VariableNames(revisionIndex));
}

std::string CAspectA1000::UnitHeaderLine(std::int16_t revisionIndex) {
  return VariableHeaderLine(",Seconds", "Hex", aspect_a1000::VariableUnits(revisionIndex));
}

std::uint16_t CAspectA1000::CheckForData(bool checkTimeouts, std::int32_t) {
  if (GetMonitorStatus() == MonitorStatus::kSetupError || !IsOpen()) {
    return kNotSetUp;
  }
  const std::uint32_t entry = TickNow();
  std::uint16_t result = kNotSetUp;
  std::size_t worked = 0;
  while (worked < kWorkLimit) {
    ReceiveFromPort();
    if (!DiscardBeforeSync()) {
      break;
    }
    const Scan scan = aspect_a1000::ScanFrame(HeldBytes());
    if (scan.verdict == Verdict::kNeedMore) {
      // A frame whose rest never comes loses its sync byte once the line has been quiet for a
      // while, so that a frame start further on can be found.
      if (!HasElapsed(GetLastByteTime(), kStuckBytes_ms)) {
        break;
      }
      ConsumeBytes(1);
      ++worked;
      continue;
    }
    if (scan.verdict != Verdict::kFrame) {
      if (scan.verdict == Verdict::kBadChecksum) {
        RaiseMonitorStatus(MonitorStatus::kReceiveError);
      }
      ConsumeBytes(1);
      ++worked;
      continue;
    }
    const std::uint16_t handled = HandleFrame(HeldBytes().first(scan.length), entry);
    if (handled == kUnusableFrame) {
      return kUnusableFrame;
    }
    const std::size_t used = handled == kFrameRefused ? 1 : scan.length;
    if (handled == kNewValues) {
      result = kNewValues;
    }
    ConsumeBytes(used);
    worked += used;
  }
  if (checkTimeouts && HasElapsed(GetLastValidMessageTime(), kNoMessage_ms)) {
    RaiseMonitorStatus(MonitorStatus::kDeviceNotFound);
  }
  return result;
}

// Drops everything before the first sync byte; false when nothing is left.
bool CAspectA1000::DiscardBeforeSync() {
  const std::span<const std::uint8_t> held = HeldBytes();
  const auto sync = std::find(held.begin(), held.end(), aspect_a1000::kSync);
  const auto skipped = static_cast<std::size_t>(sync - held.begin());
  if (skipped > 0) {
    ConsumeBytes(skipped);
  }
  return !HeldBytes().empty();
}

std::uint16_t CAspectA1000::HandleFrame(std::span<const std::uint8_t> frame, std::uint32_t entry) {
  if (aspect_a1000::FrameType(frame) == aspect_a1000::kSettingsType) {
    ReportUnusable(kSettingsFrameMessage);
    return kUnusableFrame;
  }
  const aspect_a1000::ProcessedFrame decoded = aspect_a1000::DecodeProcessedFrame(frame);
  const std::int16_t revision = aspect_a1000::RevisionIndexOf(decoded.revision);
  if (revision == kRevisionUnknown) {
    const SessionInterface* session = GetSession();
    if (session == nullptr || session->GetRunMode() == 0) {
      SetRevisionIndex(kRevisionUnknown);
      ReportUnusable(kUnsupportedRevisionMessage);
      return kUnusableFrame;
    }
    return kFrameRefused;
  }
  SetRevisionIndex(revision);
  RevisionKnownEvent().Set();
  SetMonitorStatus(MonitorStatus::kOk);
  SetLastValidMessageTime(entry);
  artefacts_ = decoded.artefacts;
  values_ = decoded.values;
  RaiseMonitorStatus(MonitorStatus::kTooManyArtefacts);
  return StoreFrameValues(decoded, revision) ? kNewValues : kNothingNew;
}

// Each value is kept when it lies in its range; one that does not (a negative value is the
// monitor's own "not computed") makes the frame give no values.
bool CAspectA1000::StoreFrameValues(const aspect_a1000::ProcessedFrame& frame,
                                    std::int16_t revisionIndex) {
  if (aspect_a1000::HasArtefactsOnBothSums(frame)) {
    return false;
  }
  const aspect_a1000::VariableSlots slots = aspect_a1000::SlotsOf(revisionIndex);
  EegValues values = StoredEegValues();
  float mef_Hz = mef_Hz_.load();
  bool allInRange = true;
  auto take = [&](std::size_t slot, float limit, float& into) {
    const float value = aspect_a1000::CombinedValue(frame, slot);
    if (!IsWithin(value, limit)) {
      allInRange = false;
      return false;
    }
    into = value;
    return true;
  };
  take(slots.sef, kHighestFrequency_Hz, values.sef_Hz);
  take(slots.mef, kHighestFrequency_Hz, mef_Hz);
  take(slots.bis, kHighestIndex, values.bis);
  const bool ratioStored =
      take(slots.suppressionRatio, kHighestPercent, values.suppressionRatio_percent);
  StoreEegValues(values);
  mef_Hz_.store(mef_Hz);
  if (!ratioStored || !allInRange) {
    return false;
  }
  StampLastDataTime();
  EndMonitorCondition(MonitorStatus::kTooManyArtefacts);
  SetNewData(1);
  return true;
}

void CAspectA1000::ReportUnusable(std::string_view message) {
  SetMonitorStatus(MonitorStatus::kSetupError);
  SessionInterface* session = GetSession();
  if (session != nullptr && session->GetRunMode() != 0) {
    std::string logged(message);
    logged.push_back('\n');
    session->WriteErrorText(logged);
    session->SetUserString(PromptId::kMonitorUnusable, message, prompt_type::kMessageLine, false,
                           false);
    return;
  }
  if (ui_ != nullptr) {
    ui_->ShowMessage(message, platform::MessageIcon::kStop, platform::MessageButtons::kOk);
  }
}

void CAspectA1000::WriteDataLine(std::int32_t now) {
  if (!IsDataValid() || GetRevisionIndex() == kRevisionUnknown) {
    return;
  }
  std::string values;
  values.reserve(16 * (artefacts_.size() + values_.size()));
  for (const std::uint32_t word : artefacts_) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, ",%4X", static_cast<unsigned>(word));
    values.append(text, static_cast<std::size_t>(std::max(length, 0)));
  }
  for (const float value : values_) {
    values.push_back(',');
    AppendFormatted(values, "%6.3f", value);
  }
  values.push_back('\n');
  WriteValuesLine(now, values);
}

bool CAspectA1000::IsDataValid() const {
  return HasFreshConnectedData();
}
