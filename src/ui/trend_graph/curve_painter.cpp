#include "ui/trend_graph/curve_painter.h"

#include <cmath>

#include "ui/trend_graph/axes_painter.h"

CCurvePainter::CCurvePainter(QPainter& painter, const CPaneMapping& mapping, const PlotArea& area,
                             const PaneAxes& axes)
    : painter_(painter), mapping_(mapping), area_(area), axes_(axes) {}

QPointF CCurvePainter::PanePoint(const PlotArea& area, const PaneAxes& axes, double time_s,
                                 double value) {
  return {std::ceil(CAxesPainter::TimeX(area, axes.time, time_s)),
          std::ceil(CAxesPainter::ValueY(area, axes.value, value))};
}

QPolygonF CCurvePainter::CurvePoints(std::span<const SampleRecord> samples,
                                     const TrendCurve& curve) const {
  QPolygonF points;
  points.reserve(static_cast<qsizetype>(samples.size()));
  for (const SampleRecord& sample : samples) {
    const double value = curve.ValueOf(sample);
    if (value > 0) {
      const QPointF pane = PanePoint(area_, axes_, sample.time, value);
      points.append(mapping_.Point(pane.x(), pane.y()));
    }
  }
  return points;
}

void CCurvePainter::DrawCurve(std::span<const SampleRecord> samples, const TrendCurve& curve) {
  const QPolygonF points = CurvePoints(samples, curve);
  if (points.isEmpty()) {
    return;
  }
  painter_.save();
  // A pixel of room on every side, so that a value on the top tick is not cut off.
  painter_.setClipRect(
      mapping_.Rect(area_.left, area_.right, area_.bottom, area_.top).adjusted(-1, -1, 1, 1));
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setPen(QPen(curve.colour, 1, Qt::SolidLine));
  if (points.size() == 1) {
    painter_.drawPoint(points.front());
  } else {
    painter_.drawPolyline(points);
  }
  painter_.restore();
}
