// Parameter sets with one, two and three compartments for the model and steering tests, set
// into a model directly (per minute, as a parameter set writes them), and an independent
// numerical integration of the compartment equations to check the model against.
#pragma once

#include <array>
#include <ostream>
#include <string_view>

#include "pk/pk_model.h"

namespace pk_test {

struct KineticsCase {
  std::string_view name;
  double Vc;                            // litres
  double k10, k12, k13, k21, k31, ke0;  // 1/min
};

inline std::ostream& operator<<(std::ostream& out, const KineticsCase& c) {
  return out << c.name;
}

inline constexpr KineticsCase kOneCompartment{"OneCompartment", 12.0, 0.2, 0, 0, 0, 0, 0.5};
inline constexpr KineticsCase kTwoCompartments{
    "TwoCompartments", 24.5, 0.0889, 0.0621, 0, 0.0108, 0, 0.25};
inline constexpr KineticsCase kThreeCompartments{
    "ThreeCompartments", 15.96, 0.119, 0.112, 0.0419, 0.055, 0.0033, 0.26};

inline constexpr double kSyringe = 10;  // amount/ml
inline constexpr double kMaxRate = 50;  // amount/s, high enough never to limit the tests

// Writes the case into the model as SetPatient would leave it: per-minute constants, an
// effect site, a 10 s interval.
inline void Configure(CPkModel& model, const KineticsCase& c) {
  model.Vc = c.Vc;
  model.k10_per_min = c.k10;
  model.k12_per_min = c.k12;
  model.k13_per_min = c.k13;
  model.k21_per_min = c.k21;
  model.k31_per_min = c.k31;
  model.ke0_per_min = c.ke0;
  model.hasEffectSite = 1;
  model.timeToPeak_min = 0;
  model.interval = 10;
  model.infusateConcentration = kSyringe;
  model.maxRate_per_s = kMaxRate;
  model.maxConcentration = 100;
}

// Amounts in the three compartments and the effect-site concentration, integrated with the
// classical fourth-order Runge-Kutta method. Constants per second.
class CompartmentIntegrator {
 public:
  explicit CompartmentIntegrator(const KineticsCase& c)
      : Vc_(c.Vc),
        k10_(c.k10 / 60),
        k12_(c.k12 / 60),
        k13_(c.k13 / 60),
        k21_(c.k21 / 60),
        k31_(c.k31 / 60),
        ke0_(c.ke0 / 60) {}

  void SetKe0PerSecond(double ke0) { ke0_ = ke0; }
  void AddBolus(double amount) { y_[0] += amount; }

  // Runs `seconds` at `rate` (amount/s) in steps of `step` seconds.
  void Run(double rate, double seconds, double step) {
    const long steps = static_cast<long>(seconds / step + 0.5);
    for (long n = 0; n < steps; ++n) {
      Step(rate, step);
    }
  }

  void Step(double rate, double h) {
    const State a = Derivative(y_, rate);
    const State b = Derivative(Add(y_, a, h / 2), rate);
    const State c = Derivative(Add(y_, b, h / 2), rate);
    const State d = Derivative(Add(y_, c, h), rate);
    for (std::size_t i = 0; i < y_.size(); ++i) {
      y_[i] += h / 6 * (a[i] + 2 * b[i] + 2 * c[i] + d[i]);
    }
  }

  double Plasma() const { return y_[0] / Vc_; }
  double Effect() const { return y_[3]; }

 private:
  using State = std::array<double, 4>;  // A1, A2, A3 (amounts), Ce

  State Derivative(const State& y, double rate) const {
    return {rate - (k10_ + k12_ + k13_) * y[0] + k21_ * y[1] + k31_ * y[2],
            k12_ * y[0] - k21_ * y[1], k13_ * y[0] - k31_ * y[2], ke0_ * (y[0] / Vc_ - y[3])};
  }

  static State Add(const State& y, const State& dy, double h) {
    return {y[0] + h * dy[0], y[1] + h * dy[1], y[2] + h * dy[2], y[3] + h * dy[3]};
  }

  double Vc_, k10_, k12_, k13_, k21_, k31_, ke0_;
  State y_{};
};

}  // namespace pk_test
