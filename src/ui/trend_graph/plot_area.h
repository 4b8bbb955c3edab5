// PlotArea: the rectangle of a pane, in pane units, inside which the curves are drawn; the
// room to its left holds the value numbers and the curve labels, the room below it the time
// numbers and the time-axis title.
#pragma once

struct PlotArea {
  double left = 150;
  double right = 959;
  double bottom = 150;
  double top = 959;

  double Width() const { return right - left; }
  double Height() const { return top - bottom; }
};
