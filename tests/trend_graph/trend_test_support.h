// What the trend-graph tests share: a session that hands out a fixed list of samples, Qt on
// the offscreen platform for the tests that draw, and pixel questions about a drawn pane.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "session/sample_history.h"
#include "ui/trend_graph/offscreen_gui.h"
#include "ui/trend_graph/trend_session.h"

namespace trend_test {

class VectorTrendSession : public CTrendSession {
 public:
  std::vector<SampleRecord> samples;
  std::string unit = "ug";

  std::optional<std::int32_t> NewestSampleTime() const override {
    if (samples.empty()) {
      return std::nullopt;
    }
    return samples.back().time;
  }
  void CopySamplesFrom(std::int64_t start_s, std::vector<SampleRecord>& out) const override {
    auto first = samples.end();
    while (first != samples.begin()) {
      --first;
      if (first->time < start_s) {
        break;
      }
    }
    out.assign(first, samples.end());
  }
  std::string ConcentrationUnit() const override { return unit; }

  // Appends a sample at `time_s` with every value 0, for the caller to fill.
  SampleRecord& Add(std::int32_t time_s) {
    SampleRecord sample;
    sample.time = time_s;
    samples.push_back(sample);
    return samples.back();
  }
};

// Tests that draw text need Qt's application object; one per test suite.
class DrawingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gui_ = std::make_unique<COffscreenGui>(); }
  static void TearDownTestSuite() { gui_.reset(); }

 private:
  static inline std::unique_ptr<COffscreenGui> gui_;
};

// Whether a pixel of exactly `colour` lies in column `x` between rows `top` and `bottom`
// (both included).
inline bool ColumnHasColour(const QImage& image, int x, int top, int bottom, QColor colour) {
  top = std::max(top, 0);
  bottom = std::min(bottom, image.height() - 1);
  for (int y = top; y <= bottom; ++y) {
    if (image.pixelColor(x, y) == colour) {
      return true;
    }
  }
  return false;
}

}  // namespace trend_test
