#include "ui/trend_graph/trend_pane.h"

#include <vector>

#include "ui/trend_graph/axes_painter.h"
#include "ui/trend_graph/curve_painter.h"

CTrendPane::CTrendPane(const CTrendSession& session, const PlotArea& area,
                       const TrendWindow& window)
    : session_(session), area_(area), window_(window) {}

PaneAxes CTrendPane::ComputeAxes(std::span<const TrendCurve> curves,
                                 std::vector<SampleRecord>& samples) const {
  PaneAxes axes;
  axes.time = TimeAxis::For(session_.NewestSampleTime(), window_);
  session_.CopySamplesFrom(axes.time.start_s, samples);
  // A window that ends before the newest sample shows the session as it stood then.
  if (window_.end_s) {
    std::erase_if(samples, [end = *window_.end_s](const SampleRecord& s) { return s.time > end; });
  }
  axes.value = ValueAxis::For(samples, curves, axes.time.start_s);
  return axes;
}

PaneAxes CTrendPane::DrawPane(QPainter& painter, const CPaneMapping& mapping,
                              std::span<const TrendCurve> curves, bool axesOnly) {
  const PaneAxes axes = ComputeAxes(curves, samples_);
  CAxesPainter(painter, mapping, area_).DrawAxes(axes, curves);
  if (!axesOnly) {
    CCurvePainter curvePainter(painter, mapping, area_, axes);
    for (const TrendCurve& curve : curves) {
      curvePainter.DrawCurve(samples_, curve);
    }
  }
  return axes;
}
