// PaneAxes: the time and value axes a pane was last drawn with.
#pragma once

#include "ui/trend_graph/time_axis.h"
#include "ui/trend_graph/value_axis.h"

struct PaneAxes {
  TimeAxis time;
  ValueAxis value;
};
