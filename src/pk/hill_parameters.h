// One concentration-effect (Hill) curve and the document's tables of them.
//
// E(C) = E0 - Emax * C^gamma / (c0^gamma + C^gamma). Values are single precision and indexed
// from 1, in the order the reports and the settings use: 1 c0, 2 gamma, 3 Emax, 4 ke0 (1/s),
// 5 E0.
#pragma once

#include <array>
#include <cstdint>

struct HillParameters {
  static constexpr int kC0 = 1;
  static constexpr int kGamma = 2;
  static constexpr int kEmax = 3;
  static constexpr int kKe0 = 4;
  static constexpr int kE0 = 5;

  std::array<float, 6> value{};  // index 0 unused

  float& operator[](int index) { return value[static_cast<std::size_t>(index)]; }
  float operator[](int index) const { return value[static_cast<std::size_t>(index)]; }
};

// Rows are indexed by the closed-loop variable (closed_loop_variables.h); rows 1..11 are used.
inline constexpr int kHillTableRows = 12;
using HillTable = std::array<HillParameters, kHillTableRows>;

// The closed-loop parameter tables a session holds: the priors from the settings and their
// variances, the curves fitted at the end of induction, and the curves the controller uses.
// The active table is guarded by the session's Hill-parameter lock while estimators run.
struct ClosedLoopTables {
  HillTable startingValues{};
  HillTable variances{};
  HillTable estimated{};
  HillTable active{};
  std::array<float, kHillTableRows> sampleVariance{};
  // Variables with a usable Hill curve: bits of closed_loop_variables.h.
  std::int32_t variableMask = 0;
  // 1 when the Hill curves are estimated continuously by the Bayesian estimator.
  std::int32_t bayesSwitch = 0;
};
