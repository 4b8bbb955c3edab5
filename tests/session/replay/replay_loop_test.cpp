// The Track and Calculation loops on a virtual clock: when a record is applied, what it
// restores, what it shows, and how pause, fast replay and the end of the file behave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "closedloop/hill_curve.h"
#include "files/record_layout.h"
#include "session/replay/replay_session_fixture.h"

namespace replay_testing {
namespace {

// Distinct values for the 27 columns 2..28: 10, 11, 12, ...
std::vector<float> CountingValues() {
  std::vector<float> values(27);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = 10.0f + static_cast<float>(i);
  }
  return values;
}

class ReplayClockTest : public ReplayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplayClockTest, RecordAheadIsAppliedWhenTheReplayClockReachesIt) {
  const bool fast = GetParam();
  StartReplay(WriteRecording("ahead", {DataLine("Pump", 0, PlainFields(1.0f), kRecordedMode),
                                       DataLine("Pump", 30, PlainFields(2.0f), kRecordedMode)}));
  doc->SetFast(fast);
  const std::int64_t resumed = Resume();
  WaitForTheEnd();
  const std::vector<Post> applied = user.PostsOf(kAppliedData);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[1].second, 30);
  const std::int64_t waited = applied[1].wallSeconds - resumed;
  EXPECT_EQ(waited, fast ? 0 : 30);
  EXPECT_FLOAT_EQ(doc->GetPlasmaConcentration(), 2.0f);
  // The samples carry the times the records were applied at.
  const std::vector<SampleRecord> samples = Samples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].time, 0);
  EXPECT_EQ(samples[1].time, 30);
}

INSTANTIATE_TEST_SUITE_P(NormalAndFast, ReplayClockTest, ::testing::Bool());

// A monitor that had no value recorded -1.00: the replay keeps it as recorded, and the sample
// the estimators fit holds 0, as a live sample does.
TEST_F(ReplayTest, RecordedAbsentValuesGiveEmptySamples) {
  std::vector<float> v = CountingValues();
  for (std::size_t column : {5u, 6u, 7u, 9u, 10u, 11u, 13u, 14u, 15u}) {
    v[column] = -1.0f;
  }
  StartReplay(WriteRecording("absent", {DataLine("Pump", 0, Fields(v), kRecordedMode)}));
  Resume();
  WaitForTheEnd();
  EXPECT_FLOAT_EQ(doc->GetReplayedValues().bis, -1.0f);
  const std::vector<SampleRecord> samples = Samples();
  ASSERT_EQ(samples.size(), 1u);
  for (std::size_t index :
       {SampleRecord::kBis, SampleRecord::kSef, SampleRecord::kMef, SampleRecord::kEmg,
        SampleRecord::kNibpMean, SampleRecord::kNibpDiastolic, SampleRecord::kNibpSystolic,
        SampleRecord::kAnalgesiaIndex, SampleRecord::kAnalgesiaTrend}) {
    EXPECT_FLOAT_EQ(samples[0][index], 0.0f) << "sample index " << index;
  }
}

