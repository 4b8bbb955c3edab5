// CPrintRequest: the desktop's request to print a recording (`peloran --print FILE.plr`, the
// print action of the .plr file type), carried out with no session window: the recording's
// page (CRecordingPage) goes to the default printer — or to the printer the user picks in the
// print dialog when there is no default one — or, with --print-to-pdf, into a PDF file. The
// outcome is the program's exit status: 0 when the page was printed, 1 with the reason on
// standard error (the file missing, not a recording, its version unreadable, no printer, the
// printer or the PDF file failing). Damaged lines of the recording are counted there too; the
// page shows the intact ones.
//
// Threads: the user-interface thread only.
#pragma once

#include <QPrinter>
#include <QString>
#include <functional>
#include <ostream>

#include "app/recording_page.h"
#include "platform/clock.h"

class CPrintRequest final {
 public:
  static constexpr int kPrinted = 0;
  static constexpr int kNotPrinted = 1;

  // Sets `printer` to the printer the page goes to; false when there is none to print on.
  using PrinterChoice = std::function<bool(QPrinter&)>;

  // `clock` gives the time of printing for the heading; `err` receives the messages.
  CPrintRequest(const platform::Clock& clock, std::ostream& err, PrinterChoice choosePrinter);

  // Prints `recording` on the printer the choice gives.
  int PrintOnPrinter(const QString& recording);
  // Writes the page of `recording` into the PDF file `pdf` (replaced if it exists).
  int PrintToPdf(const QString& recording, const QString& pdf);

  // The program's choice: the default printer, else the print dialog.
  static bool ChooseDefaultOrAsk(QPrinter& printer);

 private:
  bool LoadRecording(const QString& recording);
  void ReportLoadFailure(int result, const QString& recording);
  void ReportDamage(const QString& recording);
  int Fail(const QString& message);

  const platform::Clock& clock_;
  std::ostream& err_;
  PrinterChoice choosePrinter_;
  CRecordingPage page_;
};
