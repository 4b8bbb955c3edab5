#include "ui/trend_graph_area.h"

#include <QPainter>

CTrendGraphArea::CTrendGraphArea(CPeloranDoc& doc, QWidget* parent)
    : QWidget(parent), session_(doc) {
  setMinimumSize(320, 200);
}

void CTrendGraphArea::CreateGraph() {
  const std::int16_t mode = graph_ ? graph_->DisplayMode() : CTrendGraph::kBothTrends;
  auto graph = std::make_unique<CTrendGraph>();
  if (!graph->CreateGraphWindow(session_, QRect(QPoint(0, 0), size()))) {
    return;
  }
  while (graph->DisplayMode() != mode) {
    graph->NextDisplayMode();
  }
  graph_ = std::move(graph);
}

void CTrendGraphArea::Redraw() {
  if (!graph_) {
    CreateGraph();
  }
  if (graph_) {
    graph_->DrawTrends(false);
  }
  update();
}

void CTrendGraphArea::NextDisplayMode() {
  if (graph_) {
    graph_->NextDisplayMode();
  }
}

void CTrendGraphArea::RotateView(double azimuthStep_deg, double elevationStep_deg) {
  if (graph_) {
    graph_->RotateView(azimuthStep_deg, elevationStep_deg);
  }
}

void CTrendGraphArea::ResetView() {
  if (graph_) {
    graph_->ResetView();
  }
}

void CTrendGraphArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (graph_) {
    graph_->PaintGraph(painter);
  } else {
    painter.fillRect(rect(), Qt::white);
  }
}

void CTrendGraphArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (graph_ && graph_->WindowRect().size() != size()) {
    CreateGraph();
    if (graph_) {
      graph_->DrawTrends(false);
    }
  }
}
