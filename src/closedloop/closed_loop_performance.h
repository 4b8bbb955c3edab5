// How well a closed loop held its measured effect at the target: the performance figures of
// Varvel, Donoho and Shafer (J Pharmacokinet Biopharm 1992;20:63-94) computed on the effect
// instead of the concentration, as closed-loop studies report them.
//
// For each sample the performance error is PE = (measured - target) / target * 100 %.
//   MDPE       median PE (bias)
//   MDAPE      median |PE| (inaccuracy)
//   wobble     median |PE - MDPE| (how much the error varies about its bias)
//   divergence slope of the least-squares line of |PE| against time, in % per hour
// and the share of samples whose measured value lies within a band (±10 BIS) of the target.
//
// Threads: a plain value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct ClosedLoopFigures {
  std::size_t samples = 0;
  double mdpePercent = 0;
  double mdapePercent = 0;
  double wobblePercent = 0;
  double divergencePercentPerHour = 0;  // 0 when all samples share one second
  double withinBandShare = 0;           // 0..1
};

class CClosedLoopPerformance {
 public:
  explicit CClosedLoopPerformance(double band = kDefaultBand) : band_(band) {}

  // A measured value at a session second against the target then in force. Samples with a
  // target that is not positive or a value that is not finite carry no error and are skipped.
  void AddSample(std::int32_t second, double measured, double target);

  // Nothing until at least one sample counted.
  std::optional<ClosedLoopFigures> Figures() const;

  static constexpr double kDefaultBand = 10.0;

 private:
  struct Sample {
    std::int32_t second;
    double errorPercent;
    bool withinBand;
  };
  double band_;
  std::vector<Sample> samples_;
};
