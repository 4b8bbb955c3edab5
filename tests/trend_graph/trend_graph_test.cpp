#include "ui/trend_graph/trend_graph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "trend_graph/trend_test_support.h"
#include "ui/trend_graph/curve_painter.h"

namespace {

using trend_test::ColumnHasColour;
using trend_test::VectorTrendSession;

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);
const QColor kPurple(200, 0, 200);

class TrendGraphTest : public trend_test::DrawingTest {
 protected:
  void Draw(bool axesOnly = false) {
    if (!graph.IsCreated()) {
      ASSERT_TRUE(graph.CreateGraphWindow(session, QRect(0, 0, 1000, 800)));
    }
    graph.DrawTrends(axesOnly);
  }

  const QImage& Pane(std::size_t pane) const { return graph.Surface(pane).Image(); }

  // The pixel where `value` at `time_s` is drawn in `pane`.
  QPoint PixelOf(std::size_t pane, double time_s, double value) const {
    const QPointF units = CCurvePainter::PanePoint(graph.Area(), graph.Axes(pane), time_s, value);
    return graph.Surface(pane).Mapping().Point(units.x(), units.y()).toPoint();
  }

  // Whether `colour` lies in the column of `time_s` within a pixel of the row of `value`.
  bool ColourAt(std::size_t pane, double time_s, double value, QColor colour) const {
    const QPoint pixel = PixelOf(pane, time_s, value);
    return ColumnHasColour(Pane(pane), pixel.x(), pixel.y() - 1, pixel.y() + 1, colour);
  }

  // Whether `colour` lies anywhere inside the plot area of `pane`, its border lines left out.
  bool PlotAreaHasColour(std::size_t pane, QColor colour) const {
    const PlotArea& area = graph.Area();
    const QRect rect =
        graph.Surface(pane).Mapping().Rect(area.left, area.right, area.bottom, area.top).toRect();
    for (int x = rect.left() + 2; x < rect.right() - 1; ++x) {
      if (ColumnHasColour(Pane(pane), x, rect.top() + 2, rect.bottom() - 2, colour)) {
        return true;
      }
    }
    return false;
  }

  VectorTrendSession session;
  CTrendGraph graph;
};

TEST_F(TrendGraphTest, WithoutSamplesThePanesShowEmptyAxesOverTheFirstFifteenMinutes) {
  Draw();
  for (std::size_t pane : {CTrendGraph::kUpperPane, CTrendGraph::kLowerPane}) {
    const PaneAxes& axes = graph.Axes(pane);
    EXPECT_EQ(axes.time.start_s, 0);
    EXPECT_EQ(axes.time.end_s, 900);
    EXPECT_EQ(axes.time.step_s, 300);
    EXPECT_EQ(axes.value.smallest, 0);
    EXPECT_EQ(axes.value.largest, 100);
    EXPECT_EQ(axes.value.TickCount(), 11);
    for (QColor colour : {kRed, kBlue, kPurple, kBlack}) {
      EXPECT_FALSE(PlotAreaHasColour(pane, colour)) << colour.name().toStdString();
    }
  }
  // The grid: a dotted grey line on the 50 tick, across the plot area.
  const QPoint middle = PixelOf(CTrendGraph::kUpperPane, 450, 50);
  EXPECT_TRUE(
      ColumnHasColour(Pane(0), middle.x(), middle.y() - 1, middle.y() + 1, QColor(156, 156, 156)) ||
      ColumnHasColour(Pane(0), middle.x() + 1, middle.y() - 1, middle.y() + 1,
                      QColor(156, 156, 156)));
  // The black arrows along both axes.
  const QPoint origin = PixelOf(CTrendGraph::kUpperPane, 0, 0);
  EXPECT_EQ(Pane(0).pixelColor(origin.x() + 300, origin.y()), kBlack);
  EXPECT_EQ(Pane(0).pixelColor(origin.x(), origin.y() - 200), kBlack);
}

