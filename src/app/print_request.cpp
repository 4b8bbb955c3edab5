#include "app/print_request.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <utility>

#include "session/replay/track_file_reader.h"
#include "session/replay/track_header.h"

namespace {

constexpr std::string_view kPrefix = "peloran: ";

bool IsSameFile(const QString& a, const QString& b) {
  const QFileInfo first(a);
  const QFileInfo second(b);
  return first.absoluteFilePath() == second.absoluteFilePath() ||
         (first.exists() && second.exists() &&
          first.canonicalFilePath() == second.canonicalFilePath());
}

}  // namespace

CPrintRequest::CPrintRequest(const platform::Clock& clock, std::ostream& err,
                             PrinterChoice choosePrinter)
    : clock_(clock), err_(err), choosePrinter_(std::move(choosePrinter)) {}

int CPrintRequest::PrintOnPrinter(const QString& recording) {
  if (!LoadRecording(recording)) {
    return kNotPrinted;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!choosePrinter_(printer)) {
    return Fail(recording + QStringLiteral(": no printer to print on (--print-to-pdf OUT.pdf "
                                           "writes the page into a file)"));
  }
  if (!page_.PrintTo(CRecordingPage::Heading(recording, clock_.LocalNow()), printer)) {
    return Fail(recording + QStringLiteral(": the printer ") + printer.printerName() +
                QStringLiteral(" did not take the page"));
  }
  return kPrinted;
}

int CPrintRequest::PrintToPdf(const QString& recording, const QString& pdf) {
  if (pdf.isEmpty()) {
    return Fail(QStringLiteral("--print-to-pdf needs a file name"));
  }
  if (IsSameFile(recording, pdf)) {
    // Writing the PDF replaces its file: it must never be the recording itself.
    return Fail(QStringLiteral("--print-to-pdf ") + pdf +
                QStringLiteral(" is the recording itself"));
  }
  if (!LoadRecording(recording)) {
    return kNotPrinted;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  if (!page_.PrintTo(CRecordingPage::Heading(recording, clock_.LocalNow()), printer)) {
    return Fail(QStringLiteral("cannot write ") + pdf);
  }
  return kPrinted;
}

bool CPrintRequest::ChooseDefaultOrAsk(QPrinter& printer) {
  const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
  if (!defaultPrinter.isNull()) {
    printer.setPrinterName(defaultPrinter.printerName());
    return true;
  }
  QPrintDialog dialog(&printer);
  return dialog.exec() == QDialog::Accepted;
}

bool CPrintRequest::LoadRecording(const QString& recording) {
  const int result = page_.Load(recording);
  if (result != TrackFileReader::kOk) {
    ReportLoadFailure(result, recording);
    return false;
  }
  ReportDamage(recording);
  return true;
}

void CPrintRequest::ReportLoadFailure(int result, const QString& recording) {
  switch (result) {
    case TrackFileReader::kNotChecksummed:
      Fail(recording + QStringLiteral(": not a recorded session data file (no checksummed-file "
                                      "header)"));
      break;
    case TrackFileReader::kNotPlrData:
      Fail(recording + QStringLiteral(": ") + QString::fromUtf8(TrackFileReader::kNotPlrDataText) +
           QStringLiteral(" (the column-name or units line is missing)"));
      break;
    case TrackFileReader::kVersionUnreadable:
      Fail(recording + QStringLiteral(": ") + QString::fromUtf8(track_header::kUnreadableText));
      break;
    default:
      Fail(recording + QStringLiteral(": ") + QString::fromUtf8(TrackFileReader::kCannotOpenText) +
           QStringLiteral(" (missing, unreadable or a folder)"));
      break;
  }
}

// The page is drawn from what is intact; the user hears what was left out.
void CPrintRequest::ReportDamage(const QString& recording) {
  TrackFileReader reader;
  if (reader.Open(recording.toStdString()) == TrackFileReader::kOk &&
      reader.DamagedHeaderLines() > 0) {
    err_ << kPrefix << recording.toStdString() << ": " << reader.HeaderDamageText() << "\n";
  }
  const CRecordedTrend& trend = page_.Recording();
  if (trend.SkippedLineCount() > 0) {
    err_ << kPrefix << recording.toStdString() << ": " << trend.SkippedLineCount() << " line"
         << (trend.SkippedLineCount() == 1 ? "" : "s") << " skipped (" << trend.DamagedLineCount()
         << " damaged, " << trend.UnusableLineCount()
         << " without a usable record); the page shows the intact lines\n";
  }
}

int CPrintRequest::Fail(const QString& message) {
  err_ << kPrefix << message.toStdString() << "\n";
  return kNotPrinted;
}
