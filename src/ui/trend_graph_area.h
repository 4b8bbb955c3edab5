// CTrendGraphArea: the rectangle of the session view in which the trend graphs are drawn. It
// owns the graph and gives it the document; when the view is resized the graph is made anew
// for the new size (keeping its display mode), so the panes always fill the area.
//
// Threads: the user-interface thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "ui/document_trend_session.h"
#include "ui/trend_graph/trend_graph.h"

class CTrendGraphArea final : public QWidget {
  Q_OBJECT

 public:
  CTrendGraphArea(CPeloranDoc& doc, QWidget* parent = nullptr);

  // Redraws the graph's surfaces from the samples and repaints.
  void Redraw();
  void NextDisplayMode();
  void RotateView(double azimuthStep_deg, double elevationStep_deg);
  void ResetView();
  const CTrendGraph* Graph() const { return graph_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateGraph();

  CDocumentTrendSession session_;
  std::unique_ptr<CTrendGraph> graph_;
};
