// CFreseniusLink: the serial link to a Fresenius base station, which holds up to eight pumps
// on one line. It is the serial port (19200 baud, 7 data bits, one stop bit) and owns a receive
// thread, a queue of commands to send and a queue of messages received. The thread frames and
// checksums every message (fresenius_protocol.h), answers the base's polls, acknowledges what
// it receives, repeats what the base does not acknowledge, and keeps the connection to the
// base up while at least one pump is registered. Pumps (CFreseniusPump) register at their
// address, queue commands and take their replies; they never touch the port.
//
// Connection states: 133 not connected, 134 connecting ("DC;2" sent), 0 connected (the base
// polls; a poll answered within 5000 ms keeps it), 135 disconnecting ("FC" sent, once no pump
// is left). A command is sent at most three times, 1000 ms for each ACK; then it stays in the
// queue, given up, until its owner removes it, and its owner is woken at once. The receive
// thread waits for the line until the next thing falls due (an ACK time-out, the end of a
// connection attempt, the base's poll silence), kLongestPortWait_ms at the most. A link command
// the base refuses with NAK is queued again only kRefusalPause_ms later, so a base that keeps
// refusing "DC;2" or "FC" gets one attempt a second, not one a pass.
//
// On a clock with a lockstep (a virtual clock) the receive thread takes part in it as
// kReceiverName: its waits, ACK time-outs and poll silences run on session time, and it runs
// only in its turn.
//
// Bounds: both queues hold at most kQueueLimit entries (a full send queue refuses commands, a
// full received queue drops its oldest message); one receive pass reads at most
// kLongestReadPerPass bytes, so a babbling line cannot starve sending or the end of the
// thread. Destruction disconnects within kDisconnectLimit_ms and kDisconnectAttempts tries of
// "FC", even when the base keeps refusing or has gone.
//
// Line errors show in GetStatus until the line carries a good frame again. Pumps send only
// while the link is connected and its port open (IsConnectedToBase): a corrupted byte costs a
// NAK and a repeat, not the pumps' commands.
//
// Threads: every public operation is safe from any thread; queues, message states and the
// slot table are guarded by the link lock, which is never held while a pump's session is
// called. The link raises a registered pump's two auto-reset signals from its receive thread;
// a pump must stay alive until UnregisterPump has returned. The clock, the line provider, the
// user interface and the sessions of registered pumps must outlive the link. Destroy every
// pump of the link before the link.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "devices/pumps/fresenius_protocol.h"
#include "devices/serial_port.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/semaphore.h"
#include "platform/worker_thread.h"

class SessionInterface;

// What the link needs of a pump registered with it.
class CFreseniusLinkClient {
 public:
  // Raised when the base the link connects to reports another identity than before.
  virtual platform::Event& BaseChangedSignal() = 0;
  // Raised when a message for the pump's address has arrived, and when one of its commands
  // has been given up.
  virtual platform::Event& MessageArrivedSignal() = 0;
  // The session whose error log gets the link's trace while this pump holds address 0; null
  // for none.
  virtual SessionInterface* TraceSession() const = 0;

 protected:
  ~CFreseniusLinkClient() = default;
};

// Connection states of the link (codes of GetStatus).
struct LinkState {
  static constexpr int kConnected = 0;
  static constexpr int kNotConnected = 133;
  static constexpr int kConnecting = 134;
  static constexpr int kDisconnecting = 135;
};

// States of a queued message.
struct LinkMessageState {
  static constexpr int kQueued = 1;
  static constexpr int kSent = 2;  // awaiting its ACK
  static constexpr int kFailed = 3;
  static constexpr int kAcknowledged = 4;
  static constexpr int kUnread = 4;  // received queue
  static constexpr int kTaken = 5;   // received queue
  static constexpr int kNone = 6;    // no message has that id
};

class CFreseniusLink final : public CSerialPort {
 public:
  // Results of registration and removal.
  static constexpr int kOk = 0;
  static constexpr int kAddressBelowRange = -12;
  static constexpr int kAddressAboveRange = -13;
  static constexpr int kSlotTaken = -15;
  static constexpr int kNoSuchEntry = -16;

  static constexpr long kBaudRate = 19200;
  static constexpr int kDataBits = 7;

