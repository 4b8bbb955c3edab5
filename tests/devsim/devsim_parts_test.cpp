// The parts every emulator shares: the value script, the fault plan, the paced output with its
// wire faults, and the command line.
#include <gtest/gtest.h>

#include "devsim/aspect_a1000_emulator.h"
#include "devsim/devsim_options.h"
#include "devsim/emulator_test_support.h"
#include "devsim/value_script.h"

namespace {

using devsim_test::SetupWith;

TEST(ValueScript, NumbersRampBetweenRowsAndTextsHold) {
  devsim::CValueScript script;
  std::string error;
  ASSERT_TRUE(
      script.Parse("# BIS falls during induction\n"
                   "0    bis=95 event=NONE\n"
                   "\n"
                   "60   bis=45   # loss of consciousness\n"
                   "120  event=INTB\n",
                   error))
      << error;
  EXPECT_EQ(script.Number("bis", 0), 95.0);
  EXPECT_DOUBLE_EQ(*script.Number("bis", 30000), 70.0);
  EXPECT_EQ(script.Number("bis", 600000), 45.0);
  EXPECT_EQ(script.Text("event", 119999), "NONE");
  EXPECT_EQ(script.Text("event", 120000), "INTB");
  EXPECT_FALSE(script.Number("sef", 0).has_value());

  devsim::CValueScript late;
  ASSERT_TRUE(late.Parse("10 bis=50\n", error));
  EXPECT_FALSE(late.Number("bis", 9999).has_value());
  EXPECT_EQ(late.Number("bis", 10000), 50.0);
}

TEST(ValueScript, RefusesWhatIsNotATable) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"10 bis=50\n5 bis=40\n", "2: times must not go back"},
      {"ten bis=50\n", "1: 'ten' is not a time in seconds"},
      {"0 bis\n", "1: 'bis' is not NAME=VALUE"},
      {"0 BIS=4\n", "1: 'BIS=4' is not NAME=VALUE"},
      {"-1 bis=4\n", "1: '-1' is not a time in seconds"},
  };
  for (const auto& c : cases) {
    devsim::CValueScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ValueSource, ScriptThenConstantThenDefault) {
  devsim::CAspectA1000Emulator defaults(SetupWith({}));
  devsim::CValueSource source;
  std::string error;
  ASSERT_TRUE(source.SetConstant("bis=70", error));
  devsim::CValueScript script;
  ASSERT_TRUE(script.Parse("10 bis=50\n", error));
  source.SetScript(std::move(script));
  EXPECT_EQ(source.Number(defaults.Values(), "bis", 0), 70.0);
  EXPECT_EQ(source.Number(defaults.Values(), "bis", 10000), 50.0);
  EXPECT_EQ(source.Number(defaults.Values(), "sef", 0), 15.0);
  EXPECT_FALSE(source.SetConstant("bis", error));
  EXPECT_FALSE(source.SetConstant("=4", error));
}

TEST(FaultPlan, ParsesTimesAndDefaultDurations) {
  devsim::Fault fault;
  std::string error;
  ASSERT_TRUE(devsim::ParseFault("silence@30.5+12", fault, error));
  EXPECT_EQ(fault.kind, devsim::FaultKind::kSilence);
  EXPECT_EQ(fault.start_ms, 30500);
  EXPECT_EQ(fault.end_ms, 42500);
  ASSERT_TRUE(devsim::ParseFault("silence@10", fault, error));
  EXPECT_EQ(fault.end_ms, 30000);
  ASSERT_TRUE(devsim::ParseFault("reboot@60", fault, error));
  EXPECT_EQ(fault.end_ms, 65000);
  for (std::string_view bad : {"silence", "quiet@10", "silence@-1", "silence@10+", "silence@x"}) {
    EXPECT_FALSE(devsim::ParseFault(bad, fault, error)) << bad;
  }

  devsim::CFaultPlan plan;
  ASSERT_TRUE(devsim::ParseFault("stall@5", fault, error));
  plan.Add(fault);
  EXPECT_FALSE(plan.TakeDue(devsim::FaultKind::kStall, 4999).has_value());
  EXPECT_TRUE(plan.TakeDue(devsim::FaultKind::kStall, 7000).has_value());
  EXPECT_FALSE(plan.TakeDue(devsim::FaultKind::kStall, 8000).has_value());
}

// An A-1000 frame is 634 bytes; at 19200 baud and 10 bits a byte one byte takes 0.52 ms.
TEST(DeviceEmulator, OutputLeavesAtTheLineSpeed) {
  devsim::CAspectA1000Emulator monitor(SetupWith({}));
  monitor.Tick(0);
  EXPECT_EQ(monitor.TakeOutput(100).size(), 192u);
  EXPECT_EQ(monitor.TakeOutput(200).size(), 192u);
  EXPECT_EQ(monitor.TakeOutput(1000).size(), 634u - 384u);
  EXPECT_EQ(monitor.QueuedBytes(), 0u);
}

