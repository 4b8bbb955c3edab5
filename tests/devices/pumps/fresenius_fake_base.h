// A Fresenius base station with its pumps, played on a FakeSerialLine for the tests of the link
// and of the pump driver.
//
// The base answers every frame the PC writes, on the PC's writing thread and before the write
// returns: ACK (or NAK and a reason while NAKs are asked for), then the reply of the base
// (address 0: "DC;2" and "FC") or of the pump at the frame's address, then, unless switched
// off, a poll (ENQ) so that a link in use never falls silent. A silent base answers nothing.
// Each pump keeps its rate, its volume total, its remote mode and its connection, and reports
// status and alarms as the test sets them; a refused rate gets "I;08", a command to a pump
// that is not connected "I;1E", a rate or stop outside remote mode "I;02".
//
// Time: the base stamps everything the PC writes with the session millisecond of the virtual
// clock, so a test asserts when each frame, ACK, NAK and poll answer went out. The tests take
// part in the clock's lockstep (the link's receive thread does too): RunUntil lets session time
// run to a given millisecond and lets every participant finish what falls due then, so a run
// takes moments of real time and repeats exactly.
//
// Threads: every operation is safe from any thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/pumps/fresenius_link.h"
#include "devices/pumps/fresenius_protocol.h"
#include "platform/virtual_clock.h"
#include "testing/fake_serial_line.h"

namespace fresenius_testing {

// Lets session time run to `ms` (since the clock was made) on the calling participant, then
// lets every participant that is due at that millisecond run before it returns.
inline void RunUntil(platform::VirtualClock& clock, std::int64_t ms) {
  const std::int64_t now = clock.NowMs();
  ASSERT_GE(ms, now) << "session time cannot run back";
  clock.SleepMs(static_cast<std::uint32_t>(ms - now));
  clock.SleepMs(0);
}

// Lets every participant that is ready now run, without moving session time.
inline void Settle(platform::VirtualClock& clock) {
  clock.SleepMs(0);
}

struct FakePump {
  bool present = false;
  bool silent = false;     // acknowledged by the base, but no reply
  bool connected = false;  // "DC" ... "FC"
  bool remote = false;     // "MO;2" ... "MO;1"
  int statusBits = 0;      // status bits besides INFUSING and PC_CONTROL
  int control = 0;
  int alarm = 0;
  int preAlarm = 0;
  double rate_ml_h = 0;
  int reportedRateTenths = -1;  // -1: the rate it was given
  long volume_ul = 0;
  double highestRate_ml_h = 1200;
  // Frames to the pump whose text begins with this are answered with NAK by the base.
  std::string refusedPrefix;
  // Replies given instead of the pump's own, oldest first.
  std::deque<std::string> scripted;
  std::vector<std::string> commands;
};

struct WrittenFrame {
  int address = 0;
  std::string text;
  std::int64_t ms = 0;  // session millisecond of the write
};

class FakeFreseniusBase {
 public:
  static constexpr std::string_view kIdentity = "0123456789ABCDEF";

  FakeFreseniusBase(platform::FakeSerialLine& line, const platform::VirtualClock& clock)
      : line_(line), clock_(clock) {
    line_.SetBlockingWaits(true);
    line_.SetResponder(
        [this](platform::FakeSerialLine& l, std::string_view written) { Answer(l, written); });
  }
  ~FakeFreseniusBase() { line_.SetResponder(nullptr); }

  FakeFreseniusBase(const FakeFreseniusBase&) = delete;
  FakeFreseniusBase& operator=(const FakeFreseniusBase&) = delete;

