// CPaneMapping: the pane units of a drawing surface. Every pane is addressed as 1000 units
// wide and 1000 high, x to the right and y upwards, (0, 0) at the bottom left, whatever its
// size in pixels; this class turns those units into device coordinates of one rectangle.
// Text is drawn upright in device space (a flipped painter would mirror it), so the mapping
// is applied to each point rather than set as the painter's transform.
#pragma once

#include <QPointF>
#include <QRectF>

class CPaneMapping {
 public:
  static constexpr double kExtent = 1000;

  CPaneMapping() = default;
  explicit CPaneMapping(QRectF device) : device_(device) {}

  const QRectF& Device() const { return device_; }

  double X(double x_units) const { return device_.left() + x_units * device_.width() / kExtent; }
  double Y(double y_units) const { return device_.bottom() - y_units * device_.height() / kExtent; }
  QPointF Point(double x_units, double y_units) const { return {X(x_units), Y(y_units)}; }

  // Lengths in pixels of a stretch of pane units along each axis.
  double Width(double x_units) const { return x_units * device_.width() / kExtent; }
  double Height(double y_units) const { return y_units * device_.height() / kExtent; }

  // The device rectangle of the pane-unit rectangle left..right, bottom..top.
  QRectF Rect(double left, double right, double bottom, double top) const;

 private:
  QRectF device_;
};
