#include "ui/trend_graph/graph_surface.h"

bool CGraphSurface::Create(QSize size) {
  if (size.isEmpty()) {
    return false;
  }
  image_ = QImage(size, QImage::Format_RGB32);
  if (image_.isNull()) {
    return false;
  }
  mapping_ = CPaneMapping(QRectF(QPointF(0, 0), QSizeF(size)));
  Clear();
  return true;
}

void CGraphSurface::Clear() {
  image_.fill(Qt::white);
}
