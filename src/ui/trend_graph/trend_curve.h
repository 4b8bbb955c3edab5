// TrendCurve: one curve of a trend pane — which value of the session's samples it plots, the
// colour of its pen and label, and the label shown along the value axis.
#pragma once

#include <QColor>
#include <cstdint>
#include <string>

#include "session/sample_history.h"

struct TrendCurve {
  // Selectors: which value of a sample a curve plots.
  static constexpr std::int32_t kNibpMean = 1;
  static constexpr std::int32_t kBis = 2;
  static constexpr std::int32_t kSef = 4;
  static constexpr std::int32_t kMef = 8;
  static constexpr std::int32_t kPlasmaConcentration = 16;
  static constexpr std::int32_t kEffectConcentration = 32;
  static constexpr std::int32_t kBisTarget = 256;
  static constexpr std::int32_t kEmg = 1024;
  static constexpr std::int32_t kAnalgesiaIndex = 2048;

  // A label holds at most this many characters (a 44-byte text with its terminator).
  static constexpr std::size_t kLabelLimit = 43;

  std::int32_t selector = 0;
  QColor colour;
  std::string label;

  // The plotted value of `sample`. A concentration of 0 is a real value (nothing infused yet),
  // not a missing one, so it reads as 0.001 and its curve starts at the first sample; the
  // monitor values keep 0 and -1, which mean that no value was available. An unknown
  // selector reads 0.
  double ValueOf(const SampleRecord& sample) const;
};