  static constexpr int kMessageTag = 7;
  static constexpr int kSendTries = 3;
  // The reason stored for a frame whose ACK did not come in time.
  static constexpr int kAckTimeoutReason = '5';

  static constexpr std::uint32_t kAckTimeout_ms = 1000;
  static constexpr std::uint32_t kPollSilence_ms = 5000;
  static constexpr std::uint32_t kLinkCommandTimeout_ms = 10000;
  // After the base refused "DC;2" or "FC" with NAK, the next one goes out this much later.
  static constexpr std::uint32_t kRefusalPause_ms = 1000;
  static constexpr std::uint32_t kLongestPortWait_ms = 5000;
  static constexpr std::size_t kReadChunk = 10;
  static constexpr std::size_t kLongestReadPerPass = 4096;
  static constexpr std::size_t kQueueLimit = 64;
  static constexpr std::size_t kIdentityLength = 16;
  // A connection reply holding an identity: "C", one character, 16 identity characters and
  // two more.
  static constexpr std::size_t kIdentityReplyLength = 2 + 18;

  static constexpr std::uint32_t kDisconnectLimit_ms = 4000;
  static constexpr int kDisconnectAttempts = 2;
  static constexpr std::uint32_t kWaitSlice_ms = 10;

  static constexpr std::string_view kConnectCommand = "DC;2";
  static constexpr std::string_view kDisconnectCommand = "FC";
  static constexpr std::string_view kReceivedTrace = "String received\n";
  // The receive thread's name, in the lockstep of a virtual clock and its stall reports.
  static constexpr std::string_view kReceiverName = "fresenius link";

  // Opens port `portNumber` with the settings (as CSerialPort::OpenPort takes them) under the
  // link lock and, only when that succeeded, starts the receive thread. State 133, no pumps,
  // next id 1.
  CFreseniusLink(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                 platform::Clock& clock, int portNumber, long baud, int parity, int dataBits,
                 int stopBits, int rtsCts);
  // Disconnects from the base (bounded), ends the receive thread and closes the port.
  ~CFreseniusLink() override;

  // The serial error if any, else the link state with its text, else 0 "Connected to base"
  // (texts padded to 39 characters).
  std::int16_t GetStatus(std::string& text) override;
  static std::string LinkStateText(int code);

  // 0, kAddressBelowRange, kAddressAboveRange, or kSlotTaken (RegisterPump: the slot is held;
  // UnregisterPump: another pump holds it). Both wake the receive thread.
  int RegisterPump(int address, CFreseniusLinkClient* pump);
  int UnregisterPump(int address, CFreseniusLinkClient* pump);

  // The id of the queued command; 0 when the address is outside 0..7, the slot is not this
  // pump's, or the send queue is full.
  std::int32_t QueueCommand(int address, std::string_view text, CFreseniusLinkClient* pump);
  // The same without the owner check, for the link's own commands.
  std::int32_t QueueLinkCommand(int address, std::string_view text);
  // LinkMessageState of the send-queue entry `id` (kNone when there is none).
  int GetCommandState(std::int32_t id) const;
  // Whether command `id` can no longer be answered: its tries are used up without an ACK, or
  // it is not queued.
  bool IsCommandGivenUp(std::int32_t id) const;

  // The id of the oldest unread message for `address`, now taken, with its text; 0 for none.
  // TakeMessage also gives 0 when the slot is not `pump`'s (the message is taken all the same).
  std::int32_t TakeMessage(int address, CFreseniusLinkClient* pump, std::string& text);
  std::int32_t TakeLinkMessage(int address, std::string& text);
  // 0; kSlotTaken when the entry's slot is held by another pump; kNoSuchEntry.
  int RemoveCommand(std::int32_t id, CFreseniusLinkClient* pump);
  int RemoveMessage(std::int32_t id, CFreseniusLinkClient* pump);
  int RemoveCommandById(std::int32_t id);
  int RemoveMessageById(std::int32_t id);

  // Ends the receive thread's wait at once.
  void WakeReceiver();

  // Connected and the port open: a pump may send.
  bool IsConnectedToBase() const;
  // Waits until the link is connected, at most `timeout_ms` of the clock and never more than
  // as many kWaitSlice_ms slices; whether it is.
  bool WaitForConnection(std::uint32_t timeout_ms);
  int GetLinkState() const { return linkState_.load(); }
  int GetRegisteredCount() const;
  // The identity the base reported at the last connection that carried one; empty at first.
  std::string GetBaseIdentity() const;
  bool HasReceiveThread() const { return receiver_ != nullptr; }
  // Passes the receive thread has completed (receive, connection state, send): a sign of life
  // for diagnostics, and what tests wait for.
  std::uint64_t GetReceivePasses() const { return passes_.load(); }

