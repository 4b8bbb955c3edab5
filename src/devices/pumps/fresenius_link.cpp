#include "devices/pumps/fresenius_link.h"

#include <algorithm>
#include <utility>

#include "devices/session_interface.h"

namespace {

constexpr std::size_t kLinkTextWidth = 39;

bool IsAddress(int address) {
  return address >= fresenius::kBaseAddress && address <= fresenius::kHighestAddress;
}

// What is left of `span` since `since`; 0 once it has passed.
std::uint32_t Remaining(std::uint32_t since, std::uint32_t now, std::uint32_t span) {
  const std::uint32_t elapsed = platform::TickElapsedMs(since, now);
  return elapsed >= span ? 0 : span - elapsed;
}

bool HasPassed(std::uint32_t since, std::uint32_t now, std::uint32_t span) {
  return platform::TickElapsedMs(since, now) >= span;
}

}  // namespace

// The link lock, taken without a time-out for every queue operation.
class CFreseniusLink::LockGuard {
 public:
  explicit LockGuard(platform::Semaphore& lock) : lock_(lock) { lock_.Wait(platform::kInfinite); }
  ~LockGuard() { lock_.Release(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  platform::Semaphore& lock_;
};

CFreseniusLink::CFreseniusLink(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                               platform::Clock& clock, int portNumber, long baud, int parity,
                               int dataBits, int stopBits, int rtsCts)
    : CSerialPort(lines, ui, kPortOff, 9600, platform::kParityNone, 8, platform::kStopBitsOne, 0),
      clock_(clock) {
  const std::uint32_t now = clock_.TickCountMs();
  lastPoll_ms_ = now;
  lastSend_ms_ = now;
  linkCommandTime_ms_ = now;
  bool opened = false;
  {
    LockGuard lock(linkLock_);
    opened = OpenPortByNumber(portNumber, baud, parity, dataBits, stopBits, rtsCts) == kOpened;
  }
  if (!opened) {
    return;
  }
  running_.store(true);
  // On a virtual clock the receive thread takes part in the session's lockstep: it answers
  // polls, repeats frames and reconnects at the session's milliseconds, not the machine's.
  receiver_ = std::make_unique<platform::WorkerThread>([this] { return ReceiveLoop(); },
                                                       platform::ThreadPriority::kNormal, &clock_,
                                                       std::string(kReceiverName));
  if (!receiver_->Start()) {
    running_.store(false);
    receiver_.reset();
  }
}

CFreseniusLink::~CFreseniusLink() {
  if (receiver_ != nullptr) {
    DisconnectFromBase();
    StopReceiver();
  }
  ClosePort();
}

// --- Status ---

std::string CFreseniusLink::LinkStateText(int code) {
  std::string text;
  if (code == LinkState::kConnected) {
    text = "Connected to base";
  } else if (code == LinkState::kNotConnected) {
    text = "Base not connected";
  } else if (code == LinkState::kConnecting) {
    text = "Trying to connect to base";
  } else if (code == LinkState::kDisconnecting) {
    text = "Disconnecting from base";
  } else if (code >= 129 && code <= 132) {
    text = "Not-critical 1";
  } else {
    return {};
  }
  text.resize(kLinkTextWidth, ' ');
  return text;
}

std::int16_t CFreseniusLink::GetStatus(std::string& text) {
  const std::int16_t serial = CSerialPort::GetStatus(text);
  if (serial != SerialError::kOk) {
    return serial;
  }
  const int state = linkState_.load();
  text = LinkStateText(state);
  return static_cast<std::int16_t>(state);
}

bool CFreseniusLink::IsConnectedToBase() const {
  return GetErrorCode() != SerialError::kInvalidPort && linkState_.load() == LinkState::kConnected;
}

bool CFreseniusLink::WaitForConnection(std::uint32_t timeout_ms) {
  const std::uint32_t start = clock_.TickCountMs();
  for (std::uint32_t slice = 0;; ++slice) {
    if (IsConnectedToBase()) {
      return true;
    }
    if (receiver_ == nullptr || slice >= timeout_ms / kWaitSlice_ms ||
        HasPassed(start, clock_.TickCountMs(), timeout_ms)) {
      return false;
    }
    passEnded_.Wait(kWaitSlice_ms);
  }
}

int CFreseniusLink::GetRegisteredCount() const {
  LockGuard lock(linkLock_);
  return registeredCount_;
}

std::string CFreseniusLink::GetBaseIdentity() const {
  LockGuard lock(linkLock_);
  return baseIdentity_;
}

// --- Pumps ---

// Puts `pump` into the slot at `address` when the slot holds `holder`.
int CFreseniusLink::ChangeSlot(int address, const CFreseniusLinkClient* holder,
                               CFreseniusLinkClient* pump) {
  if (address < fresenius::kBaseAddress) {
    return kAddressBelowRange;
  }
  if (address > fresenius::kHighestAddress) {
    return kAddressAboveRange;
  }
  {
    LockGuard lock(linkLock_);
    CFreseniusLinkClient*& slot = slots_[static_cast<std::size_t>(address)];
    if (slot != holder) {
      return kSlotTaken;
    }
    slot = pump;
    registeredCount_ += pump != nullptr ? 1 : -1;
  }
  WakeReceiver();
  return kOk;
}

int CFreseniusLink::RegisterPump(int address, CFreseniusLinkClient* pump) {
  return pump != nullptr ? ChangeSlot(address, nullptr, pump) : kSlotTaken;
}

int CFreseniusLink::UnregisterPump(int address, CFreseniusLinkClient* pump) {
  return pump != nullptr ? ChangeSlot(address, pump, nullptr) : kSlotTaken;
}

// --- Queues ---

std::int32_t CFreseniusLink::NextIdLocked() {
  const std::uint32_t id = nextId_;
  ++nextId_;
  if (nextId_ == 0) {
    nextId_ = 1;
  }
  return static_cast<std::int32_t>(id);
}

std::int32_t CFreseniusLink::QueueLocked(int address, std::string_view text) {
  if (sendQueue_.size() >= kQueueLimit) {
    return 0;
  }
  Message message;
  message.address = address;
  message.text.assign(text);
  message.id = NextIdLocked();
  sendQueue_.push_back(std::move(message));
  return sendQueue_.back().id;
}

std::int32_t CFreseniusLink::QueueCommand(int address, std::string_view text,
                                          CFreseniusLinkClient* pump) {
  if (!IsAddress(address) || pump == nullptr) {
    return 0;
  }
  std::int32_t id = 0;
  {
    LockGuard lock(linkLock_);
    if (slots_[static_cast<std::size_t>(address)] != pump) {
      return 0;
    }
    id = QueueLocked(address, text);
  }
  WakeReceiver();
  return id;
}

std::int32_t CFreseniusLink::QueueLinkCommand(int address, std::string_view text) {
  if (!IsAddress(address)) {
    return 0;
  }
  std::int32_t id = 0;
  {
    LockGuard lock(linkLock_);
    id = QueueLocked(address, text);
  }
  WakeReceiver();
  return id;
}

CFreseniusLink::Message* CFreseniusLink::FindLocked(Queue& queue, std::int32_t id) {
  const auto found =
      std::find_if(queue.begin(), queue.end(), [id](const Message& m) { return m.id == id; });
  return found == queue.end() ? nullptr : &*found;
}

const CFreseniusLink::Message* CFreseniusLink::FindLocked(const Queue& queue,
                                                          std::int32_t id) const {
  const auto found =
      std::find_if(queue.begin(), queue.end(), [id](const Message& m) { return m.id == id; });
  return found == queue.end() ? nullptr : &*found;
}

int CFreseniusLink::GetCommandState(std::int32_t id) const {
  LockGuard lock(linkLock_);
  const Message* message = id != 0 ? FindLocked(sendQueue_, id) : nullptr;
  return message != nullptr ? message->state : LinkMessageState::kNone;
}

bool CFreseniusLink::IsCommandGivenUp(std::int32_t id) const {
  LockGuard lock(linkLock_);
  const Message* message = id != 0 ? FindLocked(sendQueue_, id) : nullptr;
  return message == nullptr ||
         (message->retries == 0 && (message->state == LinkMessageState::kFailed ||
                                    message->state == LinkMessageState::kQueued));
}

std::int32_t CFreseniusLink::TakeLocked(int address, std::string& text) {
  for (Message& message : received_) {
    if (message.address == address && message.state == LinkMessageState::kUnread) {
      message.state = LinkMessageState::kTaken;
      text = message.text;
      return message.id;
    }
  }
  return 0;
}

std::int32_t CFreseniusLink::TakeMessage(int address, CFreseniusLinkClient* pump,
                                         std::string& text) {
  if (!IsAddress(address)) {
    return 0;
  }
  LockGuard lock(linkLock_);
  const std::int32_t id = TakeLocked(address, text);
  if (slots_[static_cast<std::size_t>(address)] != pump) {
    return 0;
  }
  return id;
}

std::int32_t CFreseniusLink::TakeLinkMessage(int address, std::string& text) {
  if (!IsAddress(address)) {
    return 0;
  }
  LockGuard lock(linkLock_);
  return TakeLocked(address, text);
}

int CFreseniusLink::RemoveLocked(Queue& queue, std::int32_t id, const CFreseniusLinkClient* pump) {
  const auto found =
      std::find_if(queue.begin(), queue.end(), [id](const Message& m) { return m.id == id; });
  if (id == 0 || found == queue.end()) {
    return kNoSuchEntry;
  }
  if (pump != nullptr) {
    const CFreseniusLinkClient* holder = slots_[static_cast<std::size_t>(found->address)];
    if (holder != nullptr && holder != pump) {
      return kSlotTaken;
    }
  }
  queue.erase(found);
  return kOk;
}

int CFreseniusLink::RemoveCommand(std::int32_t id, CFreseniusLinkClient* pump) {
  LockGuard lock(linkLock_);
  return pump != nullptr ? RemoveLocked(sendQueue_, id, pump) : kSlotTaken;
}

int CFreseniusLink::RemoveMessage(std::int32_t id, CFreseniusLinkClient* pump) {
  LockGuard lock(linkLock_);
  return pump != nullptr ? RemoveLocked(received_, id, pump) : kSlotTaken;
}

int CFreseniusLink::RemoveCommandById(std::int32_t id) {
  LockGuard lock(linkLock_);
  return RemoveLocked(sendQueue_, id, nullptr);
}

int CFreseniusLink::RemoveMessageById(std::int32_t id) {
  LockGuard lock(linkLock_);
  return RemoveLocked(received_, id, nullptr);
}

void CFreseniusLink::WakeReceiver() {
  WakeReceiveWait();
  wake_.Set();
}

// --- The receive thread ---

int CFreseniusLink::ReceiveLoop() {
  while (running_.load()) {
    // One instant per pass: every time-out of the pass is judged at the same moment.
    const std::uint32_t now = clock_.TickCountMs();
    ProcessInput(now);
    RunLinkState(now);
    SendNext(now);
    ++passes_;
    passEnded_.Set();
    if (!running_.load()) {
      break;
    }
    WaitForPortEvent(NextWait_ms(now));
  }
  return 0;
}

void CFreseniusLink::WaitForPortEvent(std::uint32_t timeout_ms) {
  const int result = WaitForReceive(static_cast<int>(timeout_ms));
  // A line that has gone answers every wait at once: wait for a wake-up instead of spinning.
  if (result == platform::SerialLine::kWaitLineGone) {
    wake_.Wait(timeout_ms);
  }
}

// The wait lasts until the next thing that falls due: the ACK time-out of the frame in flight,
// the end of a connection attempt, the base's poll silence; at most kLongestPortWait_ms.
std::uint32_t CFreseniusLink::NextWait_ms(std::uint32_t now) const {
  std::uint32_t wait = kLongestPortWait_ms;
  bool inFlight = false;
  bool sendable = false;
  int registered = 0;
  {
    LockGuard lock(linkLock_);
    for (const Message& message : sendQueue_) {
      inFlight = inFlight || message.state == LinkMessageState::kSent;
      sendable = sendable || ((message.state == LinkMessageState::kQueued ||
                               message.state == LinkMessageState::kFailed) &&
                              message.retries > 0);
    }
    registered = registeredCount_;
  }
  if (inFlight) {
    wait = std::min(wait, Remaining(lastSend_ms_, now, kAckTimeout_ms));
  } else if (sendable) {
    wait = 0;
  }
  const int state = linkState_.load();
  if (state == LinkState::kConnecting || state == LinkState::kDisconnecting) {
    const int command = GetCommandState(pendingLinkCommand_);
    const bool settled = command == LinkMessageState::kFailed || command == LinkMessageState::kNone;
    wait =
        settled ? 0 : std::min(wait, Remaining(linkCommandTime_ms_, now, kLinkCommandTimeout_ms));
  } else if (state == LinkState::kConnected) {
    wait = registered == 0 ? std::min(wait, RefusalPauseLeft_ms(now))
                           : std::min(wait, Remaining(lastPoll_ms_, now, kPollSilence_ms));
  } else if (registered > 0) {
    wait = std::min(wait, RefusalPauseLeft_ms(now));
  }
  return wait;
}

void CFreseniusLink::ProcessInput(std::uint32_t now) {
  std::array<std::uint8_t, kReadChunk> chunk{};
  std::size_t total = 0;
  while (total < kLongestReadPerPass) {
    const std::size_t count = ReadBytes(chunk.data(), chunk.size());
    if (count == 0) {
      break;
    }
    total += count;
    for (std::size_t i = 0; i < count; ++i) {
      HandleDecoded(decoder_.Feed(chunk[i]), now);
    }
  }
}

void CFreseniusLink::HandleDecoded(const fresenius::LinkDecoder::Event& event, std::uint32_t now) {
  using Kind = fresenius::LinkDecoder::Kind;
  switch (event.kind) {
    case Kind::kNothing:
      return;
    case Kind::kFrame:
      TraceReceived();
      StoreMessage(event.frame);
      Write(std::string_view(&fresenius::kAck, 1));
      // A whole frame with a right checksum: the line carries good data again.
      ClearLineErrors();
      return;
    case Kind::kBadFrame:
      TraceReceived();
      Write(fresenius::kNakAnswer);
      return;
    case Kind::kPoll: {
      const int state = linkState_.load();
      if (state == LinkState::kConnected || state == LinkState::kConnecting) {
        lastPoll_ms_ = now;
        Write(std::string_view(&fresenius::kDc4, 1));
      }
      return;
    }
    case Kind::kAck:
      MarkInFlight(LinkMessageState::kAcknowledged, 0);
      return;
    case Kind::kNak:
      MarkInFlight(LinkMessageState::kFailed, event.reason);
      return;
  }
}

void CFreseniusLink::TraceReceived() {
  SessionInterface* session = nullptr;
  {
    LockGuard lock(linkLock_);
    CFreseniusLinkClient* holder = slots_[fresenius::kBaseAddress];
    session = holder != nullptr ? holder->TraceSession() : nullptr;
  }
  // The session outlives the link; its error log is not called under the link lock.
  if (session != nullptr) {
    session->WriteErrorText(kReceivedTrace);
  }
}

void CFreseniusLink::StoreMessage(fresenius::LinkFrame frame) {
  if (!IsAddress(frame.address)) {
    return;
  }
  LockGuard lock(linkLock_);
  CFreseniusLinkClient* holder = slots_[static_cast<std::size_t>(frame.address)];
  if (holder == nullptr && frame.address != fresenius::kBaseAddress) {
    return;
  }
  if (received_.size() >= kQueueLimit) {
    received_.pop_front();
  }
  Message message;
  message.address = frame.address;
  message.text = std::move(frame.text);
  message.state = LinkMessageState::kUnread;
  message.retries = 0;
  message.id = NextIdLocked();
  received_.push_back(std::move(message));
  if (holder != nullptr) {
    holder->MessageArrivedSignal().Set();
  }
}

void CFreseniusLink::MarkInFlight(int state, int reason) {
  LockGuard lock(linkLock_);
  for (Message& message : sendQueue_) {
    if (message.state == LinkMessageState::kSent) {
      message.state = state;
      if (state == LinkMessageState::kFailed) {
        message.nakCode = reason;
        WakeOwnerIfGivenUpLocked(message);
      }
      return;
    }
  }
}

// A command that can no longer be answered wakes the pump that waits for its reply.
void CFreseniusLink::WakeOwnerIfGivenUpLocked(const Message& message) {
  if (message.retries != 0 ||
      (message.state != LinkMessageState::kFailed && message.state != LinkMessageState::kQueued)) {
    return;
  }
  CFreseniusLinkClient* holder = slots_[static_cast<std::size_t>(message.address)];
  if (holder != nullptr) {
    holder->MessageArrivedSignal().Set();
  }
}

// --- Connection state machine ---

void CFreseniusLink::RunLinkState(std::uint32_t now) {
  switch (linkState_.load()) {
    case LinkState::kNotConnected:
      RunNotConnected(now);
      break;
    case LinkState::kConnecting:
      RunConnecting(now);
      break;
    case LinkState::kConnected:
      RunConnected(now);
      break;
    case LinkState::kDisconnecting:
      RunDisconnecting(now);
      break;
    default:
      break;
  }
}

// Moves to `state` with the link command that gets there on its way.
void CFreseniusLink::EnterLinkState(int state, std::string_view command, std::uint32_t now) {
  linkState_.store(state);
  QueuePendingLinkCommand(command, now);
}

void CFreseniusLink::RunNotConnected(std::uint32_t now) {
  if (GetRegisteredCount() > 0 && RefusalPauseLeft_ms(now) == 0) {
    EnterLinkState(LinkState::kConnecting, kConnectCommand, now);
  }
}

// With no pump left the link says goodbye to the base; with pumps, a base that stopped
// polling is connected anew.
void CFreseniusLink::RunConnected(std::uint32_t now) {
  if (GetRegisteredCount() == 0) {
    if (RefusalPauseLeft_ms(now) == 0) {
      ++disconnectAttempts_;
      EnterLinkState(LinkState::kDisconnecting, kDisconnectCommand, now);
    }
  } else if (HasPassed(lastPoll_ms_, now, kPollSilence_ms)) {
    EnterLinkState(LinkState::kConnecting, kConnectCommand, now);
  }
}

// What became of the link's own command: on its way, refused by the base (NAK), failed
// otherwise, out of time, or answered by the base with `reply` (the base's oldest unread
// message, taken and removed).
CFreseniusLink::LinkCommandOutcome CFreseniusLink::PendingCommandOutcome(std::uint32_t now,
                                                                         std::string& reply) {
  if (HasPassed(linkCommandTime_ms_, now, kLinkCommandTimeout_ms)) {
    return LinkCommandOutcome::kTimedOut;
  }
  const int state = GetCommandState(pendingLinkCommand_);
  if (state == LinkMessageState::kQueued || state == LinkMessageState::kSent) {
    return LinkCommandOutcome::kWaiting;
  }
  if (state == LinkMessageState::kFailed && IsRefusal(CommandNakCode(pendingLinkCommand_))) {
    return LinkCommandOutcome::kRefused;
  }
  if (state != LinkMessageState::kAcknowledged) {
    return LinkCommandOutcome::kFailed;
  }
  const std::int32_t id = TakeLinkMessage(fresenius::kBaseAddress, reply);
  if (id == 0) {
    return LinkCommandOutcome::kWaiting;
  }
  RemoveMessageById(id);
  return LinkCommandOutcome::kReplied;
}

// The base's confirmation of the link's own command begins with "C".
bool CFreseniusLink::IsConfirmation(const std::string& reply) {
  return !reply.empty() && reply.front() == 'C';
}

// The link's own command has had its outcome: the state becomes `state` and the command
// leaves the queue.
void CFreseniusLink::SettleLinkCommand(int state) {
  linkState_.store(state);
  RemovePendingLinkCommand();
}

// Follows the link's own command: true once the base has confirmed it. A refusal or a failure
// makes the state `stateIfRefused`; a command that timed out leaves the link not connected.
bool CFreseniusLink::FollowLinkCommand(std::uint32_t now, int stateIfRefused, std::string& reply) {
  switch (PendingCommandOutcome(now, reply)) {
    case LinkCommandOutcome::kWaiting:
      return false;
    case LinkCommandOutcome::kReplied:
      return IsConfirmation(reply);
    case LinkCommandOutcome::kRefused:
      NoteRefusal(now);
      [[fallthrough]];
    case LinkCommandOutcome::kFailed:
      SettleLinkCommand(stateIfRefused);
      return false;
    case LinkCommandOutcome::kTimedOut:
      SettleLinkCommand(LinkState::kNotConnected);
      return false;
  }
  return false;
}

void CFreseniusLink::RunConnecting(std::uint32_t now) {
  std::string reply;
  if (FollowLinkCommand(now, LinkState::kNotConnected, reply)) {
    Connect(reply, now);
  }
}

// The pumps hear of another base before they can see the link connected to it.
void CFreseniusLink::Connect(const std::string& reply, std::uint32_t now) {
  // Only a reply that carries an identity can tell another base from the same one.
  if (reply.size() == kIdentityReplyLength) {
    const std::string identity = reply.substr(2, kIdentityLength);
    LockGuard lock(linkLock_);
    if (!baseIdentity_.empty() && baseIdentity_ != identity) {
      for (CFreseniusLinkClient* pump : slots_) {
        if (pump != nullptr) {
          pump->BaseChangedSignal().Set();
        }
      }
    }
    baseIdentity_ = identity;
  }
  RemovePendingLinkCommand();
  lastPoll_ms_ = now;
  linkState_.store(LinkState::kConnected);
}

// Refused or failed, the link is connected still: "FC" goes out again on the next pass (after a
// refusal, once the pause is over).
void CFreseniusLink::RunDisconnecting(std::uint32_t now) {
  std::string reply;
  if (FollowLinkCommand(now, LinkState::kConnected, reply)) {
    SettleLinkCommand(LinkState::kNotConnected);
  }
}

// A base that refuses the link's command at once would otherwise be asked again in the very
// next pass, for as long as it refuses: the line and the receive thread would never rest.
void CFreseniusLink::NoteRefusal(std::uint32_t now) {
  refused_ = true;
  refusedAt_ms_ = now;
}

std::uint32_t CFreseniusLink::RefusalPauseLeft_ms(std::uint32_t now) const {
  return refused_ ? Remaining(refusedAt_ms_, now, kRefusalPause_ms) : 0;
}

bool CFreseniusLink::IsRefusal(int nakCode) {
  return nakCode != 0 && nakCode != kAckTimeoutReason;
}

int CFreseniusLink::CommandNakCode(std::int32_t id) const {
  LockGuard lock(linkLock_);
  const Message* message = id != 0 ? FindLocked(sendQueue_, id) : nullptr;
  return message != nullptr ? message->nakCode : 0;
}

void CFreseniusLink::QueuePendingLinkCommand(std::string_view text, std::uint32_t now) {
  RemovePendingLinkCommand();
  refused_ = false;
  pendingLinkCommand_ = QueueLinkCommand(fresenius::kBaseAddress, text);
  linkCommandTime_ms_ = now;
}

void CFreseniusLink::RemovePendingLinkCommand() {
  if (pendingLinkCommand_ != 0) {
    RemoveCommandById(pendingLinkCommand_);
    pendingLinkCommand_ = 0;
  }
}

// --- Sending ---

// Only one frame is ever awaiting its ACK; the oldest message that may go is sent next.
void CFreseniusLink::SendNext(std::uint32_t now) {
  std::string frame;
  {
    LockGuard lock(linkLock_);
    for (Message& message : sendQueue_) {
      if (message.state == LinkMessageState::kSent) {
        if (!HasPassed(lastSend_ms_, now, kAckTimeout_ms)) {
          return;
        }
        message.state = LinkMessageState::kFailed;
        message.nakCode = kAckTimeoutReason;
        WakeOwnerIfGivenUpLocked(message);
      }
      const bool mayGo =
          message.state == LinkMessageState::kQueued || message.state == LinkMessageState::kFailed;
      if (mayGo && message.retries > 0) {
        --message.retries;
        frame = fresenius::BuildLinkFrame(message.address, message.text);
        if (!frame.empty()) {
          message.state = LinkMessageState::kSent;
        } else {
          WakeOwnerIfGivenUpLocked(message);
        }
        lastSend_ms_ = now;
        break;
      }
    }
  }
  if (!frame.empty()) {
    Write(frame);
  }
}

void CFreseniusLink::Write(std::string_view bytes) {
  if (WriteBytes(bytes) != bytes.size()) {
    RaiseError(SerialError::kNoTransmission);
  } else {
    ClearErrorBelow(SerialError::kInvalidPort);
  }
}

// --- Destruction ---

// With no pump left the state machine sends "FC"; a base that keeps refusing it, or has gone,
// does not hold up the close: after kDisconnectAttempts refusals or kDisconnectLimit_ms the
// link stops anyway, and the base drops a PC that no longer answers its polls.
void CFreseniusLink::DisconnectFromBase() {
  disconnectAttempts_.store(0);
  const std::uint32_t start = clock_.TickCountMs();
  // The receive thread times its own waits; it is woken once to see that no pump is left.
  WakeReceiver();
  for (std::uint32_t slice = 0; slice < kDisconnectLimit_ms / kWaitSlice_ms; ++slice) {
    const int state = linkState_.load();
    if (state != LinkState::kConnected && state != LinkState::kDisconnecting) {
      return;
    }
    const int attempts = disconnectAttempts_.load();
    if ((attempts >= kDisconnectAttempts && state == LinkState::kConnected) ||
        attempts > kDisconnectAttempts ||
        HasPassed(start, clock_.TickCountMs(), kDisconnectLimit_ms)) {
      return;
    }
    passEnded_.Wait(kWaitSlice_ms);
  }
}

// The thread is woken before each wait for its end, so one that waits for its line sees the
// end at once instead of a slice later.
void CFreseniusLink::StopReceiver() {
  running_.store(false);
  do {
    WakeReceiver();
  } while (!receiver_->Join(kWaitSlice_ms));
  receiver_.reset();
}
