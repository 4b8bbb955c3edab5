#include "ui/trend_graph/trend_pane_curves.h"

#include <string>

namespace trend_graph {

namespace {

TrendCurve Curve(std::int32_t selector, QColor colour, std::string label) {
  if (label.size() > TrendCurve::kLabelLimit) {
    label.resize(TrendCurve::kLabelLimit);
  }
  return TrendCurve{selector, colour, std::move(label)};
}

}  // namespace

std::vector<TrendCurve> UpperPaneCurves() {
  return {Curve(TrendCurve::kNibpMean, QColor(0, 0, 0), "NIBP (mmHg)"),
          Curve(TrendCurve::kBis, QColor(255, 0, 0), "BIS (%%)"),
          Curve(TrendCurve::kAnalgesiaIndex, QColor(0, 0, 255), "ANALG. IND. (%%)")};
}

std::vector<TrendCurve> LowerPaneCurves(std::string_view unit) {
  const std::string text(unit);
  return {
      Curve(TrendCurve::kPlasmaConcentration, QColor(0, 0, 255), "CPlasma (" + text + "/ml)  "),
      Curve(TrendCurve::kEffectConcentration, QColor(200, 0, 200), "CEffect (" + text + "/ml) ")};
}

}  // namespace trend_graph
