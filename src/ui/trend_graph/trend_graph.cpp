#include "ui/trend_graph/trend_graph.h"

#include "ui/trend_graph/trend_pane.h"
#include "ui/trend_graph/trend_pane_curves.h"

bool CTrendGraph::CreateGraphWindow(const CTrendSession& session, QRect frame) {
  if (created_ != 0 || frame.width() < 1 || frame.height() < 2) {
    return false;
  }
  const QSize paneSize(frame.width(), frame.height() / 2);
  std::array<CGraphSurface, kSurfaceCount> surfaces;
  if (!surfaces[kUpperPane].Create(paneSize) || !surfaces[kLowerPane].Create(paneSize) ||
      !surfaces[kSparePane2].Create(frame.size()) || !surfaces[kSparePane3].Create(frame.size())) {
    return false;
  }
  surfaces_ = std::move(surfaces);
  window_ = frame;
  session_ = &session;
  created_ = 1;
  return true;
}

QRect CTrendGraph::UpperHalf() const {
  return QRect(0, 0, window_.width(), window_.height() / 2);
}

QRect CTrendGraph::LowerHalf() const {
  return QRect(0, window_.height() / 2, window_.width(), window_.height() / 2);
}

void CTrendGraph::DrawPanes(QPainter& upper, const CPaneMapping& upperMapping, QPainter& lower,
                            const CPaneMapping& lowerMapping, bool axesOnly) {
  CTrendPane pane(*session_, plotArea_, timeWindow_);
  const std::vector<TrendCurve> upperCurves = trend_graph::UpperPaneCurves();
  const std::vector<TrendCurve> lowerCurves =
      trend_graph::LowerPaneCurves(session_->ConcentrationUnit());
  axes_[kUpperPane] = pane.DrawPane(upper, upperMapping, upperCurves, axesOnly);
  axes_[kLowerPane] = pane.DrawPane(lower, lowerMapping, lowerCurves, axesOnly);
}

void CTrendGraph::DrawTrends(bool axesOnly) {
  if (created_ == 0 || session_ == nullptr) {
    return;
  }
  if (displayMode_ != kBothTrends) {
    surfaces_[kSparePane2].Clear();
    surfaces_[kSparePane3].Clear();
    return;
  }
  CGraphSurface& upperSurface = surfaces_[kUpperPane];
  CGraphSurface& lowerSurface = surfaces_[kLowerPane];
  upperSurface.Clear();
  lowerSurface.Clear();
  QPainter upper(&upperSurface.Image());
  QPainter lower(&lowerSurface.Image());
  upper.setRenderHint(QPainter::TextAntialiasing, true);
  lower.setRenderHint(QPainter::TextAntialiasing, true);
  DrawPanes(upper, upperSurface.Mapping(), lower, lowerSurface.Mapping(), axesOnly);
}

void CTrendGraph::PaintGraph(QPainter& target) const {
  if (created_ == 0) {
    return;
  }
  switch (displayMode_) {
    case kBothTrends:
      target.drawImage(UpperHalf(), surfaces_[kUpperPane].Image());
      target.drawImage(LowerHalf(), surfaces_[kLowerPane].Image());
      break;
    case kSpare3:
      target.drawImage(QRect(QPoint(0, 0), window_.size()), surfaces_[kSparePane3].Image());
      break;
    default:
      target.drawImage(QRect(QPoint(0, 0), window_.size()), surfaces_[kSparePane2].Image());
      break;
  }
}

void CTrendGraph::DrawTrendsDirect(QPainter& target, bool axesOnly) {
  if (created_ == 0 || session_ == nullptr) {
    return;
  }
  target.fillRect(QRect(QPoint(0, 0), window_.size()), Qt::white);
  if (displayMode_ != kBothTrends) {
    return;
  }
  const CPaneMapping upperMapping{QRectF(UpperHalf())};
  const CPaneMapping lowerMapping{QRectF(LowerHalf())};
  DrawPanes(target, upperMapping, target, lowerMapping, axesOnly);
}

void CTrendGraph::NextDisplayMode() {
  displayMode_ = static_cast<std::int16_t>((displayMode_ + 1) % 3);
}

void CTrendGraph::RotateView(double azimuthStep_deg, double elevationStep_deg) {
  angles_.Rotate(azimuthStep_deg, elevationStep_deg);
}

void CTrendGraph::ResetView() {
  angles_.Reset();
}
