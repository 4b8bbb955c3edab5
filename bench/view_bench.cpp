// The session window's speed: refreshing the whole view from the document, every update hint
// at once (goal at most 2 ms), and a prompt placed by a worker thread until the view shows it
// (goal within one 250 ms tick of the view's timer; the seam queues it at once).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>
#include <thread>

#include "app/child_frame.h"
#include "platform/memory_settings_store.h"
#include "platform/prompt_codes.h"
#include "platform/virtual_clock.h"

namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "view_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

// A shown session window on a clock of its own; its timer is stopped, so only the benchmark
// refreshes it.
struct BenchWindow {
  BenchWindow() {
    frame.View().StopTimer();
    frame.resize(1280, 800);
    frame.show();
    QCoreApplication::processEvents();
  }

  platform::VirtualClock clock{1'700'000'000};
  platform::MemorySettingsStore store;
  ProcessServices shared;
  SessionServices services{clock, store, nullptr, shared};
  CChildFrame frame{services, QStringLiteral("Pelrn1")};
};

void BM_RefreshWholeView(benchmark::State& state) {
  Application();
  BenchWindow window;
  CPeloranView& view = window.frame.View();
  for (auto _ : state) {
    view.OnUpdate(view_hint::kAll);
  }
}
BENCHMARK(BM_RefreshWholeView)->Unit(benchmark::kMicrosecond);

void BM_WorkerPromptShownInTheView(benchmark::State& state) {
  Application();
  BenchWindow window;
  CPeloranDoc& doc = window.frame.Document();
  const CPeloranView& view = window.frame.View();
  int round = 0;
  for (auto _ : state) {
    const QString text = QStringLiteral("Prompt %1").arg(++round);
    std::thread worker([&doc, shown = text.toStdString()] {
      doc.SetUserString(PromptId::kUnnamed, shown, prompt_type::kInformationLine, true, false);
    });
    while (view.TextOf(view_id::kPromptText) != text) {
      QCoreApplication::processEvents();
    }
    worker.join();
  }
}
BENCHMARK(BM_WorkerPromptShownInTheView)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
