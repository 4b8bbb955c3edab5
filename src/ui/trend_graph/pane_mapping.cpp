#include "ui/trend_graph/pane_mapping.h"

QRectF CPaneMapping::Rect(double left, double right, double bottom, double top) const {
  return QRectF(Point(left, top), Point(right, bottom)).normalized();
}