TEST_F(ReplayTest, VersionTwoRecordRestoresEveryValue) {
  const std::vector<float> v = CountingValues();
  StartReplay(WriteRecording("full", {DataLine("Pump", 0, Fields(v), kRecordedMode)}));
  Resume();
  WaitForTheEnd();
  const SessionLineValues r = doc->GetReplayedValues();
  const float restored[] = {r.plasmaConcentration,
                            r.effectConcentration,
                            r.infRate,
                            r.bolusToGo,
                            r.volumeInfused,
                            r.sef,
                            r.mef,
                            r.bis,
                            r.sqi,
                            r.emg,
                            r.anemonIndex,
                            r.anemonTrend,
                            r.heartRate,
                            r.nibpSys,
                            r.nibpMean,
                            r.nibpDia,
                            r.saturation,
                            r.etCO2};
  for (std::size_t i = 0; i < std::size(restored); ++i) {
    EXPECT_FLOAT_EQ(restored[i], v[i]) << "column " << i + 2;
  }
  EXPECT_FLOAT_EQ(doc->GetPlasmaConcentration(), v[0]);
  EXPECT_FLOAT_EQ(doc->GetEffectConcentration(), v[1]);
  EXPECT_FLOAT_EQ(doc->GetPump().GetBolusToGo(), v[3]);
  EXPECT_FLOAT_EQ(static_cast<float>(doc->GetPump().GetTotalVolume()), v[4]);
  EXPECT_FLOAT_EQ(doc->GetTargetConcentration(), v[18]);  // the plasma target
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kNibp), v[20]);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kBis), v[21]);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kSef), v[22]);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kMef), v[23]);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kEmg), v[24]);
  // The recorded state word, with the run mode of the replay.
  EXPECT_EQ(doc->GetSystemMode(),
            (kRecordedMode & ~system_mode::kRunModeMask) | system_mode::kTrack);

  const std::vector<SampleRecord> samples = Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kBis], v[7]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kSef], v[5]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kMef], v[6]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kEmg], v[9]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kNibpMean], v[14]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kNibpSystolic], v[13]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kNibpDiastolic], v[15]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kAnalgesiaIndex], v[10]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kAnalgesiaTrend], v[11]);
  EXPECT_FLOAT_EQ(samples[0][SampleRecord::kBisTarget], v[21]);
}

TEST_F(ReplayTest, CalculationFileCarriesEveryReplayedColumnAndItsOwnTargets) {
  const std::vector<float> v = CountingValues();
  const std::vector<std::string> recorded = Fields(v);
  dialog.edit = [](settings::SessionConfiguration& c) { c.fileName = "calc"; };
  StartReplay(WriteRecording("full", {DataLine("Pump", 3, recorded, kRecordedMode)}),
              system_mode::kCalculation);
  Resume();
  WaitForTheEnd();
  // The lines stored after the record was applied, up to session second 20.
  while (doc->GetRelativeTime() < 20) {
    clock.SleepMs(100);
  }
  ASSERT_TRUE(doc->StopSession());
  std::vector<std::string> columns;
  for (const std::vector<std::string>& line : PumpLineColumns(dir.File("calc.plr"))) {
    if (std::stoi(line[1]) >= 3) {
      columns = line;
      break;
    }
  }
  ASSERT_FALSE(columns.empty());
  for (std::size_t column = 2; column <= 19; ++column) {
    EXPECT_EQ(columns[column], recorded[column - 2]) << "column " << column;
  }
  EXPECT_EQ(columns[record_layout::kPlasmaTargetColumn],
            " 3.00");  // the session's own target and targets, not the recorded
  EXPECT_EQ(columns[record_layout::IndexOf("BISTarget")], "50.00");
  EXPECT_EQ(std::stoul(columns[record_layout::kSystemModeColumn], nullptr, 16) &
                system_mode::kRunModeMask,
            system_mode::kCalculation);
}

TEST_F(ReplayTest, VersionOneRecordKeepsTheColumnsItDoesNotCarry) {
  // Version 1 order: plasma, effect, rate, bolus, volume, SEF, MEF, BIS, heart rate, NIBP
  // systolic, mean, diastolic, saturation, EtCO2, the two target concentrations, BP, BIS, SEF
  // and MEF targets.
  std::vector<float> v(20);
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = 10.0f + static_cast<float>(i);
  }
  v[14] = 0.0f;  // no plasma target: the effect-site target counts
  StartReplay(WriteRecording("old", {DataLine("Pump", 0, Fields(v), kRecordedMode)},
                             "Version 1.50 -  early,RelativeTime"));
  Resume();
  WaitForTheEnd();
  const SessionLineValues r = doc->GetReplayedValues();
  EXPECT_FLOAT_EQ(r.bis, v[7]);
  EXPECT_FLOAT_EQ(r.heartRate, v[8]);
  EXPECT_FLOAT_EQ(r.etCO2, v[13]);
  EXPECT_FLOAT_EQ(r.sqi, 0.0f);
  EXPECT_FLOAT_EQ(r.emg, 0.0f);
  EXPECT_FLOAT_EQ(doc->GetTargetConcentration(), v[15]);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kMef), v[19]);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kEmg), 100.0f);
}

