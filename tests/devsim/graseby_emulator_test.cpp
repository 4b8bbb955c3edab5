// The Graseby 3400 emulator against hand-written command frames; its replies are read back
// with the project's own Graseby reply parser.
#include "devsim/graseby_emulator.h"

#include <gtest/gtest.h>

#include "devices/pumps/graseby_protocol.h"
#include "devsim/emulator_test_support.h"

namespace {

using devsim::CGrasebyEmulator;
using devsim_test::Exchange;
using devsim_test::SetupWith;

// Hand-written frames: the sum of "<" to ">" modulo 256 as two hexadecimal digits.
constexpr std::string_view kStart = "<STRT>C7\r";
constexpr std::string_view kStop = "<STOP>C0\r";
constexpr std::string_view kRate100 = "<CHGR1000>5F\r";
constexpr std::string_view kCheck100 = "<CHKR1000>63\r";
constexpr std::string_view kTotal = "<TOTL>BD\r";
constexpr std::string_view kZeroTotal = "<ZTOT>CB\r";
constexpr std::string_view kCheck = "<CHCK>93\r";

graseby::ReplyCheck Decode(const std::string& reply, graseby::Command command) {
  const std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
  const graseby::FrameScan scan = graseby::ScanReply(bytes);
  EXPECT_EQ(scan.status, graseby::FrameStatus::kFrame) << reply;
  EXPECT_EQ(scan.length, bytes.size()) << reply;
  EXPECT_TRUE(graseby::ReplyChecksumMatches(bytes)) << reply;
  return graseby::CheckReply(graseby::ReplyBody(bytes), command);
}

double TotalOf(const std::string& reply) {
  const std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
  double total = -1.0;
  EXPECT_TRUE(graseby::ParseTotal(graseby::ReplyBody(bytes), total)) << reply;
  return total;
}

TEST(GrasebyEmulator, RepliesByteForByte) {
  CGrasebyEmulator pump(SetupWith({}));
  EXPECT_EQ(Exchange(pump, kTotal, 0), "<OKTOTLSTBY0000>59\r");
  EXPECT_EQ(Exchange(pump, kRate100, 1000), "<OKCHGRSTBY>7A\r");
  EXPECT_EQ(Exchange(pump, kStart, 2000), "<OKSTRTINFS>91\r");
  EXPECT_EQ(Exchange(pump, kCheck100, 3000), "<OKCHKRINFS>6C\r");
  EXPECT_EQ(Exchange(pump, kStop, 4000), "<OKSTOPSTBY>9C\r");
}

TEST(GrasebyEmulator, IntegratesTheRateItRunsIntoTheTotal) {
  CGrasebyEmulator pump(SetupWith({}));
  Exchange(pump, kRate100, 0);
  Exchange(pump, kStart, 0);
  // 100 ml/h for 36 s is 1.0 ml.
  pump.Tick(36000);
  EXPECT_EQ(Exchange(pump, kTotal, 36000), "<OKTOTLINFS0010>48\r");
  EXPECT_NEAR(pump.Delivered_ml(), 1.0, 1e-9);
  EXPECT_EQ(Decode(Exchange(pump, kZeroTotal, 40000), graseby::Command::kZeroTotal).kind,
            graseby::ReplyKind::kValid);
  EXPECT_NEAR(TotalOf(Exchange(pump, kTotal, 40000)), 0.0, 1e-9);
  EXPECT_GT(pump.Delivered_ml(), 1.0);
}

TEST(GrasebyEmulator, RefusesRatesAboveItsHighestSoTheLadderFindsIt) {
  CGrasebyEmulator pump(SetupWith({"max_rate=200"}));
  Exchange(pump, "<CHGR1>CF\r", 0);
  Exchange(pump, kStart, 0);
  struct Probe {
    std::string_view frame;
    bool refused;
  };
  const Probe ladder[] = {{"<CHGR8001>67\r", true},
                          {"<CHGR4001>63\r", true},
                          {"<CHGR2001>61\r", true},
                          {"<CHGR1001>60\r", false}};
  std::int64_t t = 1000;
  for (const Probe& probe : ladder) {
    const graseby::ReplyCheck check =
        Decode(Exchange(pump, probe.frame, t), graseby::Command::kChangeRate);
    EXPECT_EQ(check.refused, probe.refused) << probe.frame;
    EXPECT_EQ(check.state, graseby::RunState::kInfusing);
    t += 1000;
  }
  EXPECT_DOUBLE_EQ(pump.Rate_ml_h(), 100.1);
}

TEST(GrasebyEmulator, KeypadStates) {
  struct Case {
    std::string fault;
    std::string_view command;
    graseby::Command expected;
    bool refused;
    graseby::RunState state;
  };
  const Case cases[] = {
      {"alarm@5+10", kCheck, graseby::Command::kCheck, false, graseby::RunState::kAlarm},
      {"occlusion@5+20", kCheck, graseby::Command::kCheck, false, graseby::RunState::kAlarm},
      {"stall@5", kCheck, graseby::Command::kCheck, false, graseby::RunState::kStandby},
      {"keypad@5", kStop, graseby::Command::kStop, true, graseby::RunState::kInfusing},
      {"keypad@5", kRate100, graseby::Command::kChangeRate, true, graseby::RunState::kInfusing},
  };
  for (const Case& c : cases) {
    CGrasebyEmulator pump(SetupWith({}, {c.fault}));
    Exchange(pump, kRate100, 0);
    Exchange(pump, kStart, 0);
    devsim_test::RunFor(pump, 1000, 9000);
    const graseby::ReplyCheck check = Decode(Exchange(pump, c.command, 9000), c.expected);
    EXPECT_EQ(check.refused, c.refused) << c.fault;
    EXPECT_EQ(check.state, c.state) << c.fault;
  }
}

TEST(GrasebyEmulator, AnAlarmStopsDeliveryAndEndsInStandbyWhenCleared) {
  CGrasebyEmulator pump(SetupWith({}, {"alarm@36+10"}));
  Exchange(pump, kRate100, 0);
  Exchange(pump, kStart, 0);
  devsim_test::RunFor(pump, 1000, 60000);
  EXPECT_EQ(pump.CurrentState(), CGrasebyEmulator::State::kStandby);
  EXPECT_NEAR(pump.Delivered_ml(), 1.0, 1e-6);
  EXPECT_EQ(Decode(Exchange(pump, kStart, 60000), graseby::Command::kStart).state,
            graseby::RunState::kInfusing);
}

TEST(GrasebyEmulator, AnOcclusionDeliversNothing) {
  CGrasebyEmulator pump(SetupWith({}, {"occlusion@36+20"}));
  Exchange(pump, kRate100, 0);
  Exchange(pump, kStart, 0);
  devsim_test::RunFor(pump, 1000, 38000);
  EXPECT_EQ(pump.CurrentState(), CGrasebyEmulator::State::kInfusing);
  EXPECT_NEAR(pump.Delivered_ml(), 1.0, 1e-6);
  devsim_test::RunFor(pump, 38000, 40000);
  EXPECT_EQ(pump.CurrentState(), CGrasebyEmulator::State::kAlarm);
}

TEST(GrasebyEmulator, AnUnseatedSyringeRefusesTheStart) {
  CGrasebyEmulator pump(SetupWith({}, {"unseated@0+10"}));
  Exchange(pump, kRate100, 0);
  EXPECT_EQ(Exchange(pump, kStart, 1000), "<CESTRTSTBY>91\r");
  EXPECT_EQ(Decode(Exchange(pump, kStart, 11000), graseby::Command::kStart).state,
            graseby::RunState::kInfusing);
}

TEST(GrasebyEmulator, WireFaults) {
  {
    CGrasebyEmulator pump(SetupWith({}, {"silence@0+5"}));
    EXPECT_EQ(Exchange(pump, kCheck, 1000), "");
    EXPECT_NE(Exchange(pump, kCheck, 6000), "");
  }
  {
    CGrasebyEmulator pump(SetupWith({}, {"checksum@0"}));
    const std::string reply = Exchange(pump, kTotal, 0);
    EXPECT_EQ(reply, "<OKTOTLSTBY0000>5A\r");
    const std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
    EXPECT_FALSE(graseby::ReplyChecksumMatches(bytes));
  }
  {
    CGrasebyEmulator pump(SetupWith({}, {"nak@0"}));
    EXPECT_EQ(Exchange(pump, kTotal, 0), "<ERTOTLSTBY>96\r");
  }
  {
    // A command whose checksum is wrong is not read, and not answered.
    CGrasebyEmulator pump(SetupWith({}));
    EXPECT_EQ(Exchange(pump, "<TOTL>BE\r", 0), "");
    EXPECT_EQ(Exchange(pump, "<XXXX>DA\r", 0), "<ERXXXXSTBY>B3\r");
  }
}

TEST(GrasebyEmulator, TheTotalGoesBackAndARebootForgetsTheInfusion) {
  CGrasebyEmulator pump(SetupWith({}, {"volume-back@72", "reboot@100+5"}));
  Exchange(pump, kRate100, 0);
  Exchange(pump, kStart, 0);
  devsim_test::RunFor(pump, 1000, 71000);
  EXPECT_NEAR(TotalOf(Exchange(pump, kTotal, 71000)), 2.0, 0.05);
  devsim_test::RunFor(pump, 72000, 90000);
  EXPECT_NEAR(TotalOf(Exchange(pump, kTotal, 90000)), 1.5, 0.05);
  devsim_test::RunFor(pump, 90000, 101000);
  EXPECT_EQ(Exchange(pump, kTotal, 101000), "");
  devsim_test::RunFor(pump, 101000, 106000);
  EXPECT_EQ(Exchange(pump, kTotal, 106000), "<OKTOTLSTBY0000>59\r");
  EXPECT_DOUBLE_EQ(pump.Rate_ml_h(), 0.0);
}

}  // namespace
