#include "files/session_line_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/record_layout.h"
#include "platform/system_mode.h"

namespace {

using namespace system_mode;

constexpr std::uint32_t kOpenLoopPlasma = kConfigured | kRunning | kSimulation | kPlasmaSteering;

// A periodic line of an open-loop Simulation session: monitor values of a typical case, the
// analgesia-index monitor absent (-1), closed-loop targets 100 apart from the BIS target.
SessionLineValues OpenLoopValues() {
  SessionLineValues v;
  v.relativeTime = 125;
  v.plasmaConcentration = 2.31f;
  v.effectConcentration = 1.87f;
  v.infRate = 12.5f;
  v.bolusToGo = 0.0f;
  v.volumeInfused = 3.25f;
  v.sef = 14.2f;
  v.mef = 8.1f;
  v.bis = 45.0f;
  v.sqi = 92.0f;
  v.emg = 31.5f;
  v.anemonIndex = -1.0f;
  v.anemonTrend = -1.0f;
  v.heartRate = 72.0f;
  v.nibpSys = 118.0f;
  v.nibpMean = 85.0f;
  v.nibpDia = 64.0f;
  v.saturation = 98.0f;
  v.etCO2 = 4.9f;
  v.targetConcentration = 2.5f;
  v.systemMode = kOpenLoopPlasma;
  v.bpTarget = 100.0f;
  v.bisTarget = 50.0f;
  v.sefTarget = 100.0f;
  v.mefTarget = 100.0f;
  v.emgTarget = 100.0f;
  return v;
}

// Columns 0..19 of OpenLoopValues, written out by hand.
const std::string kValueColumns =
    "Pump,125, 2.31, 1.87,12.50, 0.00, 3.25,14.20, 8.10,45.00,92.00,31.50,-1.00,-1.00,72.00,"
    "118.00,85.00,64.00,98.00, 4.90";

std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns(1);
  for (char c : line) {
    if (c == ',') {
      columns.emplace_back();
    } else {
      columns.back().push_back(c);
    }
  }
  return columns;
}

TEST(SessionLineValuesTest, PeriodicPumpLineOfOpenLoopPlasmaSteering) {
  const std::string line = FormatSessionLine(OpenLoopValues(), "", session_line_kind::kPump);

  EXPECT_EQ(line, kValueColumns +
                      ", 2.50,,100.00,50.00,100.00,100.00,100.00,-1.00,-1.00,C41"
                      ",,,,,,,,,,,,,,,,,\n");
  const std::vector<std::string> columns = Columns(line);
  ASSERT_EQ(columns.size(), 47u);
  EXPECT_EQ(columns[record_layout::kPlasmaTargetColumn], " 2.50");
  EXPECT_EQ(columns[record_layout::kEffectTargetColumn], "");
  EXPECT_EQ(columns[record_layout::IndexOf("BISTarget")], "50.00");
  EXPECT_EQ(columns[record_layout::kSystemModeColumn], "C41");
  EXPECT_EQ(columns[record_layout::kMessageColumn], "\n");
}

TEST(SessionLineValuesTest, TargetColumnFollowsTheSteeringMode) {
  struct Case {
    std::uint32_t targetMode;
    const char* plasmaColumn;
    const char* effectColumn;
  };
  const Case cases[] = {
      {kPlasmaSteering, " 2.50", ""},
      {kEffectSiteSteering, "", " 2.50"},
      {kManualMode, " 2.50", ""},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetMode);
    SessionLineValues v = OpenLoopValues();
    v.systemMode = kConfigured | kRunning | kSimulation | c.targetMode;
    const std::vector<std::string> columns =
        Columns(FormatSessionLine(v, "", session_line_kind::kPump));
    ASSERT_EQ(columns.size(), 47u);
    EXPECT_EQ(columns[record_layout::kPlasmaTargetColumn], c.plasmaColumn);
    EXPECT_EQ(columns[record_layout::kEffectTargetColumn], c.effectColumn);
    EXPECT_EQ(columns[record_layout::IndexOf("BPTarget")], "100.00");
  }
}

TEST(SessionLineValuesTest, ClosedLoopStateWordInColumn29) {
  SessionLineValues v = OpenLoopValues();
  v.systemMode = kOpenLoopPlasma | kClosedLoopOn | kClosedLoopCapable;
  const std::vector<std::string> columns =
      Columns(FormatSessionLine(v, "", session_line_kind::kPump));
  ASSERT_EQ(columns.size(), 47u);
  EXPECT_EQ(columns[record_layout::kSystemModeColumn], "C65");
}

