#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "trend_graph/recording_fixture.h"
#include "trend_graph/trend_test_support.h"

namespace {

using cli_test::RunCli;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// Whether `image` holds a pixel of exactly `colour`.
bool HasColour(const QImage& image, QColor colour) {
  for (int x = 0; x < image.width(); ++x) {
    if (trend_test::ColumnHasColour(image, x, 0, image.height() - 1, colour)) {
      return true;
    }
  }
  return false;
}

class CliPlotTest : public trend_test::DrawingTest {
 protected:
  TempDir dir;
  std::string recording = trend_test::WriteCaseRecording(dir);
};

TEST_F(CliPlotTest, ARecordingWithDamagedLinesIsPlottedFromItsIntactLines) {
  const std::string before = ReadFileBytes(recording);
  const std::string png = dir.File("case.png");
  const cli_test::CliResult result = RunCli({"plot", recording, "--out", png});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, png + "\n");
  EXPECT_EQ(result.err, "peloran-cli plot: " + recording +
                            ": 3 lines skipped (2 damaged, 1 without a usable record); the "
                            "picture shows the intact lines\n");
  const QImage picture(QString::fromStdString(png), "PNG");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(1000, 800));
  // BIS (red) and NIBP (black) above, plasma (blue) and effect site (purple) below.
  const QImage upper = picture.copy(0, 0, 1000, 400);
  const QImage lower = picture.copy(0, 400, 1000, 400);
  EXPECT_TRUE(HasColour(upper, QColor(255, 0, 0)));
  EXPECT_TRUE(HasColour(lower, QColor(0, 0, 255)));
  EXPECT_TRUE(HasColour(lower, QColor(200, 0, 200)));
  EXPECT_FALSE(HasColour(lower, QColor(255, 0, 0)));
  EXPECT_EQ(ReadFileBytes(recording), before);

  // A smaller picture of the first five minutes, and the same as a vector picture.
  const std::string small = dir.File("small.png");
  const cli_test::CliResult sized = RunCli(
      {"plot", recording, "--out=" + small, "--width", "600", "--height", "300", "--at", "300"});
  ASSERT_EQ(sized.exitStatus, 0) << sized.err;
  EXPECT_EQ(QImage(QString::fromStdString(small), "PNG").size(), QSize(600, 300));
  const std::string svg = dir.File("case.svg");
  const cli_test::CliResult vector =
      RunCli({"plot", recording, "--out", svg, "--svg", "--all", "--quiet"});
  ASSERT_EQ(vector.exitStatus, 0) << vector.err;
  EXPECT_TRUE(vector.out.empty());
  const std::string text = ReadFileBytes(svg);
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("Time(hh:mm)"), std::string::npos);
  EXPECT_NE(text.find("NIBP (mmHg)"), std::string::npos);
}

// One flipped bit 7 in the column-name line passes its checksum: the picture is the intact
// recording's all the same, and the damage is said.
TEST_F(CliPlotTest, ADamagedColumnLineDrawsTheSamePicture) {
  const std::string intact = dir.File("intact.png");
  ASSERT_EQ(RunCli({"plot", recording, "--out", intact}).exitStatus, 0);
  std::string bytes = ReadFileBytes(recording);
  const std::size_t version = bytes.find("Version 3.28");
  ASSERT_NE(version, std::string::npos);
  bytes[version + 8] = static_cast<char>(bytes[version + 8] ^ 0x80);
  testing_support::WriteFileBytes(recording, bytes);
  const std::string damaged = dir.File("damaged.png");
  const cli_test::CliResult result = RunCli({"plot", recording, "--out", damaged});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err.rfind("peloran-cli plot: " + recording +
                                 ": The column-name line of the recording is damaged: its records "
                                 "are read in the layout of version 3.28\n",
                             0),
            0u)
      << result.err;
  EXPECT_EQ(ReadFileBytes(damaged), ReadFileBytes(intact));
}

TEST_F(CliPlotTest, WrongUsageAndUnreadableFilesAreRefused) {
  const std::string plain = dir.File("plain.csv");
  testing_support::WriteFileBytes(plain, trend_test::kColumnLine + trend_test::kUnitsLine);
  const std::string png = dir.File("x.png");
  const struct {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string message;
  } cases[] = {
      {{"plot", "--out", png}, 2, "expects one recorded file"},
      {{"plot", recording, plain, "--out", png}, 2, "expects one recorded file"},
      {{"plot", recording}, 2, "option --out is required"},
      {{"plot", recording, "--out", recording}, 2, "is the recorded file itself"},
      {{"plot", recording, "--out", png, "--width", "50"}, 2, "--width 50 is outside 100 to 4000"},
      {{"plot", recording, "--out", png, "--height", "tall"}, 2, "is not a whole number"},
      {{"plot", recording, "--out", png, "--at", "-5"}, 2, "--at -5 is outside"},
      {{"plot", recording, "--out", png, "--window", "0"}, 2, "--window 0 is outside"},
      {{"plot", recording, "--out", png, "--all", "--window", "30"}, 2, "exclude each other"},
      {{"plot", recording, "--out", png, "--colour"}, 2, "unknown option '--colour'"},
      {{"plot", dir.File("missing.plr"), "--out", png}, 1, "PLR File cannot be opened"},
      {{"plot", plain, "--out", png}, 1, "not a recorded session data file"},
      {{"plot", recording, "--out", dir.File("no/folder/x.png")}, 1, "cannot write"},
  };
  const std::string before = ReadFileBytes(recording);
  for (const auto& c : cases) {
    const cli_test::CliResult result = RunCli(c.arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << c.message;
  }
  EXPECT_EQ(ReadFileBytes(recording), before);
  EXPECT_FALSE(std::filesystem::exists(png));

  const cli_test::CliResult help = RunCli({"plot", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("usage: peloran-cli plot FILE.plr --out FILE.png", 0), 0u);
  EXPECT_TRUE(help.err.empty());
}

}  // namespace
