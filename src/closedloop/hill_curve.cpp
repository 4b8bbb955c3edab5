#include "closedloop/hill_curve.h"

#include <cmath>

using namespace hill_column;

double HillEffectAt(const float* p, double c) {
  const double e0 = p[kE0];
  if (c <= 0) {
    return e0;
  }
  const double gamma = p[kGamma];
  const double cPowGamma = std::pow(c, gamma);
  return e0 - p[kEmax] * cPowGamma / (std::pow(static_cast<double>(p[kC0]), gamma) + cPowGamma);
}

float HillEffect(const HillParameters& p, float c) {
  return static_cast<float>(HillEffectAt(p.value.data(), c));
}

float HillConcentration(const HillParameters& p, float e) {
  const double e0 = p[kE0];
  const double emax = p[kEmax];
  const double gamma = p[kGamma];
  if (e <= e0 - emax) {
    return kUnreachableConcentration;
  }
  if (e > e0) {
    return 0.0f;
  }
  const double c0PowGamma = std::pow(static_cast<double>(p[kC0]), gamma);
  return static_cast<float>(std::pow(c0PowGamma * (e0 - e) / (e - e0 + emax), 1.0 / gamma));
}

std::optional<float> HillPenalty(const float* p) {
  const double c0 = p[kC0];
  const double gamma = p[kGamma];
  const double emax = p[kEmax];
  const double ke0 = p[kKe0];
  const double e0 = p[kE0];
  double penalty = -1;
  if (c0 >= 1000) {
    penalty = c0 * 1000;
  } else if (c0 <= 0.1) {
    penalty = (0.2 - c0) * 1e7;
  } else if (gamma >= 25) {
    penalty = gamma * 40000;
  } else if (gamma <= 0.001) {
    penalty = (0.002 - gamma) * 999999936.0;
  } else if (ke0 >= 1000) {
    penalty = ke0 * 1000;
  } else if (ke0 <= 0.0003) {
    penalty = (0.0006 - ke0) * 3333333248.0;
  } else if (e0 >= 1000) {
    penalty = e0 * 1000;
  } else if (e0 <= 1) {
    penalty = (2 - e0) * 1e6;
  } else if (e0 <= emax) {
    penalty = emax / e0 * 1e6;
  } else if (emax <= 0) {
    penalty = (1 - emax / e0) * 1e6;
  }
  if (penalty < 0) {
    return std::nullopt;
  }
  return static_cast<float>(penalty);
}

bool HillFitAcceptable(const float* p) {
  for (int i = kC0; i <= kE0; ++i) {
    if (!std::isfinite(p[i])) {
      return false;
    }
  }
  return p[kC0] > 0.2 && p[kC0] < 500 && p[kGamma] > 0.002 && p[kGamma] < 20 && p[kE0] > 2 &&
         p[kE0] < 800 && p[kEmax] > 0 && p[kEmax] < p[kE0] && p[kKe0] > 0.0006;
}