// A column-name line whose version number lost a bit 7 (the line still passes its checksum)
// is the known line of version 3.28: the replay warns and reads every record in its layout.
TEST_F(ReplayTest, ADamagedColumnLineIsSaidAndTheRecordsKeepTheirLayout) {
  std::string columns = std::string(kVersionText) + std::string(CSessionDataFile::kColumnNames);
  columns[record_layout::IndexOf("MEF")] =
      static_cast<char>(columns[record_layout::IndexOf("MEF")] ^ 0x80);
  std::vector<std::string> fields = PlainFields(1.0f);
  fields[record_layout::kPlasmaTargetColumn - kFirstFieldColumn] = " 2.00";
  StartReplay(WriteRecording("damaged", {DataLine("Pump", 0, fields, 0xCC2)}, columns));
  Resume();
  WaitForTheEnd();
  EXPECT_FLOAT_EQ(doc->GetTargetConcentration(), 2.0f);
  EXPECT_EQ(doc->GetSystemMode(), 0xCC2u);
  const std::vector<std::string> messages = user.MessageTexts();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "The column-name line of the recording is damaged: its records are read in "
                      "the layout of version 3.28"),
            messages.end());
}

TEST_F(ReplayTest, TargetConcentrationFollowsTheRecordedColumns) {
  struct Case {
    std::string plasma;
    std::string effect;
    float target;
  };
  const Case cases[] = {{" 2.50", "", 2.5f},
                        {"", " 1.50", 1.5f},
                        {" 0.00", " 0.00", 0.0f},
                        {"", "", 0.0f},
                        {" 3.00", " 4.00", 3.0f}};
  std::vector<std::string> lines;
  std::int32_t time = 0;
  for (const Case& c : cases) {
    std::vector<std::string> fields = PlainFields(1.0f);
    fields[record_layout::kPlasmaTargetColumn - kFirstFieldColumn] = c.plasma;
    fields[record_layout::kEffectTargetColumn - kFirstFieldColumn] = c.effect;
    lines.push_back(DataLine("Pump", time++, fields, kRecordedMode));
  }
  StartReplay(WriteRecording("targets", lines));
  std::mutex mutex;
  std::vector<float> targets;
  user.OnPost([&](int code) {
    if (code == kAppliedData) {
      std::lock_guard lock(mutex);
      targets.push_back(doc->GetTargetConcentration());
    }
  });
  doc->SetTargetConcentration(9.0f);
  Resume();
  WaitForTheEnd();
  std::lock_guard lock(mutex);
  ASSERT_EQ(targets.size(), std::size(cases));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_FLOAT_EQ(targets[i], cases[i].target) << "record " << i;
  }
}

TEST_F(ReplayTest, MessagesAndClosedLoopRecordsShowTheirStatusTexts) {
  const std::string controller =
      " 2.10, 0.50,1, 2.00, 0.30, 1.90, 0.70, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00,,,,";
  StartReplay(WriteRecording("texts", {"Msg,5,Intubation ", DataLine("CL", 7, PlainFields(1.0f),
                                                                     kRecordedMode, controller)}));
  Resume();
  WaitForTheEnd();
  const std::vector<std::string> texts = user.StatusTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Intubation ");
  EXPECT_EQ(texts[1].rfind("CLCalc:  2.10, 0.50,1, BP:  2.00, 0.30, BIS:  1.90, 0.70", 0), 0u);
  // The message posts the refresh code and takes a sample; the closed-loop record posts the
  // record code.
  std::vector<Post> applied;
  for (const Post& post : user.Posts()) {
    if (post.second >= 5 && (post.code == 0 || post.code == kAppliedData)) {
      applied.push_back(post);
    }
  }
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].code, 0);
  EXPECT_EQ(applied[0].second, 5);
  EXPECT_EQ(applied[1].code, kAppliedData);
  EXPECT_EQ(applied[1].second, 7);
  EXPECT_EQ(Samples().size(), 2u);
}

