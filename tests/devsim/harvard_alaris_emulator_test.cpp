// The Harvard 22 and Alaris TIVA emulators against command lines and frames, their replies read
// back with the project's own parsers of those pumps.
#include <gtest/gtest.h>

#include "devices/pumps/alaris_protocol.h"
#include "devices/pumps/harvard_protocol.h"
#include "devsim/alaris_emulator.h"
#include "devsim/emulator_test_support.h"
#include "devsim/harvard_emulator.h"

namespace {

using devsim_test::Exchange;
using devsim_test::SetupWith;

// ---- Harvard 22

harvard::Reply HarvardReply(const std::string& bytes, std::size_t dataLength) {
  const harvard::ScanResult scan = harvard::ScanReply(bytes, dataLength);
  EXPECT_EQ(scan.kind, harvard::ScanResult::Kind::kComplete) << bytes;
  return scan.reply;
}

TEST(HarvardEmulator, RunsToItsTargetAndStopsByItself) {
  devsim::CHarvardEmulator pump(SetupWith({}));
  EXPECT_EQ(Exchange(pump, "MMD 019.130\r", 0), "\r\n:");
  EXPECT_EQ(Exchange(pump, "DIA\r", 0), "\r\n 19.1300\r\n:");
  EXPECT_EQ(Exchange(pump, "MLT 000.100\r", 0), "\r\n:");
  EXPECT_EQ(Exchange(pump, "MLH 120.000\r", 0), "\r\n:");
  EXPECT_EQ(Exchange(pump, "RUN\r", 0), "\r\n>");
  devsim_test::RunFor(pump, 0, 2000);
  const harvard::Reply running = HarvardReply(Exchange(pump, "VOL\r", 2000), 8);
  EXPECT_EQ(running.prompt, '>');
  EXPECT_NEAR(*harvard::ParseNumber(running.data), 120.0 * 2 / 3600, 1e-4);
  // 120 ml/h reaches 0.1 ml after 3 s.
  devsim_test::RunFor(pump, 2000, 5000);
  EXPECT_EQ(Exchange(pump, "VOL\r", 5000), "\r\n  0.1000\r\n:");
  EXPECT_EQ(pump.CurrentState(), devsim::CHarvardEmulator::State::kStopped);
  EXPECT_EQ(Exchange(pump, "CLV\r", 5000), "\r\n:");
  EXPECT_EQ(*harvard::ParseNumber(HarvardReply(Exchange(pump, "VOL\r", 5000), 8).data), 0.0);
  EXPECT_NEAR(pump.Delivered_ml(), 0.1, 1e-9);
}

TEST(HarvardEmulator, RefusalsAndFaults) {
  {
    devsim::CHarvardEmulator pump(SetupWith({"max_rate=500"}));
    EXPECT_EQ(HarvardReply(Exchange(pump, "MLH 821.100\r", 0), 0).prompt,
              harvard::kPromptOutOfRange);
    EXPECT_DOUBLE_EQ(pump.Rate_ml_h(), 0.0);
    EXPECT_EQ(Exchange(pump, "XYZ\r", 0), "\r\n?");
  }
  {
    devsim::CHarvardEmulator pump(SetupWith({}, {"stall@1", "nak@5+1"}));
    Exchange(pump, "MLH 100.000\r", 0);
    Exchange(pump, "RUN\r", 0);
    devsim_test::RunFor(pump, 0, 2000);
    EXPECT_EQ(HarvardReply(Exchange(pump, "RAT\r", 2000), 8).prompt, harvard::kPromptStalled);
    EXPECT_EQ(Exchange(pump, "STP\r", 2000), "\r\n:");
    devsim_test::RunFor(pump, 2000, 5000);
    EXPECT_EQ(Exchange(pump, "STP\r", 5000), "\r\n?");
  }
}

// ---- Alaris TIVA

// "0,ST ?" to address 1, written out from the frame layout.
const std::string kStatusFrame(
    "\x7E\x01\x13\x00\x06"
    "0,ST ?"
    "\xDB\x43\x7E",
    14);

alaris::ScanResult AlarisReply(const std::string& bytes, bool hex) {
  const alaris::ScanResult scan = hex ? alaris::ScanHexFrame(bytes) : alaris::ScanFrame(bytes);
  EXPECT_EQ(scan.kind, alaris::ScanResult::Kind::kComplete) << bytes;
  EXPECT_EQ(scan.length, bytes.size());
  return scan;
}

std::string AlarisAsk(devsim::CAlarisEmulator& pump, alaris::Command command, double value,
                      std::int64_t now_ms, bool hex = false) {
  const std::string frame = alaris::BuildWireFrame(1, alaris::CommandText(command, value), hex);
  return AlarisReply(Exchange(pump, frame, now_ms), hex).text;
}

TEST(AlarisEmulator, AnswersInTheFormItWasAsked) {
  devsim::CAlarisEmulator pump(SetupWith({}));
  const alaris::ScanResult binary = AlarisReply(Exchange(pump, kStatusFrame, 0), false);
  EXPECT_EQ(binary.address, 1);
  EXPECT_EQ(binary.text, "0,ST = ON HOLD");
  const alaris::ScanResult hex =
      AlarisReply(Exchange(pump, "7E01130006302C5354203FDB437E", 0), true);
  EXPECT_EQ(hex.text, "0,ST = ON HOLD");
  // A frame to another address is not answered.
  EXPECT_EQ(Exchange(pump, alaris::BuildFrame(2, "0,ST ?"), 0), "");
}

TEST(AlarisEmulator, MovesOnlyUnderControlAndIntegratesItsRate) {
  devsim::CAlarisEmulator pump(SetupWith({}));
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kSetRate, 100.0, 0), "0,RS = NAK");
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kTakeControl, 0, 0), "0,CON = ACK");
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kSetRate, 100.0, 0), "0,RS = ACK");
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kStart, 0, 0), "0,SR = ACK");
  EXPECT_EQ(alaris::InterpretStatus(AlarisAsk(pump, alaris::Command::kReadStatus, 0, 0)).runState,
            alaris::kRunInfusing);
  devsim_test::RunFor(pump, 0, 36000);
  const std::string volume = AlarisAsk(pump, alaris::Command::kReadVolume, 0, 36000, true);
  EXPECT_EQ(volume, "0,VI = 1.00ml");
  EXPECT_EQ(alaris::ParseNumber(volume), 1.0);
  EXPECT_EQ(alaris::ParseNumber(AlarisAsk(pump, alaris::Command::kReadRate, 0, 36000)), 100.0);
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kTitrate, 50.0, 36000), "0,TR = ACK");
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kMonitorOnly, 0, 36000), "0,MON = ACK");
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kStop, 0, 36000), "0,SS = NAK");
}

