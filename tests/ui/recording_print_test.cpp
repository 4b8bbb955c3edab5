// The desktop's print request for a recording: the page (the whole session's trend graphs under
// the heading of a printed session window), the PDF it makes, the refusals with their exit
// status and messages, and the program's own --print-to-pdf.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <sstream>
#include <string>

#include "app/print_request.h"
#include "app/recording_page.h"
#include "platform/virtual_clock.h"
#include "session/replay/track_file_reader.h"
#include "testing/temp_dir.h"
#include "trend_graph/recording_fixture.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// 2026-12-30 21:40:05 UTC.
constexpr std::int64_t kPrintingWallSeconds = 1'798'666'805;
const std::string kHeadingTime = "30/12/2026 - 21:40:05";

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Pixels of `image` inside `area` that are exactly `colour`.
int CountColour(const QImage& image, const QRect& area, QRgb colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += image.pixel(x, y) == colour ? 1 : 0;
    }
  }
  return count;
}

int InkIn(const QImage& image, const QRect& area) {
  return area.width() * area.height() - CountColour(image, area, qRgb(255, 255, 255));
}

QImage PageOf(const CRecordingPage& page, const QString& heading) {
  QImage image(2000, 1400, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  page.PaintPage(heading, painter, image.rect());
  return image;
}

// The pages of a PDF file, and whether the first is wider than it is high.
struct PdfPages {
  int count = 0;
  bool landscape = false;
};

PdfPages PagesOf(const std::string& path) {
  const QByteArray pdf = Q(ReadFileBytes(path)).toLatin1();
  PdfPages pages;
  if (!pdf.startsWith("%PDF-")) {
    return pages;
  }
  pages.count = static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r"));
  const QRegularExpression mediaBox(
      QStringLiteral("/MediaBox \\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
  const QRegularExpressionMatch box = mediaBox.match(QString::fromLatin1(pdf));
  pages.landscape = box.hasMatch() && box.captured(1).toDouble() > box.captured(2).toDouble();
  return pages;
}

class RecordingPrintTest : public ::testing::Test {
 protected:
  // The request's printer choice: whether it was asked, and what it answers.
  bool ChoosePrinter(QPrinter& printer) {
    ++printerChoices;
    if (printerPdf.empty()) {
      return false;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Q(printerPdf));
    return true;
  }

  TempDir dir;
  std::string recording = trend_test::WriteCaseRecording(dir);
  platform::VirtualClock clock{kPrintingWallSeconds};
  std::ostringstream err;
  int printerChoices = 0;
  std::string printerPdf;
  CPrintRequest request{clock, err, [this](QPrinter& printer) { return ChoosePrinter(printer); }};
};

TEST_F(RecordingPrintTest, HeadingNamesTheRecordingAndTheTimeOfPrinting) {
  EXPECT_EQ(CRecordingPage::Heading(Q(recording), clock.LocalNow()).toStdString(),
            "case.plr   " + kHeadingTime);
}

// The case's curves — BIS red and NIBP black above, plasma blue and effect site purple below —
// fill the page below the heading; a recording without samples leaves the same place to its
// axes alone.
TEST_F(RecordingPrintTest, PageShowsTheWholeTrendBelowTheHeading) {
  CRecordingPage page;
  ASSERT_EQ(page.Load(Q(recording)), TrackFileReader::kOk);
  EXPECT_EQ(page.Recording().Samples().size(), 61u);
  const std::string emptyPath = dir.File("empty.plr");
  trend_test::WriteRecording(emptyPath, {});
  CRecordingPage empty;
  ASSERT_EQ(empty.Load(Q(emptyPath)), TrackFileReader::kOk);

  const QString heading = QStringLiteral("case.plr   30/12/2026 - 21:40:05");
  const QImage printed = PageOf(page, heading);
  const QImage axesOnly = PageOf(empty, heading);
  QImage blank(printed.size(), QImage::Format_RGB32);
  blank.fill(Qt::white);

  // The heading takes the top twentieth of the page, the graphs its halves below; their
  // legends stand left of the curve areas in the curves' colours.
  const QRect headingArea(0, 0, 1000, 70);
  const QRect upper(320, 70, 1600, 665);
  const QRect lower(320, 735, 1600, 665);
  EXPECT_GT(InkIn(printed, headingArea), 500);
  EXPECT_EQ(InkIn(blank, headingArea), 0);
  EXPECT_GT(CountColour(printed, upper, qRgb(255, 0, 0)), 500);
  EXPECT_GT(CountColour(printed, lower, qRgb(0, 0, 255)), 500);
  EXPECT_GT(CountColour(printed, lower, qRgb(200, 0, 200)), 500);
  EXPECT_EQ(CountColour(printed, lower, qRgb(255, 0, 0)), 0);
  // The whole session is compressed to the width: its last minutes reach the right edge.
  EXPECT_GT(CountColour(printed, QRect(1850, 70, 60, 665), qRgb(255, 0, 0)), 0);
  EXPECT_GT(CountColour(printed, QRect(1850, 735, 60, 665), qRgb(200, 0, 200)), 0);
  for (const QRgb curve : {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(200, 0, 200)}) {
    EXPECT_EQ(CountColour(axesOnly, upper, curve) + CountColour(axesOnly, lower, curve), 0);
  }
  EXPECT_GT(InkIn(printed, upper), InkIn(axesOnly, upper) + 1000);
  EXPECT_GT(InkIn(axesOnly, lower), 1000);
  EXPECT_EQ(InkIn(blank, lower), 0);
}

TEST_F(RecordingPrintTest, PdfOfARecordingIsOneLandscapePageAndItsDamageIsSaid) {
  const std::string before = ReadFileBytes(recording);
  const std::string pdf = dir.File("case.pdf");
  EXPECT_EQ(request.PrintToPdf(Q(recording), Q(pdf)), CPrintRequest::kPrinted);
  EXPECT_EQ(err.str(), "peloran: " + recording +
                           ": 3 lines skipped (2 damaged, 1 without a usable record); the page "
                           "shows the intact lines\n");
  const PdfPages pages = PagesOf(pdf);
  EXPECT_EQ(pages.count, 1);
  EXPECT_TRUE(pages.landscape);
  EXPECT_GT(ReadFileBytes(pdf).size(), 5'000u);
  EXPECT_EQ(printerChoices, 0);
  EXPECT_EQ(ReadFileBytes(recording), before);
}

TEST_F(RecordingPrintTest, PrintGoesToThePrinterTheChoiceGives) {
  printerPdf = dir.File("printer.pdf");
  EXPECT_EQ(request.PrintOnPrinter(Q(recording)), CPrintRequest::kPrinted);
  EXPECT_EQ(printerChoices, 1);
  EXPECT_EQ(PagesOf(printerPdf).count, 1);
  EXPECT_TRUE(PagesOf(printerPdf).landscape);
}

// A damaged header line is said as the reader says it; the records still print.
TEST_F(RecordingPrintTest, DamagedUnitsLineIsSaidAndThePagePrints) {
  const std::string path = dir.File("units.plr");
  trend_test::WriteRecording(path, {trend_test::RecordedLine("Pump", 0, {})});
  std::string bytes = ReadFileBytes(path);
  const std::string stored = trend_test::kUnitsLine.substr(0, trend_test::kUnitsLine.size() - 1);
  const std::size_t at = bytes.find(stored + "\t");
  ASSERT_NE(at, std::string::npos);
  bytes[at + stored.size() + 1] ^= 0x01;
  WriteFileBytes(path, bytes);

  EXPECT_EQ(request.PrintToPdf(Q(path), Q(dir.File("units.pdf"))), CPrintRequest::kPrinted);
  EXPECT_EQ(err.str().rfind("peloran: " + path +
                                ": The units line of the recording is damaged: its records are "
                                "read in the layout of version ",
                            0),
            0u)
      << err.str();
  EXPECT_EQ(PagesOf(dir.File("units.pdf")).count, 1);
}

TEST_F(RecordingPrintTest, RefusalsEndWithStatusOneAndTheReason) {
  const std::string text = dir.File("notes.plr");
  WriteFileBytes(text, "a note, not a recording\n");
  const std::string headless = dir.File("headless.plr");
  {
    CDataFile file(nullptr, headless, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(trend_test::kColumnLine);
  }
  const std::string missing = dir.File("missing.plr");
  struct Case {
    std::string recording;
    std::string pdf;  // empty: the printer
    std::string message;
  };
  const Case cases[] = {
      {missing, "out.pdf",
       missing + ": PLR File cannot be opened (missing, unreadable or a folder)"},
      {dir.path().string(), "out.pdf",
       dir.path().string() + ": PLR File cannot be opened (missing, unreadable or a folder)"},
      {text, "out.pdf", text + ": not a recorded session data file (no checksummed-file header)"},
      {headless, "out.pdf",
       headless + ": File data is not valid PLR data (the column-name or units line is missing)"},
      {recording, recording, "--print-to-pdf " + recording + " is the recording itself"},
      {recording, "",
       recording + ": no printer to print on (--print-to-pdf OUT.pdf writes the "
                   "page into a file)"},
      {missing, "", missing + ": PLR File cannot be opened (missing, unreadable or a folder)"},
  };
  const std::string before = ReadFileBytes(recording);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    err.str("");
    const std::string pdf = c.pdf == recording ? recording : dir.File(c.pdf);
    const int status = c.pdf.empty() ? request.PrintOnPrinter(Q(c.recording))
                                     : request.PrintToPdf(Q(c.recording), Q(pdf));
    EXPECT_EQ(status, CPrintRequest::kNotPrinted);
    // The reason is the last line; only the readable recording has its damage said before it.
    const std::string said = err.str();
    const std::string reason = "peloran: " + c.message + "\n";
    ASSERT_GE(said.size(), reason.size()) << said;
    EXPECT_EQ(said.substr(said.size() - reason.size()), reason);
    EXPECT_EQ(said.size() == reason.size(), c.recording != recording || !c.pdf.empty()) << said;
    EXPECT_FALSE(QFile::exists(Q(dir.File("out.pdf"))));
  }
  EXPECT_EQ(ReadFileBytes(recording), before);
  // Only the readable recording reached the printer's choice.
  EXPECT_EQ(printerChoices, 1);
}

// The program itself: --print-to-pdf writes the page and ends with 0; a print request without
// exactly one recording ends with 1.
TEST_F(RecordingPrintTest, ProgramPrintsARecordingIntoAPdfAndEnds) {
  const QString pdf = Q(dir.File("program.pdf"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The program's settings file stays in the test's folder.
  environment.insert(QStringLiteral("HOME"), Q(dir.path().string()));
  const auto run = [&](const QStringList& arguments, std::string& errText) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PELORAN_APP_PATH), arguments);
    EXPECT_TRUE(program.waitForFinished(60'000));
    errText = program.readAllStandardError().toStdString();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  };
  std::string errText;
  EXPECT_EQ(run({QStringLiteral("--print-to-pdf"), pdf, Q(recording)}, errText), 0);
  EXPECT_NE(errText.find(": 3 lines skipped (2 damaged, 1 without a usable record)"),
            std::string::npos)
      << errText;
  EXPECT_EQ(PagesOf(pdf.toStdString()).count, 1);

  EXPECT_EQ(run({QStringLiteral("--print")}, errText), 1);
  EXPECT_NE(errText.find("peloran: --print expects one recording (FILE.plr)\n"), std::string::npos)
      << errText;
  EXPECT_EQ(run({QStringLiteral("--print-to-pdf"), pdf, Q(dir.File("missing.plr"))}, errText), 1);
  EXPECT_NE(errText.find("missing.plr: PLR File cannot be opened"), std::string::npos) << errText;
}

}  // namespace