TEST_F(TrendGraphTest, ADropoutLeavesNoDipTheCurveJoinsTheValidSamples) {
  // BIS not yet valid (-1) for the first half minute, then 40 up to 4:00, no value (0, then
  // -1) until 5:40, 60 from 5:50 on; NIBP 80 throughout.
  for (std::int32_t t = 0; t <= 600; t += 10) {
    SampleRecord& sample = session.Add(t);
    sample[SampleRecord::kBis] = t < 40     ? -1.0f
                                 : t <= 240 ? 40.0f
                                 : t <= 300 ? 0.0f
                                 : t < 350  ? -1.0f
                                            : 60.0f;
    sample[SampleRecord::kNibpMean] = 80;
  }
  Draw();
  const std::size_t upper = CTrendGraph::kUpperPane;
  EXPECT_EQ(graph.Axes(upper).value.largest, 80);
  EXPECT_EQ(graph.Axes(upper).time.step_s, 60);
  EXPECT_TRUE(ColourAt(upper, 100, 40, kRed));
  EXPECT_TRUE(ColourAt(upper, 500, 60, kRed));
  EXPECT_TRUE(ColourAt(upper, 300, 80, kBlack));
  // Across the dropout a straight line from (4:00, 40) to (5:50, 60): 50 at its middle.
  EXPECT_TRUE(ColourAt(upper, 295, 50, kRed));
  // Nothing red below the join in the columns of the dropout: no dip towards 0 or -1.
  const QPoint floor = PixelOf(upper, 0, 0);
  for (double t = 250; t <= 340; t += 10) {
    const QPoint join = PixelOf(upper, t, 40 + 20 * (t - 240) / 110);
    EXPECT_FALSE(ColumnHasColour(Pane(upper), join.x(), join.y() + 3, floor.y() + 5, kRed)) << t;
  }
  // Before the first valid value there is no curve at all, and no stroke up from below.
  for (double t = 0; t < 40; t += 10) {
    const QPoint column = PixelOf(upper, t, 0);
    EXPECT_FALSE(ColumnHasColour(Pane(upper), column.x(), 0, floor.y() + 5, kRed)) << t;
  }
  EXPECT_TRUE(ColourAt(upper, 40, 40, kRed));
  // The analgesia index never had a value: no blue curve.
  EXPECT_FALSE(PlotAreaHasColour(upper, kBlue));
}

TEST_F(TrendGraphTest, TheLowerPaneStartsAtTheFirstSampleWhileConcentrationsAreZero) {
  // Nothing infused for the first minute; the effect site lags until 3:20.
  for (std::int32_t t = 0; t <= 600; t += 10) {
    SampleRecord& sample = session.Add(t);
    sample[SampleRecord::kPlasma] = t < 60 ? 0.0f : std::min(4.0f, (t - 50) * 0.02f);
    sample[SampleRecord::kEffectSite] = t < 200 ? 0.0f : std::min(3.0f, (t - 190) * 0.01f);
  }
  Draw();
  const std::size_t lower = CTrendGraph::kLowerPane;
  EXPECT_EQ(graph.Axes(lower).time.start_s, 0);
  EXPECT_NEAR(graph.Axes(lower).value.largest, 4, 1e-9);
  EXPECT_NEAR(graph.Axes(lower).value.step, 0.5, 1e-12);
  // Both curves begin at 0:00 on the floor of the pane; the effect site stays there until
  // its concentration rises, while the plasma curve has risen.
  EXPECT_TRUE(ColourAt(lower, 0, 0, kPurple));
  EXPECT_TRUE(ColourAt(lower, 150, 0, kPurple));
  EXPECT_TRUE(ColourAt(lower, 150, 2, kBlue));
  EXPECT_TRUE(ColourAt(lower, 500, 3, kPurple));
  EXPECT_TRUE(ColourAt(lower, 500, 4, kBlue));
  EXPECT_FALSE(ColourAt(lower, 150, 2, kPurple));
}

TEST_F(TrendGraphTest, AxesOnlyDrawsTheRangeOfTheDataWithoutCurves) {
  for (std::int32_t t = 0; t <= 300; t += 10) {
    session.Add(t)[SampleRecord::kBis] = static_cast<float>(38 + (t / 10) % 25);  // 38..62
  }
  Draw(true);
  EXPECT_EQ(graph.Axes(CTrendGraph::kUpperPane).value.largest, 70);
  EXPECT_FALSE(PlotAreaHasColour(CTrendGraph::kUpperPane, kRed));
  Draw(false);
  EXPECT_TRUE(PlotAreaHasColour(CTrendGraph::kUpperPane, kRed));
}

