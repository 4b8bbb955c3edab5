// Samples for the Hill-fit tests: a sample source over a plain list, and an induction generated
// from a known curve (concentration rise of 0.5 per 50 s after a drug-free baseline, the effect
// following the effect-site concentration that ke0 gives).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "closedloop/hill_curve.h"
#include "closedloop/hill_sample_source.h"
#include "pk/hill_parameters.h"

namespace hill_testing {

struct Sample {
  std::int32_t time = 0;
  std::array<float, kSampleValueCount> values{};
};

class VectorSampleSource : public HillSampleSource {
 public:
  std::size_t Count() const override { return samples.size(); }
  void VisitOldestFirst(const SampleVisitor& visitor) override {
    ++walks;
    for (Sample& sample : samples) {
      if (!visitor(sample.time, SampleValues(sample.values))) {
        return;
      }
    }
  }

  Sample& Add(std::int32_t time, float plasma) {
    Sample& sample = samples.emplace_back();
    sample.time = time;
    sample.values[0] = plasma;
    return sample;
  }

  std::vector<Sample> samples;
  int walks = 0;
};

inline HillParameters Curve(float c0, float gamma, float emax, float ke0, float e0) {
  HillParameters p;
  p[HillParameters::kC0] = c0;
  p[HillParameters::kGamma] = gamma;
  p[HillParameters::kEmax] = emax;
  p[HillParameters::kKe0] = ke0;
  p[HillParameters::kE0] = e0;
  return p;
}

// A measured variable of the generated induction: its position in a sample, its curve and how
// often it is measured.
struct GeneratedVariable {
  int row;
  HillParameters curve;
  int everySeconds = 1;
};

struct InductionPlan {
  int baselineSeconds = 180;
  int totalSeconds = 1200;
  float riseStep = 0.5f;
  int riseEverySeconds = 50;
  float highestPlasma = 4.0f;
  float ke0 = 0.0045f;
  // Peak-to-peak height of a deterministic ripple added to every measurement.
  float ripple = 0.0f;
};

// One sample per second; the plasma concentration steps up every riseEverySeconds after the
// baseline and stops rising at highestPlasma.
inline VectorSampleSource GenerateInduction(const InductionPlan& plan,
                                            const std::vector<GeneratedVariable>& variables) {
  VectorSampleSource source;
  double ce = 0;
  float plasma = 0;
  std::int32_t previous = 0;
  for (int t = 1; t <= plan.totalSeconds; ++t) {
    if (t >= plan.baselineSeconds && (t - plan.baselineSeconds) % plan.riseEverySeconds == 0 &&
        plasma < plan.highestPlasma) {
      plasma += plan.riseStep;
    }
    const double x = std::exp(-static_cast<double>(plan.ke0) * (t - previous));
    ce = (1 - x) * plasma + x * ce;
    previous = t;
    Sample& sample = source.Add(t, plasma);
    const float ripple = plan.ripple * static_cast<float>(((t * 7919) % 11) - 5) / 10.0f;
    for (const GeneratedVariable& variable : variables) {
      if (t % variable.everySeconds == 0) {
        sample.values[static_cast<std::size_t>(variable.row)] =
            HillEffect(variable.curve, static_cast<float>(ce)) + ripple;
      }
    }
  }
  return source;
}

}  // namespace hill_testing
