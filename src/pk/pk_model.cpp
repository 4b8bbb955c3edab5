// The compartment model: covariates to rate constants, exponents and unit-disposition
// coefficients, the per-second unit-infusion tables, and the state advance of one interval.
//
// A set that cannot steer an infusion (a zero volume, coinciding exponents, an effect site
// that peaks too late, a ke0 that no search finds) is refused by Initialize with a message,
// before any pump runs; the steering then gives no drug.

#include "pk/pk_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>

#include "pk/drug_catalogue.h"
#include "pk/model_messages.h"
#include "pk/population_check.h"
#include "platform/text_format.h"

namespace {

// exp(-x) for x above this is taken as exactly 0, so long intervals never underflow.
constexpr double kLargestDecayExponent = 100.0;
// Two exponents closer than this (relative) make the coefficients divide by almost zero.
constexpr double kCoincidenceTolerance = 1e-6;
// The peak search stops here, so that predictions one second past the peak stay in the table.
constexpr int kLastPeakSearchSecond = CPkModel::kEffectUdfSize - 3;
// The last plasma table entry that Initialize computes.
constexpr int kLastPlasmaUdfSecond = CPkModel::kPlasmaUdfSize - 2;
// The bisection for a ke0 that gives the wanted time to peak.
constexpr int kMaxKe0Halvings = 100;
constexpr int kMaxKe0Growths = 200;
constexpr double kPeakProbeSeconds = 0.01;

constexpr std::string_view kEffectTableTooLong =
    "Internal error: UDF definition exceeds 2700 elements (45 minutes)";

double DecayFactor(double exponentTimesTime) {
  return exponentTimesTime > kLargestDecayExponent ? 0.0 : std::exp(-exponentTimesTime);
}

template <std::size_t N>
void CopyText(char (&buffer)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

template <std::size_t N>
std::string_view TextOf(const char (&buffer)[N]) {
  return std::string_view(buffer, strnlen(buffer, N));
}

using text_format::Format;

bool IsPositive(double value) {
  return std::isfinite(value) && value > 0;
}
bool IsNonNegative(double value) {
  return std::isfinite(value) && value >= 0;
}

bool Coincide(double a, double b) {
  return std::fabs(a - b) <= kCoincidenceTolerance * std::max(std::fabs(a), std::fabs(b));
}

enum class Compartments { kOne, kTwo, kThree };

Compartments CompartmentsOf(double k21, double k31) {
  if (k31 > 0) {
    return Compartments::kThree;
  }
  return k21 > 0 ? Compartments::kTwo : Compartments::kOne;
}

int ExponentCount(Compartments compartments) {
  switch (compartments) {
    case Compartments::kThree:
      return 3;
    case Compartments::kTwo:
      return 2;
    case Compartments::kOne:
      break;
  }
  return 1;
}

// Exponents 1..3 (1/s) of the mammillary model, fastest first; unused ones are 0.
std::array<double, 4> SolveExponents(double k10, double k12, double k21, double k13, double k31) {
  double l1 = 0, l2 = 0, l3 = 0;
  if (k31 > 0) {
    const double a0 = k10 * k21 * k31;
    const double a1 = k21 * k13 + (k10 + k12 + k21) * k31 + k10 * k21;
    const double a2 = k10 + k12 + k21 + k13 + k31;
    const double p = a1 - a2 * a2 / 3;
    const double q = 2 * a2 * a2 * a2 / 27 - a1 * a2 / 3 + a0;
    double r = std::sqrt(-p * p * p / 27);
    double phi = std::clamp((-q / 2) / r, -1.0, 1.0);
    phi = std::acos(phi) / 3;
    r = 2 * std::exp(std::log(r) / 3);
    const double degree = std::numbers::pi / 180;
    l1 = -(std::cos(phi) * r - a2 / 3);
    l2 = -(std::cos(phi + 120 * degree) * r - a2 / 3);
    l3 = -(std::cos(phi + 240 * degree) * r - a2 / 3);
  } else if (k21 > 0) {
    const double a0 = k10 * k21;
    const double a1 = -(k10 + k12 + k21);
    l1 = (-a1 + std::sqrt(a1 * a1 - 4 * a0)) / 2;
    l2 = (-a1 - std::sqrt(a1 * a1 - 4 * a0)) / 2;
  } else {
    l1 = k10;
  }
  if (l2 > l1) {
    std::swap(l1, l2);
  }
  if (l3 > l1) {
    std::swap(l1, l3);
  }
  if (l3 > l2) {
    std::swap(l2, l3);
  }
  return {0, l1, l2, l3};
}

// Everything the coefficients of one model depend on (per second).
struct Disposition {
  Compartments compartments;
  std::array<double, 5> lambda;  // 1..3
  double Vc, k21, k31;
};

Disposition DispositionOf(const CPkModel& model) {
  Disposition d{CompartmentsOf(model.k21_per_s, model.k31_per_s),
                {},
                model.Vc,
                model.k21_per_s,
                model.k31_per_s};
  for (std::size_t i = 1; i <= 3; ++i) {
    d.lambda[i] = model.mLambda[i];
  }
  return d;
}

// Plasma response coefficients of a unit-rate infusion (1 amount unit per second).
std::array<double, 5> PlasmaCoefficients(const Disposition& d) {
  const double l1 = d.lambda[1], l2 = d.lambda[2], l3 = d.lambda[3];
  std::array<double, 5> p{};
  switch (d.compartments) {
    case Compartments::kThree:
      p[1] = (d.k21 - l1) * (d.k31 - l1) / (l1 - l2) / (l1 - l3) / d.Vc / l1;
      p[2] = (d.k21 - l2) * (d.k31 - l2) / (l2 - l1) / (l2 - l3) / d.Vc / l2;
      p[3] = (d.k21 - l3) * (d.k31 - l3) / (l3 - l2) / (l3 - l1) / d.Vc / l3;
      break;
    case Compartments::kTwo:
      p[1] = (d.k21 - l1) / (l2 - l1) / d.Vc / l1;
      p[2] = (d.k21 - l2) / (l1 - l2) / d.Vc / l2;
      break;
    case Compartments::kOne:
      p[1] = 1 / l1 / d.Vc;
      break;
  }
  return p;
}

// Effect-site response coefficients of a unit-rate infusion for an equilibration rate ke0.
std::array<double, 5> EffectCoefficients(const Disposition& d, const std::array<double, 5>& p,
                                         double ke0) {
  const double l1 = d.lambda[1], l2 = d.lambda[2], l3 = d.lambda[3];
  std::array<double, 5> e{};
  const int exponents = ExponentCount(d.compartments);
  for (int i = 1; i <= exponents; ++i) {
    const auto n = static_cast<std::size_t>(i);
    e[n] = p[n] * ke0 / (ke0 - d.lambda[n]);
  }
  switch (d.compartments) {
    case Compartments::kThree:
      e[4] = (ke0 - d.k21) * (ke0 - d.k31) / (l1 - ke0) / (l2 - ke0) / (l3 - ke0) / d.Vc;
      break;
    case Compartments::kTwo:
      e[4] = (d.k21 - ke0) / (l1 - ke0) / (l2 - ke0) / d.Vc;
      break;
    case Compartments::kOne:
      e[4] = 1 / (l1 - ke0) / d.Vc;
      break;
  }
  return e;
}

bool AllFinite(const std::array<double, 5>& values) {
  return std::all_of(values.begin() + 1, values.end(), [](double v) { return std::isfinite(v); });
}

// The effect-site concentration t seconds after a unit bolus, for an equilibration rate ke0.
double BolusEffect(const Disposition& d, const std::array<double, 5>& e, double ke0, double t) {
  double sum = e[4] * ke0 * std::exp(-ke0 * t);
  for (std::size_t i = 1; i <= 3; ++i) {
    sum += e[i] * d.lambda[i] * std::exp(-d.lambda[i] * t);
  }
  return sum;
}

// Where the bolus effect peak lies for ke0 = x, seen from the wanted time to peak.
enum class PeakSide { kAtTarget, kLater, kEarlier, kNotANumber };

PeakSide TestPeakTime(const Disposition& d, const std::array<double, 5>& p, double x,
                      double timeToPeak) {
  const std::array<double, 5> e = EffectCoefficients(d, p, x);
  const double before = BolusEffect(d, e, x, timeToPeak - kPeakProbeSeconds);
  const double at = BolusEffect(d, e, x, timeToPeak);
  const double after = BolusEffect(d, e, x, timeToPeak + kPeakProbeSeconds);
  if (!std::isfinite(before) || !std::isfinite(at) || !std::isfinite(after)) {
    return PeakSide::kNotANumber;
  }
  if (before < at && after < at) {
    return PeakSide::kAtTarget;
  }
  if (before < at || before == at) {
    return PeakSide::kLater;
  }
  return PeakSide::kEarlier;
}

// Bisection for the ke0 (1/s) whose bolus effect peaks at timeToPeak seconds. Returns 0 when
// no ke0 can be found within the allowed halvings.
double ComputeKe0ForPeakTime(const Disposition& d, const std::array<double, 5>& p, double setKe0,
                             double timeToPeak) {
  double hi = 1.5 * setKe0;
  PeakSide side = TestPeakTime(d, p, hi, timeToPeak);
  for (int growths = 0; side != PeakSide::kEarlier; ++growths) {
    if (side == PeakSide::kNotANumber || growths == kMaxKe0Growths) {
      return 0;
    }
    hi *= 1.5;
    side = TestPeakTime(d, p, hi, timeToPeak);
  }
  double lo = 0;
  double x = setKe0;
  side = TestPeakTime(d, p, x, timeToPeak);
  for (int halvings = 0; side != PeakSide::kAtTarget; ++halvings) {
    if (side == PeakSide::kNotANumber || halvings == kMaxKe0Halvings) {
      return 0;
    }
    if (side == PeakSide::kEarlier) {
      hi = x;
    } else {
      lo = x;
    }
    x = (lo + hi) / 2;
    side = TestPeakTime(d, p, x, timeToPeak);
  }
  return x;
}

// The model's time base is the second; the sets give their constants per minute. The given
// values stay as they are, so that every Initialize starts from the same set.
void DerivePerSecondConstants(CPkModel& m) {
  m.k10_per_s = m.k10_per_min / 60;
  m.k12_per_s = m.k12_per_min / 60;
  m.k13_per_s = m.k13_per_min / 60;
  m.k21_per_s = m.k21_per_min / 60;
  m.k31_per_s = m.k31_per_min / 60;
  m.ke0_per_s = m.ke0_per_min / 60;
  m.timeToPeak_s = m.timeToPeak_min * 60;
}

// What in the configured set keeps it from being solved; empty when nothing does.
std::string SetProblem(const CPkModel& m) {
  if (m.interval < 1 || m.interval > kLastPlasmaUdfSecond) {
    return Format("the control interval of %d s is outside 1 to %d s", m.interval,
                  kLastPlasmaUdfSecond);
  }
  if (!IsPositive(m.Vc)) {
    return "the central volume Vc is not a positive number of liters";
  }
  for (double k : {m.k10_per_s, m.k12_per_s, m.k13_per_s, m.k21_per_s, m.k31_per_s}) {
    if (!IsNonNegative(k)) {
      return "a rate constant is negative or not a number";
    }
  }
  if (m.k10_per_s <= 0) {
    return "k10 is zero, so the drug would never be eliminated";
  }
  if (m.k12_per_s > 0 && m.k21_per_s <= 0) {
    return "drug moves into the second compartment (k12) but never returns (k21 is zero)";
  }
  if (m.k13_per_s > 0 && m.k31_per_s <= 0) {
    return "drug moves into the third compartment (k13) but never returns (k31 is zero)";
  }
  if (!IsNonNegative(m.timeToPeak_s)) {
    return "the time to peak effect is not a number of zero or more minutes";
  }
  if ((m.hasEffectSite != 0 || m.timeToPeak_s > 0) && !IsPositive(m.ke0_per_s)) {
    return "the effect-site rate constant ke0 is not a positive number";
  }
  if (!IsPositive(m.infusateConcentration)) {
    return "the syringe concentration is not a positive number";
  }
  if (!IsPositive(m.maxRate_per_s)) {
    return "the maximum infusion rate is not a positive number (check the weight)";
  }
  if (!IsPositive(m.maxConcentration)) {
    return "the highest target concentration is not a positive number";
  }
  return {};
}

std::string ExponentProblem(const Disposition& d, double ke0, bool withEffectSite) {
  const int exponents = ExponentCount(d.compartments);
  for (int i = 1; i <= exponents; ++i) {
    const double li = d.lambda[static_cast<std::size_t>(i)];
    if (!IsPositive(li)) {
      return "the exponents of the model cannot be solved";
    }
    for (int j = 1; j < i; ++j) {
      if (Coincide(li, d.lambda[static_cast<std::size_t>(j)])) {
        return "two exponents of the model coincide";
      }
    }
    if (withEffectSite && Coincide(li, ke0)) {
      return "ke0 coincides with an exponent of the model";
    }
  }
  return {};
}

// Exponents and unit-infusion coefficients; a reason when they cannot be had.
std::string SolveModel(CPkModel& m) {
  const std::array<double, 4> l =
      SolveExponents(m.k10_per_s, m.k12_per_s, m.k21_per_s, m.k13_per_s, m.k31_per_s);
  std::copy(l.begin(), l.end(), m.mLambda.begin());
  m.mLambda[4] = m.ke0_per_s;
  const Disposition d = DispositionOf(m);
  std::string problem = ExponentProblem(d, m.ke0_per_s, m.hasEffectSite != 0);
  if (!problem.empty()) {
    return problem;
  }
  m.p_coef = PlasmaCoefficients(d);
  m.e_coef = EffectCoefficients(d, m.p_coef, m.ke0_per_s);
  if (!AllFinite(m.p_coef)) {
    return "the coefficients of the model are not finite numbers";
  }
  if (!AllFinite(m.e_coef)) {
    if (m.hasEffectSite != 0) {
      return "the effect-site coefficients of the model are not finite numbers";
    }
    // Without an effect site these coefficients are only reported, never used.
    m.e_coef.fill(0);
  }
  return {};
}

// Replaces ke0 by the one that gives the wanted time to peak of a bolus.
std::string FitKe0ToPeakTime(CPkModel& m) {
  const Disposition d = DispositionOf(m);
  const double ke0 = ComputeKe0ForPeakTime(d, m.p_coef, m.ke0_per_s, m.timeToPeak_s);
  if (ke0 <= 0) {
    return Format("no ke0 puts the peak effect of a bolus at %.4f minutes", m.timeToPeak_min);
  }
  std::string problem = ExponentProblem(d, ke0, true);
  if (!problem.empty()) {
    return problem;
  }
  m.ke0_per_s = ke0;
  m.mLambda[4] = ke0;
  m.e_coef = EffectCoefficients(d, m.p_coef, ke0);
  if (!AllFinite(m.e_coef)) {
    return "the effect-site coefficients of the model are not finite numbers";
  }
  return {};
}

std::array<double, 5> OneSecondDecay(const CPkModel& m) {
  std::array<double, 5> x{};
  for (std::size_t i = 1; i <= 4; ++i) {
    x[i] = std::exp(-m.mLambda[i]);
  }
  return x;
}

std::string TabulatePlasmaResponse(CPkModel& m) {
  const std::array<double, 5> x = OneSecondDecay(m);
  std::array<double, 4> a{};
  m.plasmaUdf.fill(0);
  for (int n = 1; n <= kLastPlasmaUdfSecond; ++n) {
    for (std::size_t i = 1; i <= 3; ++i) {
      a[i] = x[i] * a[i] + (1 - x[i]) * m.p_coef[i];
    }
    m.plasmaUdf[static_cast<std::size_t>(n)] = a[1] + a[2] + a[3];
  }
  if (!IsPositive(m.plasmaUdf[static_cast<std::size_t>(m.interval)])) {
    return "the plasma response of the model is not a positive number";
  }
  return {};
}

// The effect-site response to one interval of unit infusion, up to one second past its peak.
// Returns false when the peak lies beyond the table.
bool TabulateEffectResponse(CPkModel& m) {
  const std::array<double, 5> x = OneSecondDecay(m);
  std::array<double, 5> b{};
  const auto sum = [&b] { return b[1] + b[2] + b[3] + b[4]; };
  m.effectUdf.fill(0);
  for (int n = 1; n <= m.interval; ++n) {
    for (std::size_t i = 1; i <= 4; ++i) {
      b[i] = x[i] * b[i] + (1 - x[i]) * m.e_coef[i];
    }
    m.effectUdf[static_cast<std::size_t>(n)] = sum();
  }
  auto n = static_cast<std::size_t>(m.interval);
  while (m.effectUdf[n - 1] < m.effectUdf[n]) {
    if (n >= static_cast<std::size_t>(kLastPeakSearchSecond)) {
      return false;
    }
    ++n;
    for (std::size_t i = 1; i <= 4; ++i) {
      b[i] *= x[i];
    }
    m.effectUdf[n] = sum();
  }
  m.peakTime = static_cast<std::int32_t>(n) - 1;
  return true;
}

std::string EffectResponseProblem(const CPkModel& m) {
  if (m.peakTime < m.interval || !IsPositive(m.effectUdf[static_cast<std::size_t>(m.peakTime)])) {
    return "the effect-site response of the model does not rise to a positive peak";
  }
  return {};
}

std::string MissingSetProblem(const CPkModel& m) {
  if (m.drug < 0 || m.drug >= drug_catalogue::kDrugCount) {
    return Format("drug %d is not in the catalogue", m.drug);
  }
  return Format("the drug has no parameter set %d", m.pkSet);
}

// Refuses the model: nothing can be steered with it, and the user is told why.
int RefuseModel(CPkModel& m, const std::string& text) {
  m.unusableReason = text;
  m.plasmaUdf.fill(0);
  m.effectUdf.fill(0);
  m.peakTime = 0;
  pk_messages::ShowModelWarning(m, text);
  return CPkModel::kUnusable;
}

int RefuseKinetics(CPkModel& m, const std::string& problem) {
  return RefuseModel(m, "The kinetics of " + std::string(TextOf(m.drugName)) + " (" +
                            std::string(TextOf(m.setLabel)) + ") cannot be used: " + problem +
                            ". The infusion cannot be started; please choose another parameter "
                            "set.");
}

}  // namespace

CPkModel::CPkModel(platform::WarningHost* warnings) : CDataFile(warnings) {}

void CPkModel::SetDocument(PkModelHost* host) {
  document = host;
}

void CPkModel::SetKineticFileName(std::string_view path) {
  kineticFileName = path;
}

int CPkModel::SetPatient(std::string_view subjectName, std::int16_t heightCm, std::int32_t isFemale,
                         std::int16_t ageYears, float weightKg, std::int32_t hasHeartFailure,
                         std::int32_t drugIndex, std::int32_t setIndex,
                         std::int16_t intervalSeconds, float infusate) {
  CopyText(subject, subjectName);
  acceptedOutsidePopulation.clear();
  height = heightCm;
  age = ageYears;
  weight = weightKg;
  female = isFemale;
  heartFailure = hasHeartFailure;
  drug = drugIndex;
  pkSet = setIndex;
  interval = intervalSeconds;
  CopyText(drugName, drug_catalogue::LowerCaseName(drug, *this));

  timeToPeak_min = 0;
  hasPdModel = 0;
  hasEffectSite = 1;

  BSA = 0.007184 * std::pow(weight, 0.425) * std::pow(height, 0.725);
  const double ratio = static_cast<double>(weight) / height;
  LBM = female != 0 ? 1.07 * weight - 148 * ratio * ratio : 1.1 * weight - 128 * ratio * ratio;

  parameterSetMissing_ = drug_catalogue::ApplyParameterSet(*this) == 0;

  infusateConcentration =
      infusate == 0 ? drug_catalogue::DefaultSyringeConcentration(drug, pkSet, *this) : infusate;
  maxRate_per_s = weight * maxRate_per_kg_min / 60;
  return 0;
}

int CPkModel::CheckPopulation(std::string& refusal) const {
  PopulationFinding finding = CPopulationCheck::Check(*this);
  refusal = std::move(finding.refusal);
  return finding.code;
}

void CPkModel::AcceptOutsidePopulation(std::string_view refusal) {
  acceptedOutsidePopulation = refusal;
}

std::string CPkModel::DescribeKinetics() const {
  std::string text;
  text += Format("Vc  = %6.4lf liters       k10 = %6.4lf / minute\n", Vc, k10_per_min);
  text += Format("k12 = %6.4lf / minute     k13 = %6.4lf / minute\n", k12_per_min, k13_per_min);
  text += Format("k21 = %6.4lf / minute     k31 = %6.4lf / minute\n", k21_per_min, k31_per_min);
  if (hasEffectSite != 0) {
    text += timeToPeak_min != 0 ? Format("Peak effect at %6.4f min\n", timeToPeak_min)
                                : Format("Ke0 = %6.4lf / minute\n", ke0_per_min);
  }
  text += Format("Lean body mass %2.2lf kg   body surface area = %2.2lf m^2", LBM, BSA);
  return text;
}

int CPkModel::Initialize(std::string_view basePath, std::string_view operatorName) {
  unusableReason.clear();
  decaySeconds_ = -1;
  // A report of an earlier start must not pass for this one's.
  Close();
  if (parameterSetMissing_) {
    return RefuseKinetics(*this, MissingSetProblem(*this));
  }
  DerivePerSecondConstants(*this);
  std::string problem = SetProblem(*this);
  if (problem.empty()) {
    problem = SolveModel(*this);
  }
  if (!problem.empty()) {
    return RefuseKinetics(*this, problem);
  }
  WriteReportHeader(basePath, operatorName);
  if (timeToPeak_s > 0) {
    problem = FitKe0ToPeakTime(*this);
  }
  if (problem.empty()) {
    problem = TabulatePlasmaResponse(*this);
  }
  if (!problem.empty()) {
    return RefuseKinetics(*this, problem);
  }
  peakTime = 0;
  if (hasEffectSite != 0) {
    if (!TabulateEffectResponse(*this)) {
      pk_messages::ShowModelWarning(*this, kEffectTableTooLong);
      return RefuseKinetics(*this, "its effect site peaks more than 45 minutes after an infusion");
    }
    problem = EffectResponseProblem(*this);
    if (!problem.empty()) {
      return RefuseKinetics(*this, problem);
    }
  }
  TabulateDecay(std::max(peakTime + 1, kLastPlasmaUdfSecond));
  WriteReportPeakPart();
  return peakTime;
}

void CPkModel::TabulateDecay(std::int32_t lastSecond) {
  decaySeconds_ = -1;
  for (std::int32_t t = 0; t <= lastSecond; ++t) {
    for (std::size_t i = 1; i <= 4; ++i) {
      decayBySecond_[static_cast<std::size_t>(t)][i - 1] = DecayFactor(mLambda[i] * t);
    }
  }
  decaySeconds_ = lastSecond;
}

double CPkModel::Decay(std::size_t exponent, std::int32_t seconds) const {
  if (seconds >= 0 && seconds <= decaySeconds_) {
    return decayBySecond_[static_cast<std::size_t>(seconds)][exponent - 1];
  }
  return DecayFactor(mLambda[exponent] * seconds);
}

void CPkModel::Advance(double volumeMl, PkState& state, std::int32_t seconds,
                       std::int32_t updateEffect) const {
  if (seconds <= 0) {
    return;
  }
  double rate = volumeMl * infusateConcentration / seconds;
  if (!std::isfinite(rate)) {
    if (document != nullptr) {
      document->WriteErrorText(Format("Delivered volume %f ml in %ld s taken as 0 ml\n", volumeMl,
                                      static_cast<long>(seconds)));
    }
    rate = 0;
  }
  std::array<double, 5> x{};
  for (std::size_t i = 1; i <= 4; ++i) {
    x[i] = Decay(i, seconds);
  }
  for (std::size_t i = 1; i <= 3; ++i) {
    state.plasma[i] = rate * (1 - x[i]) * p_coef[i] + x[i] * state.plasma[i];
  }
  if (hasEffectSite == 0 || updateEffect == 0) {
    return;
  }
  for (std::size_t i = 1; i <= 4; ++i) {
    state.effect[i] = rate * (1 - x[i]) * e_coef[i] + x[i] * state.effect[i];
  }
}

double CPkModel::PredictConcentration(double s1, double s2, double s3, double s4, std::int32_t t,
                                      std::int32_t useCache) {
  t = std::max<std::int32_t>(t, 0);
  const auto second = static_cast<std::size_t>(t);
  if (useCache != 0) {
    if (t > peakTime + 1) {
      if (document != nullptr) {
        document->WriteErrorText(Format("Time: %ld, t in virtual model = %d\n",
                                        static_cast<long>(document->GetRelativeTime()), t));
        document->WriteErrorText(Format("peak time: %d\n", peakTime));
      }
      return 0;
    }
    if (predictionCache[second] > 0) {
      return predictionCache[second];
    }
  }
  double value = s1 * Decay(1, t) + s2 * Decay(2, t) + s3 * Decay(3, t);
  if (s4 != 0) {
    value += s4 * Decay(4, t);
  }
  if (useCache != 0) {
    predictionCache[second] = value;
  }
  return value;
}

double CPkModel::ConcentrationForEffect(double effect) const {
  const double base = (effect - E0) * C50PowGamma / (E0 + Emax - effect);
  if (!(gamma > 0) || !IsNonNegative(base)) {
    return 0;
  }
  const double concentration = std::pow(base, 1 / gamma);
  return std::isfinite(concentration) ? concentration : 0;
}
