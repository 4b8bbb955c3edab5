#include "ui/trend_graph/axes_painter.h"

#include <QFontMetricsF>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const QColor kGridGrey(156, 156, 156);

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CAxesPainter::CAxesPainter(QPainter& painter, const CPaneMapping& mapping, const PlotArea& area)
    : painter_(painter), mapping_(mapping), area_(area), gridPen_(kGridGrey, 1, Qt::DotLine) {}

double CAxesPainter::ValueY(const PlotArea& area, const ValueAxis& axis, double value) {
  return area.bottom + (value - axis.smallest) * area.Height() / (axis.largest - axis.smallest);
}

double CAxesPainter::TimeX(const PlotArea& area, const TimeAxis& axis, double time_s) {
  return area.left + area.Width() * (time_s - static_cast<double>(axis.start_s)) /
                         static_cast<double>(axis.end_s - axis.start_s);
}

std::string CAxesPainter::ValueText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%5.1f", value);
  return text;
}

std::string CAxesPainter::TimeText(std::int64_t time_s) {
  char text[64];
  std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>((time_s / 3600) % 24),
                static_cast<int>((time_s % 3600) / 60));
  return text;
}

QFont CAxesPainter::PaneFont(const QString& family, QFont::StyleHint style) const {
  QFont font(family);
  font.setStyleHint(style);
  font.setWeight(QFont::Normal);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(mapping_.Height(kFontHeight)))));
  return font;
}

QFont CAxesPainter::NumberFont() const {
  return PaneFont(QStringLiteral("Serif"), QFont::Serif);
}

QFont CAxesPainter::TurnedFont() const {
  return PaneFont(QStringLiteral("Arial"), QFont::SansSerif);
}

void CAxesPainter::DrawAxes(const PaneAxes& axes, std::span<const TrendCurve> curves) {
  painter_.save();
  DrawValueTicks(axes.value);
  DrawTimeTicks(axes.time);
  DrawTimeTitle();
  DrawLabels(curves);
  DrawArrows();
  painter_.restore();
}

void CAxesPainter::DrawValueTicks(const ValueAxis& axis) {
  const QFont font = NumberFont();
  const QFontMetricsF metrics(font);
  painter_.setFont(font);
  const int ticks = axis.TickCount();
  for (int i = 0; i < ticks; ++i) {
    const double y = mapping_.Y(ValueY(area_, axis, axis.Tick(i)));
    painter_.setPen(gridPen_);
    painter_.drawLine(QPointF(mapping_.X(area_.left), y), QPointF(mapping_.X(area_.right), y));
    const QString text = Text(ValueText(axis.Tick(i)));
    const double x = mapping_.X(area_.left - kGap) - metrics.horizontalAdvance(text);
    painter_.setPen(Qt::black);
    painter_.drawText(QPointF(x, y + (metrics.ascent() - metrics.descent()) / 2), text);
  }
}

void CAxesPainter::DrawTimeTicks(const TimeAxis& axis) {
  const QFont font = TurnedFont();
  const QFontMetricsF metrics(font);
  painter_.setFont(font);
  for (std::int64_t t = axis.start_s; t <= axis.end_s; t += axis.step_s) {
    const double x = mapping_.X(TimeX(area_, axis, static_cast<double>(t)));
    painter_.setPen(gridPen_);
    painter_.drawLine(QPointF(x, mapping_.Y(area_.bottom)), QPointF(x, mapping_.Y(area_.top)));
    const QString text = Text(TimeText(t));
    // Read upwards, the number ends just below the plot area, centred on its grid line.
    const QPointF start(x + (metrics.ascent() - metrics.descent()) / 2,
                        mapping_.Y(area_.bottom - kGap) + metrics.horizontalAdvance(text));
    painter_.setPen(Qt::black);
    DrawTurnedText(start, text);
  }
}

void CAxesPainter::DrawTimeTitle() {
  const QFont font = NumberFont();
  const QFontMetricsF metrics(font);
  const QString title = QStringLiteral("Time(hh:mm)");
  painter_.setFont(font);
  painter_.setPen(Qt::black);
  const double x =
      mapping_.X((area_.left + area_.right) / 2) - metrics.horizontalAdvance(title) / 2;
  painter_.drawText(QPointF(x, mapping_.Y(0) - metrics.descent()), title);
}

void CAxesPainter::DrawLabels(std::span<const TrendCurve> curves) {
  const QFont font = TurnedFont();
  const QFontMetricsF metrics(font);
  painter_.setFont(font);
  double length = 0;
  for (const TrendCurve& curve : curves) {
    length += metrics.horizontalAdvance(Text(curve.label + " "));
  }
  // One after another, reading upwards, the whole line centred on the value axis.
  QPointF start(mapping_.X(kGap) + metrics.ascent(),
                mapping_.Y((area_.bottom + area_.top) / 2) + length / 2);
  for (const TrendCurve& curve : curves) {
    const QString text = Text(curve.label + " ");
    painter_.setPen(curve.colour);
    DrawTurnedText(start, text);
    start.ry() -= metrics.horizontalAdvance(text);
  }
}

void CAxesPainter::DrawTurnedText(QPointF start, const QString& text) {
  painter_.save();
  painter_.translate(start);
  painter_.rotate(-90);
  painter_.drawText(QPointF(0, 0), text);
  painter_.restore();
}

void CAxesPainter::DrawArrows() {
  const QPointF origin = mapping_.Point(area_.left, area_.bottom);
  const QPointF timeTip = mapping_.Point(area_.left + kArrowReach * area_.Width(), area_.bottom);
  const QPointF valueTip = mapping_.Point(area_.left, area_.bottom + kArrowReach * area_.Height());
  // The heads are as wide as the time axis asks, the longer one on screen, so that both are
  // the same width and stay visible on a flat pane; each fits within its axis's extension.
  const double half = std::max(2.5, mapping_.Width(kArrowHalfWidth * area_.Width()));
  const double timeHead = std::min(3 * half, timeTip.x() - mapping_.X(area_.right));
  const double valueHead = std::min(3 * half, mapping_.Y(area_.top) - valueTip.y());
  painter_.setPen(QPen(Qt::black, 1));
  painter_.setBrush(Qt::black);
  painter_.drawLine(origin, timeTip);
  painter_.drawLine(origin, valueTip);
  painter_.drawPolygon(QPolygonF(
      {timeTip, timeTip + QPointF(-timeHead, -half), timeTip + QPointF(-timeHead, half)}));
  painter_.drawPolygon(QPolygonF(
      {valueTip, valueTip + QPointF(-half, valueHead), valueTip + QPointF(half, valueHead)}));
}
