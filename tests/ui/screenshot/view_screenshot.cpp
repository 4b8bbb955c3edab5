// Runs the desktop program's main window in a real X server (under xvfb-run): a Simulation
// session started from the Options menu, configured in the configuration dialog, started,
// and run to session second 60 on the lockstep clock. Then the window is grabbed into the PNG
// named on the command line, for a person to look at, and the view must show the session's
// target, plasma and effect-site concentrations. Exit status 0 when it does.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/main_frame.h"
#include "platform/lockstep.h"
#include "platform/system_mode.h"
#include "session/doc_session_fixture.h"
#include "ui/ui_test_support.h"
#include "ui/view_texts.h"

namespace {

constexpr std::int32_t kShownSecond = 60;

int Fail(const std::string& why) {
  std::cerr << "screenshot check failed: " << why << "\n";
  return 1;
}

bool PromptShows(const CPeloranView& view, std::string_view piece) {
  return view.TextOf(view_id::kPromptText).toStdString().find(piece) != std::string::npos ||
         view.TextOf(view_id::kMessageArea).toStdString().find(piece) != std::string::npos;
}

bool Press(CPeloranView& view, std::string_view piece) {
  if (!ui_testing::PumpUntil([&] { return PromptShows(view, piece); })) {
    return false;
  }
  view.ControlAs<QPushButton>(view_id::kButton1)->click();
  return true;
}

int Run(const char* picturePath) {
  ui_testing::SessionWindowParts parts;
  CMainFrame frame(parts.services, nullptr);
  frame.resize(1280, 800);
  frame.show();
  CChildFrame* session = frame.NewSession();
  CPeloranView& view = session->View();
  CPeloranDoc& doc = session->Document();
  view.StopTimer();
  session->Configuration().SetWindowDriver([](CConfigurationWindow& window) {
    window.ControlAs<QLineEdit>(1011)->setText(QStringLiteral("Screenshot Patient"));
    window.ControlAs<QLineEdit>(1011)->editingFinished();
    return window.TryStart();
  });

  frame.Action(QStringLiteral("simulation"))->trigger();
  if (!Press(view, doc_testing::kTermsPiece) || !Press(view, doc_testing::kPumpWarningPiece)) {
    return Fail("the terms or the pump warning never showed");
  }
  if (!ui_testing::PumpUntil([&] { return PromptShows(view, doc_testing::kStartPiece); })) {
    return Fail("the configuration did not lead to the Start prompt");
  }
  platform::LockstepParticipation participation(&parts.clock, "screenshot");
  doc_testing::AlignToWholeSecond(parts.clock);
  view.ControlAs<QPushButton>(view_id::kButton1)->click();
  for (int turn = 0; turn < 4 * (kShownSecond + 60) && doc.GetCompletedSecond() < kShownSecond;
       ++turn) {
    QCoreApplication::processEvents();
    view.OnTimer();
    parts.clock.SleepMs(CPeloranView::kTimerMs);
  }
  QCoreApplication::processEvents();
  view.OnTimer();
  view.OnUpdate(view_hint::kGraphs);
  QCoreApplication::processEvents();

  const QPixmap picture = frame.grab();
  if (!picture.save(QString::fromLocal8Bit(picturePath), "PNG")) {
    return Fail(std::string("cannot write ") + picturePath);
  }
  std::cout << "screenshot of session second " << doc.GetRelativeTime() << " in " << picturePath
            << "\n";
  const std::string plasma = view.TextOf(view_id::kPlasma).toStdString();
  const std::string effect = view.TextOf(view_id::kEffectSite).toStdString();
  const std::string target = view.TextOf(view_id::kPlasmaTarget).toStdString();
  std::cout << "target '" << target << "' Cp '" << plasma << "' Ce '" << effect << "'\n";
  if (doc.GetRelativeTime() != kShownSecond) {
    return Fail("the session is at second " + std::to_string(doc.GetRelativeTime()));
  }
  if (target != "  3.00") {
    return Fail("target shows '" + target + "'");
  }
  if (plasma != view_text::Value(doc.GetPlasmaConcentration()) ||
      doc.GetPlasmaConcentration() <= 1.0f) {
    return Fail("Cp shows '" + plasma + "'");
  }
  if (effect != view_text::Value(doc.GetEffectConcentration()) ||
      doc.GetEffectConcentration() <= 0.0f) {
    return Fail("Ce shows '" + effect + "'");
  }
  if (!view.GraphArea()->isVisible() || view.GraphArea()->Graph() == nullptr) {
    return Fail("the trend graphs are not shown");
  }
  session->close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: test_ui_screenshot PICTURE.png\n";
    return 2;
  }
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  return Run(argv[1]);
}