TEST(SessionLineValuesTest, MessageTextStandsInColumn46) {
  const std::string line =
      FormatSessionLine(OpenLoopValues(), "Coagulation ", session_line_kind::kMsg);

  EXPECT_EQ(line, "Msg" + kValueColumns.substr(4) +
                      ", 2.50,,100.00,50.00,100.00,100.00,100.00,-1.00,-1.00,C41"
                      ",,,,,,,,,,,,,,,,,Coagulation \n");
  const std::vector<std::string> columns = Columns(line);
  ASSERT_EQ(columns.size(), 47u);
  EXPECT_EQ(columns[record_layout::kMessageColumn], "Coagulation \n");
}

TEST(SessionLineValuesTest, ControllerColumnsFollowTheStateWordOfAClLine) {
  SessionLineValues v = OpenLoopValues();
  v.systemMode = kOpenLoopPlasma | kClosedLoopOn | kClosedLoopCapable;
  const std::string text = "2.75,0.00,F,,,2.75,1.00,,,,,,,,,,,,,,,,,,,,,,,\n";

  const std::string line = FormatSessionLine(v, text, session_line_kind::kCL);

  EXPECT_EQ(line, "CL" + kValueColumns.substr(4) +
                      ", 2.50,,100.00,50.00,100.00,100.00,100.00,-1.00,-1.00,C65,"
                      "2.75,0.00,F,,,2.75,1.00,,,,,,,,,,,,,,,,,,,,,,,\n");
  const std::vector<std::string> columns = Columns(line);
  EXPECT_EQ(columns[record_layout::kSystemModeColumn], "C65");
  EXPECT_EQ(columns[record_layout::IndexOf("Des")], "2.75");
  EXPECT_EQ(columns[record_layout::IndexOf("ControllerType")], "F");
}

TEST(SessionLineValuesTest, KindTexts) {
  EXPECT_EQ(SessionLineKindText(session_line_kind::kCL), "CL");
  EXPECT_EQ(SessionLineKindText(session_line_kind::kPump), "Pump");
  EXPECT_EQ(SessionLineKindText(session_line_kind::kMsg), "Msg");
  EXPECT_EQ(SessionLineKindText(3), "");
  EXPECT_EQ(SessionLineKindText(-1), "");

  const std::string line = FormatSessionLine(OpenLoopValues(), "x", 7);
  EXPECT_EQ(line.substr(0, 5), ",125,");
  EXPECT_EQ(Columns(line).size(), 47u);
}

TEST(SessionLineValuesTest, TextEndsTheLineWithExactlyOneLineBreak) {
  struct Case {
    const char* text;
    const char* lastColumn;
  };
  const Case cases[] = {
      {"Pump paused", "Pump paused\n"},
      {"Closedloop not used. Low SQI.\n", "Closedloop not used. Low SQI.\n"},
      // A break inside the text would split the record on disk.
      {"Syringe\nchanged\n", "Syringe changed\n"},
      {"\n", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> columns =
        Columns(FormatSessionLine(OpenLoopValues(), c.text, session_line_kind::kMsg));
    ASSERT_EQ(columns.size(), 47u);
    EXPECT_EQ(columns[record_layout::kMessageColumn], c.lastColumn);
  }
}

TEST(SessionLineValuesTest, WideValuesAreWrittenWhole) {
  SessionLineValues v = OpenLoopValues();
  v.relativeTime = -3;
  v.volumeInfused = 12345.678f;
  v.heartRate = 1.0e20f;
  v.systemMode = 0xFFFFFFFFu;
  const std::vector<std::string> columns =
      Columns(FormatSessionLine(v, "", session_line_kind::kPump));
  ASSERT_EQ(columns.size(), 47u);
  EXPECT_EQ(columns[record_layout::kTimeColumn], "-3");
  EXPECT_EQ(columns[record_layout::IndexOf("VolumeInfused")], "12345.68");
  EXPECT_EQ(columns[record_layout::IndexOf("HeartRate")], "100000002004087734272.00");
  EXPECT_EQ(columns[record_layout::kSystemModeColumn], "FFFFFFFF");
}

}  // namespace