TEST_F(ReplayTest, PauseLeavesTheReplayWhereItStopped) {
  StartReplay(WriteRecording("pause", {DataLine("Pump", 10, PlainFields(1.0f), kRecordedMode),
                                       DataLine("Pump", 20, PlainFields(2.0f), kRecordedMode)}));
  platform::Event paused{true, false};
  std::atomic<std::int64_t> pausedAt{0};
  user.OnPost([&](int code) {
    if (code == kAppliedData && doc->GetRelativeTime() == 10) {
      doc->TogglePause();
      pausedAt.store(clock.WallSeconds());
      paused.Set();
    }
  });
  Resume();
  ASSERT_TRUE(paused.Wait(kPatienceMs));
  // Twenty seconds of the user's time pass while the replay stands.
  clock.SleepMs(20000);
  user.OnPost({});
  doc->TogglePause();
  WaitForTheEnd();
  const std::vector<Post> applied = user.PostsOf(kAppliedData);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[1].second, 20);
  EXPECT_EQ(applied[1].wallSeconds - pausedAt.load(), 30);
  EXPECT_EQ(Samples().back().time, 20);
}

TEST_F(ReplayTest, RecordedInductionShowsTheTargetsTheActiveCurvesPredict) {
  const std::uint32_t induction =
      kRecordedMode | system_mode::kClosedLoopCapable | system_mode::kInductionRise;
  std::vector<std::string> first = PlainFields(1.0f);
  std::vector<std::string> second = PlainFields(2.0f);
  for (auto* fields : {&first, &second}) {
    (*fields)[1] = " 3.00";   // effect-site concentration
    (*fields)[20] = "80.00";  // BP target
    (*fields)[21] = "50.00";  // BIS target
  }
  StartReplay(WriteRecording("induction", {DataLine("Pump", 1, first, induction),
                                           DataLine("Pump", 2, second, induction)}));
  HillParameters bis;
  bis[HillParameters::kC0] = 4.0f;
  bis[HillParameters::kGamma] = 2.0f;
  bis[HillParameters::kEmax] = 60.0f;
  bis[HillParameters::kE0] = 95.0f;
  doc->SetActiveHillRow(closed_loop::kBis, bis);
  doc->SetActiveHillRow(closed_loop::kNibp, HillParameters{});
  std::mutex mutex;
  std::vector<float> bisTargets;
  user.OnPost([&](int code) {
    if (code == kAppliedData) {
      std::lock_guard lock(mutex);
      bisTargets.push_back(doc->GetClosedLoopTarget(closed_loop::kBis));
    }
  });
  Resume();
  WaitForTheEnd();
  std::lock_guard lock(mutex);
  ASSERT_EQ(bisTargets.size(), 2u);
  // The first record finds the replay outside an induction; from then on the recorded state
  // word says the induction runs.
  EXPECT_FLOAT_EQ(bisTargets[0], 50.0f);
  EXPECT_NEAR(bisTargets[1], 95.0f - 60.0f * 9.0f / (16.0f + 9.0f), 1e-4);
  EXPECT_FLOAT_EQ(doc->GetClosedLoopTarget(closed_loop::kNibp), 80.0f);  // no BP curve
}

TEST_F(ReplayTest, EndOfFileIsReportedOnceAndTheLoopGoesOn) {
  StartReplay(WriteRecording("short", {DataLine("Pump", 0, PlainFields(1.0f), kRecordedMode)}));
  Resume();
  WaitForTheEnd();
  clock.SleepMs(5000);
  EXPECT_EQ(user.FinishedMessages(), 1);
  EXPECT_FALSE(doc->IsTrackActive());
  EXPECT_FALSE(doc->GetLoopResult().has_value());
}

TEST_F(ReplayTest, ClosingDuringAReplayEndsTheLoop) {
  StartReplay(WriteRecording("long", {DataLine("Pump", 0, PlainFields(1.0f), kRecordedMode),
                                      DataLine("Pump", 100000, PlainFields(2.0f), kRecordedMode)}));
  Resume();
  EXPECT_TRUE(doc->StopSession());
  EXPECT_EQ(doc->GetLoopResult(), 0);
}

}  // namespace
}  // namespace replay_testing
