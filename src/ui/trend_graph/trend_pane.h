// CTrendPane: one trend pane drawn from the session's samples — the time window ending at the
// newest sample, the value range of the pane's curves in that window, the axes, and (unless
// only the axes are wanted) the curves.
#pragma once

#include <QPainter>
#include <span>
#include <vector>

#include "session/sample_history.h"
#include "ui/trend_graph/pane_axes.h"
#include "ui/trend_graph/pane_mapping.h"
#include "ui/trend_graph/plot_area.h"
#include "ui/trend_graph/trend_curve.h"
#include "ui/trend_graph/trend_session.h"
#include "ui/trend_graph/trend_window.h"

class CTrendPane {
 public:
  CTrendPane(const CTrendSession& session, const PlotArea& area, const TrendWindow& window);

  // Draws the pane over `mapping` with `curves`; answers the axes it drew.
  PaneAxes DrawPane(QPainter& painter, const CPaneMapping& mapping,
                    std::span<const TrendCurve> curves, bool axesOnly);

  // The axes the pane would be drawn with, the samples of its window left in `samples`.
  PaneAxes ComputeAxes(std::span<const TrendCurve> curves,
                       std::vector<SampleRecord>& samples) const;

 private:
  const CTrendSession& session_;
  const PlotArea& area_;
  const TrendWindow& window_;
  std::vector<SampleRecord> samples_;
};