  // --- The base as the test sets it.
  void SetSilent(bool silent) {
    With([&] { silent_ = silent; });
  }
  void SetPolling(bool polling) {
    With([&] { polling_ = polling; });
  }
  void NakNextFrames(int count, char reason = '1') {
    With([&] {
      naks_ = count;
      nakReason_ = reason;
    });
  }
  void SetIdentity(std::string identity) {
    With([&] { identity_ = std::move(identity); });
  }
  // The base's answer to "DC;2" without its leading "C".
  void SetConnectReplyTail(std::string tail) {
    With([&] {
      connectTail_ = std::move(tail);
      customTail_ = true;
    });
  }
  // The base answers "FC" with NAK.
  void SetRefusingDisconnect(bool refusing) {
    With([&] { refuseDisconnect_ = refusing; });
  }
  // Runs `change` on the pump at `address` under the base's lock.
  void Change(int address, const std::function<void(FakePump&)>& change) {
    With([&] { change(pumps_[address]); });
  }
  FakePump Pump(int address) const {
    std::lock_guard lock(mutex_);
    const auto found = pumps_.find(address);
    return found == pumps_.end() ? FakePump{} : found->second;
  }
  // A pump seated at `address`, switched on, not yet connected.
  void AddPump(int address) {
    With([&] { pumps_[address].present = true; });
  }
  void RemovePump(int address) {
    With([&] { pumps_[address].present = false; });
  }

  // Bytes from the base to the PC.
  void Send(std::string_view bytes) { line_.QueueInput(bytes); }
  void Poll() { Send(std::string(1, fresenius::kEnq)); }
  void SendFrame(int address, std::string_view text) {
    Send(fresenius::BuildLinkFrame(address, text));
  }

