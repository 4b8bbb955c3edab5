// The session start of a Track session: the recorded file, its version and its PK report.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/record_layout.h"
#include "platform/version.h"
#include "session/doc_session_fixture.h"
#include "session/peloran_doc.h"

namespace doc_testing {
namespace {

class TrackStartTest : public DocSessionTest {
 protected:
  // A recorded Simulation session: case.plr and case.pk in the test's folder.
  void RecordSession() {
    StartSimulation();
    RunUntilSecond(10);
    ASSERT_TRUE(doc->StopSession());
    doc->ResetSession();
  }

  // A checksummed file with the two given header lines.
  std::string WriteTrackFile(const std::string& name, const std::string& columnLine) {
    const std::string path = dir.File(name);
    CDataFile file;
    EXPECT_EQ(file.Open(path, false, files::OverwritePolicy::Overwrite(), false, true),
              CDataFile::kOk);
    file.WriteLine(columnLine + "\n");
    file.WriteLine(std::string(CSessionDataFile::kUnitsLine) + "\n");
    file.Close();
    return path;
  }

  int StartTrack(const std::string& path) {
    doc->StartSession(system_mode::kTrack, path);
    EXPECT_TRUE(doc->JoinSessionStart(kPatienceMs));
    return doc->GetSessionStartResult().value_or(-999);
  }
};

TEST_F(TrackStartTest, RecordedSessionStartsPausedWithItsVersion) {
  RecordSession();
  EXPECT_EQ(StartTrack(DataFilePath()), CPeloranDoc::kStarted);
  EXPECT_NEAR(doc->GetTrackVersion(), 3.28f, 1e-6);
  EXPECT_TRUE(doc->IsPaused());
  EXPECT_EQ(doc->GetSystemMode(),
            system_mode::kTrack | system_mode::kRunning | system_mode::kConfigured);
  EXPECT_EQ(user.PromptsShown(PromptId::kTermsOfUsage), 1);  // the recording session's only
  const std::vector<int> codes = user.ViewCodes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), CPeloranDoc::kViewPauseStarted), codes.end());
}

TEST_F(TrackStartTest, CalculationLinesCarryTheReplayedValuesAndTheirOwnTargets) {
  RecordSession();
  dialog.edit = [](settings::SessionConfiguration& c) { c.fileName = "calc"; };
  user.AgreeToEverything();
  doc->StartSession(system_mode::kCalculation, DataFilePath());
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  ASSERT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
  EXPECT_TRUE(doc->IsPaused());
  SessionLineValues replayed;
  replayed.plasmaConcentration = 1.23f;
  replayed.infRate = 45.5f;
  replayed.bis = 42.0f;
  replayed.sqi = 88.0f;
  doc->SetReplayedValues(replayed);
  doc->WriteUserEvent("Incision ");
  doc->StopSession();

  CDataFile file;
  ASSERT_EQ(file.Open(dir.File("calc.plr"), true, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kOk);
  std::string line;
  std::vector<std::string> columns;
  while (file.ReadLine(line) == CDataFile::kOk) {
    if (line.rfind("Msg,", 0) == 0) {
      columns = Columns(line);
    }
  }
  ASSERT_EQ(columns.size(), 47u);
  EXPECT_EQ(columns[record_layout::IndexOf("PlasmaConcentration")], " 1.23");
  EXPECT_EQ(columns[record_layout::IndexOf("InfRate")], "45.50");
  EXPECT_EQ(columns[record_layout::IndexOf("BIS")], "42.00");
  EXPECT_EQ(columns[record_layout::IndexOf("SQI")], "88.00");
  EXPECT_EQ(columns[record_layout::kPlasmaTargetColumn],
            " 3.00");  // the Calculation session's own target
  EXPECT_EQ(columns[record_layout::IndexOf("BISTarget")], "50.00");
  EXPECT_EQ(std::stoul(columns[record_layout::kSystemModeColumn], nullptr, 16) &
                system_mode::kRunModeMask,
            system_mode::kCalculation);
}

TEST_F(TrackStartTest, ColumnLineWithoutVersionReadsAsVersionZero) {
  RecordSession();
  const std::string path = WriteTrackFile("old.plr", ",RelativeTime,PlasmaConcentration");
  std::filesystem::copy_file(dir.File("case.pk"), dir.File("old.pk"));
  EXPECT_EQ(StartTrack(path), CPeloranDoc::kStarted);
  EXPECT_FLOAT_EQ(doc->GetTrackVersion(), 0.0f);
}

TEST_F(TrackStartTest, MissingPkReportLeavesTheDocumentIdle) {
  const std::string path =
      WriteTrackFile("lonely.plr", std::string(kVersionText) + ",RelativeTime");
  user.Clear();
  EXPECT_EQ(StartTrack(path), CPeloranDoc::kTrackFileRejected);
  const std::vector<std::string> messages = user.MessageTexts();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Related PK file not found. "),
            messages.end());
  EXPECT_EQ(doc->GetSystemMode(), 0u);
  // A start with a file given does not post the idle refresh.
  const std::vector<int> codes = user.ViewCodes();
  EXPECT_EQ(std::find(codes.begin(), codes.end(), CPeloranDoc::kViewRefreshAll), codes.end());
}

TEST_F(TrackStartTest, FileThatIsNoRecordingIsRefused) {
  const std::string path = dir.File("plain.plr");
  testing_support::WriteFileBytes(path, "just some text\n");
  EXPECT_EQ(StartTrack(path), CPeloranDoc::kTrackFileRejected);
  EXPECT_EQ(doc->GetSystemMode(), 0u);
  const std::vector<std::string> messages = user.MessageTexts();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "PLR File cannot be opened");
}

TEST_F(TrackStartTest, RecordingWithoutItsUnitsLineIsNoPlrData) {
  const std::string path = dir.File("cut.plr");
  CDataFile file;
  ASSERT_EQ(file.Open(path, false, files::OverwritePolicy::Overwrite(), false, true),
            CDataFile::kOk);
  file.WriteLine(std::string(kVersionText) + ",RelativeTime\n");
  file.Close();
  EXPECT_EQ(StartTrack(path), CPeloranDoc::kTrackFileRejected);
  const std::vector<std::string> messages = user.MessageTexts();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "File data is not valid PLR data");
}

}  // namespace
}  // namespace doc_testing
