// CTrendGraph: the trend graphs of a session — the last fifteen minutes as two stacked panes,
// mean NIBP, BIS and the analgesia index above, the modelled plasma and effect-site
// concentrations below.
//
// The graph draws into off-screen surfaces and copies them to its window, so that a repaint
// never walks the samples again: surface 0 is the upper trend pane and 1 the lower one (each
// as wide as the window and half as high), 2 and 3 are spare panes of the window's full size.
// Display mode 0 shows both trend panes, mode 1 spare pane 3, mode 2 spare pane 2; the spare
// panes are kept white. The graph keeps two view angles for the spare panes, turned by the
// view's graph buttons; the trend panes do not use them.
//
// The view owns the window: it hands the graph its frame once (CreateGraphWindow), asks for a
// redraw (DrawTrends) and paints with PaintGraph. The same drawing serves pictures of a
// recording: PaintGraph onto an image, or DrawTrendsDirect onto a vector device.
//
// Threads: all calls on the thread that draws (the user-interface thread of the view).
#pragma once

#include <QPainter>
#include <QRect>
#include <array>
#include <cstdint>

#include "ui/trend_graph/graph_surface.h"
#include "ui/trend_graph/pane_axes.h"
#include "ui/trend_graph/plot_area.h"
#include "ui/trend_graph/trend_session.h"
#include "ui/trend_graph/trend_window.h"
#include "ui/trend_graph/view_angles.h"

class CTrendGraph {
 public:
  static constexpr std::size_t kUpperPane = 0;
  static constexpr std::size_t kLowerPane = 1;
  static constexpr std::size_t kSparePane2 = 2;
  static constexpr std::size_t kSparePane3 = 3;
  static constexpr std::size_t kSurfaceCount = 4;

  static constexpr std::int16_t kBothTrends = 0;
  static constexpr std::int16_t kSpare3 = 1;
  static constexpr std::int16_t kSpare2 = 2;

  CTrendGraph() = default;
  CTrendGraph(const CTrendGraph&) = delete;
  CTrendGraph& operator=(const CTrendGraph&) = delete;

  // Only once: records the window rectangle `frame` of `session`'s view and creates the four
  // surfaces for it. False (and nothing created) when the graph exists already, the frame is
  // less than one pixel wide or two high, or the surfaces cannot be had.
  bool CreateGraphWindow(const CTrendSession& session, QRect frame);
  bool IsCreated() const { return created_ != 0; }
  const QRect& WindowRect() const { return window_; }

  // Which stretch of session time the trend panes show (the last fifteen minutes unless set).
  void SetTimeWindow(const TrendWindow& window) { timeWindow_ = window; }

  // Redraws the surfaces of the display mode: both trend panes in mode 0 (the curves too
  // unless `axesOnly`), otherwise both spare panes cleared. Nothing before CreateGraphWindow.
  void DrawTrends(bool axesOnly);
  // Copies the surfaces of the display mode onto `target`, the window's own drawing surface
  // with (0, 0) at the window's top left: the trend panes into the top and bottom halves, a
  // spare pane stretched over the whole window.
  void PaintGraph(QPainter& target) const;
  // Draws what DrawTrends and PaintGraph together show, straight onto `target` without the
  // surfaces: for devices that keep lines and text as such (vector pictures).
  void DrawTrendsDirect(QPainter& target, bool axesOnly);

  // 0 -> 1 -> 2 -> 0.
  void NextDisplayMode();
  std::int16_t DisplayMode() const { return displayMode_; }

  void RotateView(double azimuthStep_deg, double elevationStep_deg);
  void ResetView();
  const CViewAngles& ViewAngles() const { return angles_; }

  const PlotArea& Area() const { return plotArea_; }
  const CGraphSurface& Surface(std::size_t index) const { return surfaces_.at(index); }
  // The axes the upper or lower pane was last drawn with.
  const PaneAxes& Axes(std::size_t pane) const { return axes_.at(pane); }

 private:
  void DrawPanes(QPainter& upper, const CPaneMapping& upperMapping, QPainter& lower,
                 const CPaneMapping& lowerMapping, bool axesOnly);
  QRect UpperHalf() const;
  QRect LowerHalf() const;

  std::int32_t created_ = 0;
  QRect window_;
  PlotArea plotArea_;
  std::array<CGraphSurface, kSurfaceCount> surfaces_;
  std::int16_t displayMode_ = kBothTrends;
  const CTrendSession* session_ = nullptr;
  TrendWindow timeWindow_;
  CViewAngles angles_;
  std::array<PaneAxes, 2> axes_;
};
