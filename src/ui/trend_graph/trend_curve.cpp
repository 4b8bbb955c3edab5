#include "ui/trend_graph/trend_curve.h"

namespace {

constexpr double kZeroConcentration = 0.001;

double Concentration(float value) {
  return value == 0 ? kZeroConcentration : value;
}

}  // namespace

double TrendCurve::ValueOf(const SampleRecord& sample) const {
  switch (selector) {
    case kNibpMean:
      return sample[SampleRecord::kNibpMean];
    case kBis:
      return sample[SampleRecord::kBis];
    case kSef:
      return sample[SampleRecord::kSef];
    case kMef:
      return sample[SampleRecord::kMef];
    case kPlasmaConcentration:
      return Concentration(sample[SampleRecord::kPlasma]);
    case kEffectConcentration:
      return Concentration(sample[SampleRecord::kEffectSite]);
    case kBisTarget:
      return sample[SampleRecord::kBisTarget];
    case kEmg:
      return sample[SampleRecord::kEmg];
    case kAnalgesiaIndex:
      return sample[SampleRecord::kAnalgesiaIndex];
    default:
      return 0;
  }
}
