// A session recorded by a simulated session replays to what it recorded: in Track mode every
// data line brings back its concentrations, rate, bolus and volume; in Calculation mode every
// line of the new data file carries the values of the record replayed last.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "files/record_layout.h"
#include "session/replay/replay_session_fixture.h"

namespace replay_testing {
namespace {

constexpr std::int32_t kRecordedSeconds = 65;

struct Line {
  std::int32_t time;
  std::vector<std::string> columns;
};

std::vector<std::string> Columns(const std::string& text) {
  std::vector<std::string> columns;
  std::string column;
  std::istringstream in(text);
  while (std::getline(in, column, ',')) {
    columns.push_back(column);
  }
  return columns;
}

// The "Pump" lines of a session data file.
std::vector<Line> PumpLines(const std::string& path) {
  TrackFileReader reader;
  EXPECT_EQ(reader.Open(path), TrackFileReader::kOk);
  std::vector<Line> lines;
  std::string text;
  while (reader.ReadDataLine(text) == TrackFileReader::kOk) {
    std::vector<std::string> columns = Columns(text);
    if (columns.size() > record_layout::kSystemModeColumn &&
        columns[record_layout::kKindColumn] == "Pump") {
      lines.push_back({std::stoi(columns[record_layout::kTimeColumn]), std::move(columns)});
    }
  }
  return lines;
}

std::string Formatted(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.2f", value);
  return text;
}

class ReplayRoundTripTest : public ReplayTest {
 protected:
  // case.plr and case.pk of a simulated open-loop session of kRecordedSeconds.
  void RecordSimulatedSession() {
    platform::Event reached{true, false};
    user.OnPost([&](int code) {
      if (code == CPeloranDoc::kViewInfusionStep && doc->GetRelativeTime() >= kRecordedSeconds) {
        reached.Set();
      }
    });
    doc->StartSession(system_mode::kSimulation);
    ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
    ASSERT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
    ASSERT_TRUE(reached.Wait(kPatienceMs));
    user.OnPost({});
    ASSERT_TRUE(doc->StopSession());
    doc->ResetSession();
  }
};

TEST_F(ReplayRoundTripTest, TrackReplayRestoresEveryRecordedLine) {
  RecordSimulatedSession();
  const std::vector<Line> recorded = PumpLines(dir.File("case.plr"));
  ASSERT_GT(recorded.size(), 10u);

  struct Replayed {
    std::int32_t second;
    float plasma, effect, rate, bolus, volume;
  };
  std::mutex mutex;
  std::vector<Replayed> replayed;
  user.OnPost([&](int code) {
    if (code == kAppliedData) {
      const SessionLineValues values = doc->GetReplayedValues();
      std::lock_guard lock(mutex);
      replayed.push_back({doc->GetRelativeTime(), doc->GetPlasmaConcentration(),
                          doc->GetEffectConcentration(), values.infRate,
                          doc->GetPump().GetBolusToGo(),
                          static_cast<float>(doc->GetPump().GetTotalVolume())});
    }
  });
  StartReplay(DataFilePath());
  doc->SetFast(true);
  Resume();
  WaitForTheEnd();
  std::lock_guard lock(mutex);
  ASSERT_EQ(replayed.size(), recorded.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    const std::vector<std::string>& c = recorded[i].columns;
    const Replayed& r = replayed[i];
    SCOPED_TRACE("line " + std::to_string(i) + " at second " + c[1]);
    EXPECT_EQ(r.second, recorded[i].time);
    EXPECT_EQ(Formatted(r.plasma), c[2]);
    EXPECT_EQ(Formatted(r.effect), c[3]);
    EXPECT_EQ(Formatted(r.rate), c[4]);
    EXPECT_EQ(Formatted(r.bolus), c[5]);
    EXPECT_EQ(Formatted(r.volume), c[6]);
  }
}

TEST_F(ReplayRoundTripTest, CalculationFileCarriesTheReplayedValues) {
  RecordSimulatedSession();
  const std::vector<Line> recorded = PumpLines(dir.File("case.plr"));
  dialog.edit = [](settings::SessionConfiguration& c) { c.fileName = "calc"; };
  StartReplay(DataFilePath(), system_mode::kCalculation);
  Resume();
  WaitForTheEnd();
  ASSERT_TRUE(doc->StopSession());

  const std::vector<Line> calculated = PumpLines(dir.File("calc.plr"));
  ASSERT_GT(calculated.size(), 5u);
  for (const Line& line : calculated) {
    // The record replayed last before this line was stored.
    const Line* source = nullptr;
    for (const Line& record : recorded) {
      if (record.time <= line.time) {
        source = &record;
      }
    }
    ASSERT_NE(source, nullptr);
    SCOPED_TRACE("calculated line at second " + line.columns[record_layout::kTimeColumn]);
    for (std::size_t column = 2; column <= 19; ++column) {
      EXPECT_EQ(line.columns[column], source->columns[column]) << "column " << column;
    }
    // The session's own state word: a Calculation session.
    EXPECT_EQ(std::stoul(line.columns[record_layout::kSystemModeColumn], nullptr, 16) &
                  system_mode::kRunModeMask,
              system_mode::kCalculation);
  }
}

}  // namespace
}  // namespace replay_testing
