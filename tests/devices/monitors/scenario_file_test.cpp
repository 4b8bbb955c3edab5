#include "devices/monitors/scenario_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

TEST(ScenarioFileTest, ReadsEveryEventWithItsValueOrDefault) {
  const std::string text =
      "# a drill\r\n"
      "\n"
      "0 bis-target 50\n"
      "120   intubation\r\n"
      "200 pump-silent\n"
      "200 pump-silent 35\n"
      "300 monitor-cable-out 30 as3\n"
      "400 garbage 5\n"
      "500 artefact 60\n"
      "600 signal-loss 30\n"
      "700 pump-reboot\n"
      "800 occlusion\n"
      "900 syringe-empty\n"
      "1000 incision\n"
      "1200 bis-target 42.5";
  std::vector<ScenarioEvent> events;
  std::string error;
  ASSERT_EQ(scenario_file::Parse(text, events, error), scenario_file::kRead) << error;
  struct Expected {
    std::int32_t second;
    ScenarioEventKind kind;
    double value;
    std::string device;
  };
  const std::vector<Expected> expected = {
      {0, ScenarioEventKind::kBisTarget, 50.0, ""},
      {120, ScenarioEventKind::kIntubation, 0.0, ""},
      {200, ScenarioEventKind::kPumpSilent, 20.0, ""},
      {200, ScenarioEventKind::kPumpSilent, 35.0, ""},
      {300, ScenarioEventKind::kMonitorCableOut, 30.0, "as3"},
      {400, ScenarioEventKind::kGarbage, 5.0, ""},
      {500, ScenarioEventKind::kArtefact, 60.0, ""},
      {600, ScenarioEventKind::kSignalLoss, 30.0, ""},
      {700, ScenarioEventKind::kPumpReboot, 5.0, ""},
      {800, ScenarioEventKind::kOcclusion, 0.0, ""},
      {900, ScenarioEventKind::kSyringeEmpty, 600.0, ""},
      {1000, ScenarioEventKind::kIncision, 0.0, ""},
      {1200, ScenarioEventKind::kBisTarget, 42.5, ""},
  };
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].second, expected[i].second) << i;
    EXPECT_EQ(events[i].kind, expected[i].kind) << i;
    EXPECT_EQ(events[i].value, expected[i].value) << i;
    EXPECT_EQ(events[i].device, expected[i].device) << i;
  }
}

TEST(ScenarioFileTest, BadLinesAreRefusedWithTheirLineAndTheReason) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"x intubation", "line 1: the line must start with a whole session second"},
      {"-5 intubation", "line 1: the line must start with a whole session second"},
      {"12.5 intubation", "line 1: the line must start with a whole session second"},
      {"10", "line 1: an event must follow the second"},
      {"\n10 sneeze", "line 2: unknown event \"sneeze\""},
      {"10 artefact", "line 1: artefact needs its duration in seconds"},
      {"10 artefact 0", "line 1: artefact needs a duration of whole seconds from 1 to 86400"},
      {"10 signal-loss 86401", "signal-loss needs a duration of whole seconds from 1 to 86400"},
      {"10 bis-target", "line 1: bis-target needs its target"},
      {"10 bis-target 20", "line 1: bis-target needs a BIS target from 30 to 100"},
      {"10 intubation now", "line 1: unexpected \"now\" after the event"},
      {"10 garbage 5 pump extra", "line 1: unexpected \"extra\" after the event"},
      {"20 incision\n10 intubation", "line 2: second 10 comes after second 20"},
      {std::string(401, '#'), "line 1: longer than 400 characters"},
  };
  for (const Case& c : cases) {
    std::vector<ScenarioEvent> events = {ScenarioEvent{}};
    std::string error;
    EXPECT_EQ(scenario_file::Parse(c.text, events, error), scenario_file::kInvalid) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    EXPECT_EQ(events.size(), 1u) << "a refused file changes nothing: " << c.text;
  }
}

TEST(ScenarioFileTest, ReadsAFileAndNamesItInItsMessages) {
  testing_support::TempDir dir;
  const std::string path = dir.File("drill.txt");
  std::vector<ScenarioEvent> events;
  std::string error;
  EXPECT_EQ(scenario_file::Read(path, events, error), scenario_file::kCannotOpen);
  EXPECT_EQ(error, path + ": the scenario file cannot be opened");
  testing_support::WriteFileBytes(path, "60 incision\n");
  ASSERT_EQ(scenario_file::Read(path, events, error), scenario_file::kRead) << error;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, ScenarioEventKind::kIncision);
  testing_support::WriteFileBytes(path, "60 yawn\n");
  EXPECT_EQ(scenario_file::Read(path, events, error), scenario_file::kInvalid);
  EXPECT_EQ(error, path + ": line 1: unknown event \"yawn\"");
}

}  // namespace
