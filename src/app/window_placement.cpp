#include "app/window_placement.h"

#include <cstdio>

namespace window_placement {

std::string Format(const Placement& p) {
  char text[160];
  std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d",
                p.maximized ? kRestoreToMaximized : 0u, p.showCommand, p.minX, p.minY, p.maxX,
                p.maxY, p.left, p.top, p.right, p.bottom);
  return text;
}

}  // namespace window_placement
