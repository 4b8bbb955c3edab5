#include "app/peloran_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QFileInfo>
#include <clocale>
#include <csignal>
#include <iostream>

#include "app/print_request.h"

namespace {

// The write end of the signal pipe; the handler may touch nothing else.
volatile std::sig_atomic_t signalPipeWriteEnd = -1;

void OnTerminationSignal(int) {
  const int fd = signalPipeWriteEnd;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
}

}  // namespace

CPeloranApp::CPeloranApp(QApplication& application)
    : application_(application),
      settings_(platform::IniSettingsStore::DefaultPathFromEnvironment()),
      lines_(&settings_),
      services_{clock_, settings_, &lines_, shared_} {
  // Qt took the locale from the environment: numbers are written with a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("peloran"));
  QApplication::setOrganizationName(QStringLiteral("Peloran"));
}

CPeloranApp::~CPeloranApp() {
  signalPipeWriteEnd = -1;
  application_.removeEventFilter(&splash_);
}

std::optional<int> CPeloranApp::InitInstance() {
  QCommandLineParser parser;
  parser.addPositionalArgument(QStringLiteral("recording"),
                               QStringLiteral("A session data file (.plr) to replay."));
  const QCommandLineOption noSplash(QStringLiteral("nosplash"),
                                    QStringLiteral("Start without the splash picture."));
  const QCommandLineOption print(
      QStringLiteral("print"),
      QStringLiteral("Print the recording's trend graphs on the default printer, then end."));
  const QCommandLineOption printToPdf(
      QStringLiteral("print-to-pdf"),
      QStringLiteral("Print the recording's trend graphs into a PDF file, then end."),
      QStringLiteral("OUT.pdf"));
  parser.addOptions({noSplash, print, printToPdf});
  parser.addHelpOption();
  parser.process(application_);
  if (parser.isSet(print) || parser.isSet(printToPdf)) {
    return CarryOutPrintRequest(parser, printToPdf);
  }
  splash_.EnableSplash(!parser.isSet(noSplash));
  application_.installEventFilter(&splash_);

  frame_ = std::make_unique<CMainFrame>(services_, &splash_);
  WatchTerminationSignals();
  const QStringList files = parser.positionalArguments();
  if (files.isEmpty()) {
    frame_->NewSession();
  } else if (frame_->OpenRecording(files.first()) == nullptr) {
    return 1;
  }
  frame_->show();
  return std::nullopt;
}

// A print request of the desktop: one recording, printed with no window.
int CPeloranApp::CarryOutPrintRequest(const QCommandLineParser& parser,
                                      const QCommandLineOption& printToPdf) {
  const QStringList files = parser.positionalArguments();
  if (files.size() != 1) {
    std::cerr << "peloran: --print expects one recording (FILE.plr)\n";
    return CPrintRequest::kNotPrinted;
  }
  CPrintRequest request(clock_, std::cerr, CPrintRequest::ChooseDefaultOrAsk);
  return parser.isSet(printToPdf) ? request.PrintToPdf(files.first(), parser.value(printToPdf))
                                  : request.PrintOnPrinter(files.first());
}

void CPeloranApp::WatchTerminationSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  signalPipeWriteEnd = fds[1];
  signalNotifier_ = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
  QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, frame_.get(), [this, fds] {
    char byte = 0;
    while (read(fds[0], &byte, 1) == 1) {
    }
    frame_->close();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}
