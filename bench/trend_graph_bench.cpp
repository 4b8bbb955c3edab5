// Drawing the trend graphs: the view's redraw of both panes over a full fifteen-minute window
// (every 5 s in a running session; goal at most 10 ms), and a picture of a whole day's
// recording compressed to the width, as `peloran-cli plot --all` makes it: reading the file,
// drawing, and writing the PNG (goal at most 1 s).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "platform/version.h"
#include "ui/trend_graph/offscreen_gui.h"
#include "ui/trend_graph/recorded_trend.h"
#include "ui/trend_graph/trend_graph.h"

namespace {

constexpr std::int32_t kDay_s = 86400;

// Values that move like a case's: BIS and NIBP swing, the concentrations rise and settle,
// the monitors drop out now and then.
SampleRecord CaseSample(std::int32_t t) {
  const double settle = 1 - std::exp(-t / 600.0);
  SampleRecord sample;
  sample.time = t;
  sample[SampleRecord::kPlasma] = static_cast<float>(4 * settle);
  sample[SampleRecord::kEffectSite] = static_cast<float>(3.5 * settle);
  sample[SampleRecord::kBis] =
      t % 977 < 30 ? 0.0f : static_cast<float>(50 + 8 * std::sin(t / 41.0));
  sample[SampleRecord::kNibpMean] = static_cast<float>(80 + 6 * std::sin(t / 300.0));
  sample[SampleRecord::kAnalgesiaIndex] = static_cast<float>(55 + 5 * std::cos(t / 77.0));
  return sample;
}

class SecondBySecondSession : public CTrendSession {
 public:
  explicit SecondBySecondSession(std::int32_t length_s) {
    for (std::int32_t t = 0; t <= length_s; ++t) {
      samples_.push_back(CaseSample(t));
    }
  }
  std::optional<std::int32_t> NewestSampleTime() const override { return samples_.back().time; }
  void CopySamplesFrom(std::int64_t start_s, std::vector<SampleRecord>& samples) const override {
    auto first = samples_.end();
    while (first != samples_.begin() && (--first)->time >= start_s) {
    }
    samples.assign(first, samples_.end());
  }
  std::string ConcentrationUnit() const override { return "ug"; }

 private:
  std::vector<SampleRecord> samples_;
};

void BM_RedrawBothPanesOverFifteenMinutes(benchmark::State& state) {
  const COffscreenGui gui;
  const SecondBySecondSession session(2 * 3600);  // two hours, one sample a second
  CTrendGraph graph;
  if (!graph.CreateGraphWindow(session, QRect(0, 0, 1000, 800))) {
    state.SkipWithError("no surfaces");
    return;
  }
  QImage window(1000, 800, QImage::Format_RGB32);
  for (auto _ : state) {
    graph.DrawTrends(false);
    QPainter painter(&window);
    graph.PaintGraph(painter);
  }
  state.counters["samples_in_window"] = 900;
}
BENCHMARK(BM_RedrawBothPanesOverFifteenMinutes)->Unit(benchmark::kMillisecond);

std::string DataLine(const SampleRecord& s) {
  char text[512];
  std::snprintf(text, sizeof text,
                "Pump,%d,%5.2f,%5.2f, 10.00, 0.00, 1.00,12.00,-1.00,%5.2f,80.00,30.00,%5.2f,"
                "-1.00,70.00,120.00,%5.2f,60.00,98.00, 4.50, 4.00,,100.00, 50.00,100.00,100.00,"
                "100.00,-1.00,-1.00,C41,,,,,,,,,,,,,,,,,\n",
                s.time, s[SampleRecord::kPlasma], s[SampleRecord::kEffectSite],
                s[SampleRecord::kBis], s[SampleRecord::kAnalgesiaIndex],
                s[SampleRecord::kNibpMean]);
  return text;
}

// A day stored every second: 86 401 lines, about 17 MB. Written once per run, removed at the
// end of the program.
class DayRecording {
 public:
  DayRecording()
      : path_((std::filesystem::temp_directory_path() /
               ("peloran-trend-bench-" + std::to_string(getpid()) + ".plr"))
                  .string()) {
    CDataFile file(nullptr, path_, false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(std::string(kVersionText) + ",RelativeTime,PlasmaConcentration\n");
    file.WriteLine(",seconds,ug/ml\n");
    for (std::int32_t t = 0; t <= kDay_s; ++t) {
      file.WriteLine(DataLine(CaseSample(t)));
    }
  }
  ~DayRecording() { std::filesystem::remove(path_); }
  DayRecording(const DayRecording&) = delete;
  DayRecording& operator=(const DayRecording&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const DayRecording& Day() {
  static const DayRecording recording;
  return recording;
}

void BM_PlotAllOfADayRecording(benchmark::State& state) {
  const std::string& path = Day().path();
  const COffscreenGui gui;
  for (auto _ : state) {
    CRecordedTrend recording;
    if (recording.Load(path) != TrackFileReader::kOk || recording.Samples().size() != kDay_s + 1) {
      state.SkipWithError("the recording cannot be read");
      return;
    }
    CTrendGraph graph;
    graph.SetTimeWindow(TrendWindow{0, std::nullopt});
    graph.CreateGraphWindow(recording, QRect(0, 0, 1000, 800));
    graph.DrawTrends(false);
    QImage picture(1000, 800, QImage::Format_RGB32);
    QPainter painter(&picture);
    graph.PaintGraph(painter);
    painter.end();
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    benchmark::DoNotOptimize(png.data().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_PlotAllOfADayRecording)->Unit(benchmark::kMillisecond);

}  // namespace
