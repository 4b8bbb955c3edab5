// CCurvePainter: the curves of one trend pane. A curve starts at the first sample that has a
// value and joins every later sample that has one; samples without a value (0, or -1 from a
// monitor that had none) are passed over, so a monitor that drops out leaves no dip, only a
// straight line from its last value to its next. Curves are drawn 1 unit wide, without
// smoothing, and kept inside the plot area.
#pragma once

#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <span>

#include "session/sample_history.h"
#include "ui/trend_graph/pane_axes.h"
#include "ui/trend_graph/pane_mapping.h"
#include "ui/trend_graph/plot_area.h"
#include "ui/trend_graph/trend_curve.h"

class CCurvePainter {
 public:
  CCurvePainter(QPainter& painter, const CPaneMapping& mapping, const PlotArea& area,
                const PaneAxes& axes);

  // `samples`: oldest first.
  void DrawCurve(std::span<const SampleRecord> samples, const TrendCurve& curve);

  // Where the value `value` at session second `time_s` lies, in pane units rounded up.
  static QPointF PanePoint(const PlotArea& area, const PaneAxes& axes, double time_s, double value);

 private:
  QPolygonF CurvePoints(std::span<const SampleRecord> samples, const TrendCurve& curve) const;

  QPainter& painter_;
  const CPaneMapping& mapping_;
  const PlotArea& area_;
  const PaneAxes& axes_;
};
