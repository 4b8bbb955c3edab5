// CGraphSurface: one off-screen drawing surface of the trend graph, an image addressed in
// pane units.
#pragma once

#include <QImage>
#include <QSize>

#include "ui/trend_graph/pane_mapping.h"

class CGraphSurface {
 public:
  CGraphSurface() = default;

  // An image of `size` pixels, white; false when the size is empty or no memory is left.
  bool Create(QSize size);
  bool IsCreated() const { return !image_.isNull(); }

  // White over the whole pane.
  void Clear();

  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }
  const CPaneMapping& Mapping() const { return mapping_; }

 private:
  QImage image_;
  CPaneMapping mapping_;
};