  // --- What the PC wrote.
  std::vector<WrittenFrame> Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::size_t FrameCount() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  // Frames to `address` with `text`.
  int CountFrames(int address, std::string_view text) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const WrittenFrame& frame : frames_) {
      count += frame.address == address && frame.text == text ? 1 : 0;
    }
    return count;
  }
  // Single control bytes (ACK, DC4) and NAK answers the PC wrote.
  int CountControl(std::string_view bytes) const {
    std::lock_guard lock(mutex_);
    const auto found = controlTimes_.find(std::string(bytes));
    return found == controlTimes_.end() ? 0 : static_cast<int>(found->second.size());
  }
  std::vector<std::string> PumpCommands(int address) const { return Pump(address).commands; }
  // Session milliseconds of the frames to `address` with `text`.
  std::vector<std::int64_t> FrameTimes(int address, std::string_view text) const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> times;
    for (const WrittenFrame& frame : frames_) {
      if (frame.address == address && frame.text == text) {
        times.push_back(frame.ms);
      }
    }
    return times;
  }
  // Session milliseconds of the control bytes or NAK answers `bytes`.
  std::vector<std::int64_t> ControlTimes(std::string_view bytes) const {
    std::lock_guard lock(mutex_);
    const auto found = controlTimes_.find(std::string(bytes));
    return found == controlTimes_.end() ? std::vector<std::int64_t>{} : found->second;
  }

 private:
  template <class F>
  void With(F change) {
    std::lock_guard lock(mutex_);
    change();
  }

  void Answer(platform::FakeSerialLine& line, std::string_view written) {
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      if (written.empty() || written.front() != fresenius::kStx) {
        controlTimes_[std::string(written)].push_back(clock_.NowMs());
        return;
      }
      reply = AnswerFrameLocked(written);
    }
    if (!reply.empty()) {
      line.QueueInput(reply);
    }
  }

  std::string AnswerFrameLocked(std::string_view written) {
    if (written.size() < 2 || written.back() != fresenius::kEtx) {
      ADD_FAILURE() << "the PC wrote a broken frame";
      return {};
    }
    const auto frame = fresenius::CheckFrame(written.substr(1, written.size() - 2));
    if (!frame) {
      ADD_FAILURE() << "the PC wrote a frame with a wrong checksum";
      return {};
    }
    frames_.push_back({frame->address, frame->text, clock_.NowMs()});
    if (silent_) {
      return {};
    }
    std::string bytes;
    const auto pump = pumps_.find(frame->address);
    const bool refused =
        (refuseDisconnect_ && frame->address == fresenius::kBaseAddress && frame->text == "FC") ||
        (pump != pumps_.end() && !pump->second.refusedPrefix.empty() &&
         frame->text.rfind(pump->second.refusedPrefix, 0) == 0);
    if (refused || naks_ > 0) {
      naks_ = refused ? naks_ : naks_ - 1;
      bytes.push_back(fresenius::kNak);
      bytes.push_back(nakReason_);
      return bytes;
    }
    bytes.push_back(fresenius::kAck);
    const std::string text = frame->address == fresenius::kBaseAddress
                                 ? BaseReplyLocked(frame->text)
                                 : PumpReplyLocked(pumps_[frame->address], frame->text);
    if (!text.empty()) {
      bytes += fresenius::BuildLinkFrame(frame->address, text);
    }
    if (polling_) {
      bytes.push_back(fresenius::kEnq);
    }
    return bytes;
  }

  std::string BaseReplyLocked(const std::string& text) const {
    if (text == "DC;2") {
      return "C" + (customTail_ ? connectTail_ : ";" + identity_ + "00");
    }
    if (text == "FC") {
      return "C";
    }
    return "E";
  }

  static std::string Hex(long value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*lX", digits, value);
    return text;
  }

  static std::string StatusFields(const FakePump& pump) {
    const int status = pump.statusBits | (pump.rate_ml_h > 0 ? fresenius::kStatusInfusing : 0) |
                       (pump.remote ? fresenius::kStatusPcControl : 0);
    return "c" + Hex(status, 2) + ";" + Hex(pump.control, 2) + "a" + Hex(pump.alarm, 4) + "b" +
           Hex(pump.preAlarm, 2);
  }

  static std::string PumpReplyLocked(FakePump& pump, const std::string& text) {
    if (!pump.present) {
      return {};
    }
    pump.commands.push_back(text);
    if (pump.silent) {
      return {};
    }
    if (!pump.scripted.empty()) {
      std::string reply = pump.scripted.front();
      pump.scripted.pop_front();
      return reply;
    }
    if (text == "DC") {
      pump.connected = true;
      return "C";
    }
    if (!pump.connected) {
      return "I;1E";
    }
    if (text == "FC") {
      pump.connected = false;
      pump.remote = false;
      return "C";
    }
    if (text == "MO;2" || text == "MO;1") {
      pump.remote = text == "MO;2";
      return "C";
    }
    if (text.rfind("PR;", 0) == 0 || text == "PO") {
      if (!pump.remote) {
        return "I;02";
      }
      if (text == "PO") {
        pump.rate_ml_h = 0;
        return "C";
      }
      const double rate = std::stol(text.substr(3), nullptr, 16) / 10.0;
      if (rate > pump.highestRate_ml_h) {
        return "I;08";
      }
      pump.rate_ml_h = rate;
      return "C";
    }
    if (text == "RV") {
      pump.volume_ul = 0;
      return "C";
    }
    if (text == "LE;r") {
      return "r" + Hex(pump.volume_ul, 6);
    }
    if (text == "LE;ceab") {
      return StatusFields(pump);
    }
    if (text == "LE;dceab") {
      const long tenths = pump.reportedRateTenths >= 0 ? pump.reportedRateTenths
                                                       : static_cast<long>(pump.rate_ml_h * 10);
      return "d" + Hex(tenths, 4) + StatusFields(pump);
    }
    return "I;FF";
  }

  platform::FakeSerialLine& line_;
  const platform::VirtualClock& clock_;
  mutable std::mutex mutex_;
  bool silent_ = false;
  bool polling_ = true;
  int naks_ = 0;
  char nakReason_ = '1';
  bool refuseDisconnect_ = false;
  std::string identity_{kIdentity};
  std::string connectTail_;
  bool customTail_ = false;
  std::map<int, FakePump> pumps_;
  std::vector<WrittenFrame> frames_;
  std::map<std::string, std::vector<std::int64_t>> controlTimes_;
};

}  // namespace fresenius_testing
