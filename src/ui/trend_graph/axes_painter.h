// CAxesPainter: the axes of one trend pane — the dotted grid with its value and time numbers,
// the time-axis title, the curve labels along the value axis in their curves' colours, and a
// black arrow along each axis.
//
// Fonts are 40 pane units high: a roman face for the value numbers and the title, Arial
// turned to read upwards for the time numbers and the labels (the fonts of the system
// substitute a close face where those are not installed).
#pragma once

#include <QFont>
#include <QPainter>
#include <span>
#include <string>

#include "ui/trend_graph/pane_axes.h"
#include "ui/trend_graph/pane_mapping.h"
#include "ui/trend_graph/plot_area.h"
#include "ui/trend_graph/trend_curve.h"

class CAxesPainter {
 public:
  static constexpr double kFontHeight = 40;
  static constexpr double kGap = 10;  // pane units between the plot area and its numbers
  static constexpr double kArrowReach = 1.02;
  static constexpr double kArrowHalfWidth = 0.005;

  CAxesPainter(QPainter& painter, const CPaneMapping& mapping, const PlotArea& area);

  void DrawAxes(const PaneAxes& axes, std::span<const TrendCurve> curves);

  // The pane-unit heights of value `value` and the x of session second `time_s`.
  static double ValueY(const PlotArea& area, const ValueAxis& axis, double value);
  static double TimeX(const PlotArea& area, const TimeAxis& axis, double time_s);

  // "%5.1f" of a value tick and "%d:%02d" (hours of the day, minutes) of a time tick.
  static std::string ValueText(double value);
  static std::string TimeText(std::int64_t time_s);

 private:
  // A face of the pane's font height.
  QFont PaneFont(const QString& family, QFont::StyleHint style) const;
  QFont NumberFont() const;
  QFont TurnedFont() const;
  void DrawValueTicks(const ValueAxis& axis);
  void DrawTimeTicks(const TimeAxis& axis);
  void DrawTimeTitle();
  void DrawLabels(std::span<const TrendCurve> curves);
  void DrawArrows();
  void DrawTurnedText(QPointF start, const QString& text);

  QPainter& painter_;
  const CPaneMapping& mapping_;
  const PlotArea& area_;
  QPen gridPen_;
};
