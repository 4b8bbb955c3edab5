// The curves of the two trend panes: haemodynamics and EEG above, the modelled concentrations
// below.
#pragma once

#include <string_view>
#include <vector>

#include "ui/trend_graph/trend_curve.h"

namespace trend_graph {

// Mean NIBP (black), BIS (red) and the analgesia index (blue). The labels stand as they are,
// doubled percent signs included.
std::vector<TrendCurve> UpperPaneCurves();

// Plasma (blue) and effect-site (purple) concentration, the labels formatted with the drug's
// concentration unit (`unit`, for example "ug").
std::vector<TrendCurve> LowerPaneCurves(std::string_view unit);

}  // namespace trend_graph