TEST(AlarisEmulator, KeypadStatesInTheStatus) {
  devsim::CAlarisEmulator pump(
      SetupWith({"titration=0"}, {"battery@10+10", "alarm@30+10", "keypad@50"}));
  AlarisAsk(pump, alaris::Command::kTakeControl, 0, 0);
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kTitrate, 5.0, 0), "0,TR = NAK");
  AlarisAsk(pump, alaris::Command::kSetRate, 100.0, 0);
  AlarisAsk(pump, alaris::Command::kStart, 0, 0);
  devsim_test::RunFor(pump, 0, 15000);
  alaris::StatusWords words =
      alaris::InterpretStatus(AlarisAsk(pump, alaris::Command::kReadStatus, 0, 15000));
  EXPECT_TRUE(words.lowBattery);
  EXPECT_EQ(words.runState, alaris::kRunInfusing);
  devsim_test::RunFor(pump, 15000, 35000);
  words = alaris::InterpretStatus(AlarisAsk(pump, alaris::Command::kReadStatus, 0, 35000));
  EXPECT_TRUE(words.alarm);
  EXPECT_FALSE(words.lowBattery);
  EXPECT_EQ(words.runState, alaris::kRunOnHold);
  devsim_test::RunFor(pump, 35000, 51000);
  EXPECT_FALSE(pump.InControl());
  EXPECT_EQ(AlarisAsk(pump, alaris::Command::kStart, 0, 51000), "0,SR = NAK");
}

TEST(AlarisEmulator, AWrongCrcIsNoReply) {
  devsim::CAlarisEmulator pump(SetupWith({}, {"checksum@0"}));
  const alaris::ScanResult scan = alaris::ScanFrame(Exchange(pump, kStatusFrame, 0));
  EXPECT_EQ(scan.kind, alaris::ScanResult::Kind::kInvalid);
  EXPECT_TRUE(scan.checksumWrong);
}

}  // namespace