TEST_F(TrendGraphTest, PaintingPutsThePanesInTheHalvesAndDirectDrawingMatchesIt) {
  for (std::int32_t t = 0; t <= 900; t += 10) {
    SampleRecord& sample = session.Add(t);
    sample[SampleRecord::kBis] = 45;
    sample[SampleRecord::kPlasma] = 3;
  }
  Draw();
  QImage painted(1000, 800, QImage::Format_RGB32);
  painted.fill(Qt::white);
  QPainter painter(&painted);
  graph.PaintGraph(painter);
  painter.end();
  EXPECT_EQ(painted.copy(0, 0, 1000, 400), Pane(CTrendGraph::kUpperPane));
  EXPECT_EQ(painted.copy(0, 400, 1000, 400), Pane(CTrendGraph::kLowerPane));

  // Drawn straight onto a device (as for a vector picture) the panes come out the same.
  QImage direct(1000, 800, QImage::Format_RGB32);
  QPainter directPainter(&direct);
  graph.DrawTrendsDirect(directPainter, false);
  directPainter.end();
  EXPECT_EQ(direct, painted);
}

TEST_F(TrendGraphTest, SpareDisplayModesShowWhitePanes) {
  session.Add(100)[SampleRecord::kBis] = 50;
  Draw();
  EXPECT_EQ(graph.DisplayMode(), 0);
  for (std::int16_t expected : {1, 2, 0, 1}) {
    graph.NextDisplayMode();
    EXPECT_EQ(graph.DisplayMode(), expected);
  }
  graph.DrawTrends(false);
  QImage painted(1000, 800, QImage::Format_RGB32);
  painted.fill(Qt::black);
  QPainter painter(&painted);
  graph.PaintGraph(painter);
  painter.end();
  QImage white(1000, 800, QImage::Format_RGB32);
  white.fill(Qt::white);
  EXPECT_EQ(painted, white);
  EXPECT_EQ(graph.Surface(CTrendGraph::kSparePane3).Image().size(), QSize(1000, 800));
  EXPECT_EQ(graph.Surface(CTrendGraph::kUpperPane).Image().size(), QSize(1000, 400));
}

TEST_F(TrendGraphTest, TheWindowIsCreatedOnceAndNothingIsDrawnBefore) {
  graph.DrawTrends(false);  // before the window exists: nothing, no crash
  EXPECT_FALSE(graph.IsCreated());
  EXPECT_FALSE(graph.CreateGraphWindow(session, QRect(0, 0, 400, 1)));
  EXPECT_TRUE(graph.CreateGraphWindow(session, QRect(10, 20, 400, 301)));
  EXPECT_FALSE(graph.CreateGraphWindow(session, QRect(0, 0, 800, 600)));
  EXPECT_EQ(graph.WindowRect(), QRect(10, 20, 400, 301));
  EXPECT_EQ(graph.Surface(CTrendGraph::kLowerPane).Image().size(), QSize(400, 150));
}

// How far apart two angles lie on the circle, in radians.
double AngleBetween(double a, double b) {
  const double apart = std::fmod(std::fabs(a - b), 2 * std::numbers::pi);
  return std::min(apart, 2 * std::numbers::pi - apart);
}

TEST(TrendGraphViewAngles, AnglesTurnInSixDegreeStepsAndWrapIntoOneTurn) {
  CTrendGraph graph;
  constexpr double kDegree = std::numbers::pi / 180;
  graph.ResetView();
  EXPECT_NEAR(graph.ViewAngles().Azimuth(), 324 * kDegree, 1e-12);
  EXPECT_NEAR(graph.ViewAngles().Elevation(), 354 * kDegree, 1e-12);
  graph.RotateView(0, 6);  // "v" from the reset view: back to 0
  EXPECT_NEAR(graph.ViewAngles().Elevation(), 0, 1e-12);
  graph.RotateView(0, -6);  // "^": below 0 wraps to 354 degrees
  EXPECT_NEAR(graph.ViewAngles().Elevation(), 354 * kDegree, 1e-12);
  for (int i = 0; i < 6; ++i) {
    graph.RotateView(6, 0);
  }
  EXPECT_NEAR(AngleBetween(graph.ViewAngles().Azimuth(), 0), 0, 1e-9);
  graph.RotateView(-6 * 121, 0);  // two turns and one step back
  EXPECT_NEAR(graph.ViewAngles().Azimuth(), 354 * kDegree, 1e-9);
  EXPECT_GE(graph.ViewAngles().Azimuth(), 0);
  EXPECT_LT(graph.ViewAngles().Azimuth(), 2 * std::numbers::pi);
}

}  // namespace