 private:
  struct Message {
    int address = 0;
    int tag = kMessageTag;
    std::string text;
    int state = LinkMessageState::kQueued;
    int retries = kSendTries;
    int nakCode = 0;
    std::int32_t id = 0;
  };
  class LockGuard;
  using Queue = std::deque<Message>;
  enum class LinkCommandOutcome { kWaiting, kRefused, kFailed, kTimedOut, kReplied };

  // The receive thread.
  int ReceiveLoop();
  void ProcessInput(std::uint32_t now);
  void HandleDecoded(const fresenius::LinkDecoder::Event& event, std::uint32_t now);
  void StoreMessage(fresenius::LinkFrame frame);
  void MarkInFlight(int state, int reason);
  void RunLinkState(std::uint32_t now);
  LinkCommandOutcome PendingCommandOutcome(std::uint32_t now, std::string& reply);
  void EnterLinkState(int state, std::string_view command, std::uint32_t now);
  void SettleLinkCommand(int state);
  bool FollowLinkCommand(std::uint32_t now, int stateIfRefused, std::string& reply);
  static bool IsConfirmation(const std::string& reply);
  void RunNotConnected(std::uint32_t now);
  void RunConnecting(std::uint32_t now);
  void RunConnected(std::uint32_t now);
  void RunDisconnecting(std::uint32_t now);
  void Connect(const std::string& reply, std::uint32_t now);
  void NoteRefusal(std::uint32_t now);
  std::uint32_t RefusalPauseLeft_ms(std::uint32_t now) const;
  static bool IsRefusal(int nakCode);
  int CommandNakCode(std::int32_t id) const;
  void QueuePendingLinkCommand(std::string_view text, std::uint32_t now);
  void RemovePendingLinkCommand();
  void SendNext(std::uint32_t now);
  std::uint32_t NextWait_ms(std::uint32_t now) const;
  void WaitForPortEvent(std::uint32_t timeout_ms);
  void Write(std::string_view bytes);
  void TraceReceived();

  // Destruction.
  void DisconnectFromBase();
  void StopReceiver();

  int ChangeSlot(int address, const CFreseniusLinkClient* holder, CFreseniusLinkClient* pump);

  // With the link lock held.
  std::int32_t QueueLocked(int address, std::string_view text);
  std::int32_t TakeLocked(int address, std::string& text);
  Message* FindLocked(Queue& queue, std::int32_t id);
  const Message* FindLocked(const Queue& queue, std::int32_t id) const;
  int RemoveLocked(Queue& queue, std::int32_t id, const CFreseniusLinkClient* pump);
  void WakeOwnerIfGivenUpLocked(const Message& message);
  std::int32_t NextIdLocked();

  platform::Clock& clock_;
  mutable platform::Semaphore linkLock_{1, 1};
  // Guarded by the link lock.
  std::array<CFreseniusLinkClient*, fresenius::kSlotCount> slots_{};
  int registeredCount_ = 0;
  Queue received_;
  Queue sendQueue_;
  std::uint32_t nextId_ = 1;
  std::string baseIdentity_;

  // The receive thread's own state.
  fresenius::LinkDecoder decoder_;
  std::uint32_t lastPoll_ms_ = 0;
  std::uint32_t lastSend_ms_ = 0;
  std::uint32_t linkCommandTime_ms_ = 0;
  std::int32_t pendingLinkCommand_ = 0;
  // The base refused the last link command (NAK): the next one waits for the pause.
  bool refused_ = false;
  std::uint32_t refusedAt_ms_ = 0;

  std::atomic<int> linkState_{LinkState::kNotConnected};
  std::atomic<bool> running_{false};
  std::atomic<int> disconnectAttempts_{0};
  std::atomic<std::uint64_t> passes_{0};
  // Set by WakeReceiver, for waits while the line has gone; and at the end of each pass.
  platform::Event wake_{false, false};
  platform::Event passEnded_{false, false};
  std::unique_ptr<platform::WorkerThread> receiver_;
};