TEST(DeviceEmulator, WireFaults) {
  const std::vector<std::uint8_t> clean = [] {
    devsim::CAspectA1000Emulator monitor(SetupWith({}));
    return devsim_test::RunFor(monitor, 0, 990);
  }();
  {
    devsim::CAspectA1000Emulator monitor(SetupWith({}, {"split@0"}));
    monitor.Tick(0);
    // Three pieces of 211, 211 and 212 bytes, 150 ms apart.
    EXPECT_EQ(monitor.TakeOutput(149).size(), 211u);
    EXPECT_EQ(monitor.TakeOutput(299).size(), 211u);
    EXPECT_EQ(monitor.TakeOutput(1000).size(), 212u);
  }
  {
    devsim::CAspectA1000Emulator monitor(SetupWith({}, {"cutoff@0"}));
    const std::vector<std::uint8_t> cut = devsim_test::RunFor(monitor, 0, 990);
    ASSERT_FALSE(cut.empty());
    ASSERT_LT(cut.size(), clean.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), clean.begin()));
  }
  {
    devsim::CAspectA1000Emulator monitor(SetupWith({}, {"garbage@0"}));
    const std::vector<std::uint8_t> noise = devsim_test::RunFor(monitor, 0, 990);
    EXPECT_EQ(noise.size(), clean.size());
    EXPECT_NE(noise, clean);
  }
  {
    devsim::CAspectA1000Emulator monitor(SetupWith({}, {"silence@1+2"}));
    // Frames at 0, 1, 2, 3 and 4 s; those at 1 and 2 s are not sent.
    EXPECT_EQ(devsim_test::RunFor(monitor, 0, 4990).size(), 3 * 634u);
  }
}

devsim::ParseOutcome Parse(std::vector<std::string> words, devsim::DevsimOptions& options,
                           std::string& error) {
  return devsim::ParseDevsimOptions(words, options, error);
}

TEST(DevsimOptions, NumbersThePortsInTheOrderGivenAroundExplicitOnes) {
  devsim::DevsimOptions options;
  std::string error;
  ASSERT_EQ(Parse({"--monitor", "a1000", "--pump", "graseby", "--com", "1", "--monitor", "as3",
                   "--set", "hr=80", "--fault", "graseby:stall@60"},
                  options, error),
            devsim::ParseOutcome::kRun)
      << error;
  ASSERT_EQ(options.devices.size(), 3u);
  EXPECT_EQ(options.devices[0].com, 2);
  EXPECT_EQ(options.devices[1].com, 1);
  EXPECT_EQ(options.devices[2].com, 3);
  EXPECT_EQ(options.devices[1].emulator->TypeName(), "graseby");
  EXPECT_FALSE(options.printEnv);
  EXPECT_LT(options.linger_s, 0.0);
  EXPECT_EQ(devsim::EnvironmentLine(3, "/dev/pts/7"), "PELORAN_COM3=/dev/pts/7");

  devsim::DevsimOptions background;
  ASSERT_EQ(Parse({"--print-env", "--monitor", "anemon"}, background, error),
            devsim::ParseOutcome::kRun);
  EXPECT_TRUE(background.printEnv);
  EXPECT_EQ(background.linger_s, 5.0);
}

TEST(DevsimOptions, Refusals) {
  const struct {
    std::vector<std::string> words;
    std::string_view error;
  } cases[] = {
      {{}, "no device: give --pump NAME or --monitor NAME"},
      {{"--pump", "a1000"}, "--pump 'a1000' is not a device this program emulates"},
      {{"--set", "bis=4"}, "--set comes before any device"},
      {{"--monitor", "a1000", "--set", "hr=80"}, "a1000 has no value 'hr'"},
      {{"--monitor", "anemon", "--fault", "checksum@3"}, "anemon cannot inject 'checksum'"},
      {{"--monitor", "a1000", "--com", "9"}, "--com '9' is not a port number 1-8"},
      {{"--monitor", "a1000", "--com", "2", "--monitor", "as3", "--com", "2"},
       "com2 is given to two devices"},
      {{"--monitor", "a1000", "--fault", "com4:silence@1"},
       "--fault names 'com4', which is not a device given"},
      {{"--monitor", "a1000", "--script", "/nonexistent/peloran.script"},
       "cannot read /nonexistent/peloran.script"},
      {{"--monitor", "a1000", "--linger"}, "--linger needs a value"},
  };
  for (const auto& c : cases) {
    devsim::DevsimOptions options;
    std::string error;
    EXPECT_EQ(Parse(c.words, options, error), devsim::ParseOutcome::kError) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
