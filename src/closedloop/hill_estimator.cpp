#include "closedloop/hill_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "closedloop/amoeba.h"
#include "closedloop/float_matrix.h"
#include "closedloop/float_vector.h"
#include "closedloop/hill_curve.h"
#include "closedloop/hill_objective.h"
#include "closedloop/hill_report_lines.h"
#include "closedloop/minimiser_types.h"
#include "closedloop/numerical_error.h"
#include "closedloop/powell.h"
#include "pk/pk_model.h"
#include "platform/prompt_codes.h"

namespace {

constexpr int kDimension = 5;
constexpr int kVertices = kDimension + 1;
constexpr int kVariants = 5;
constexpr int kAgreementsToStop = 2;
constexpr float kTolerance = 0.001f;
// The best value before any fit, and the level from which it counts as "nothing acceptable".
constexpr float kNoFit = 9999999.0f;
constexpr float kNothingAcceptable = 9999990.0f;
// Two fits agree when their values differ by less than this share.
constexpr double kAgreementShare = 0.005;
// The lowest target is the effect at 95 % of the maximum effect; a fixed lowest target fixes
// Emax = (E0 - lowest) / 0.95.
constexpr double kLowestShare = 0.95;
constexpr double kEmaxPerDrop = 1.0526316;
constexpr double kLowestEntryMinimum = 0.05;
// An entered lowest target within this share of the proposed one keeps the fitted curve.
constexpr double kLowestTargetChange = 0.005;
// The third vertex raises the Emax factor of the start point by this much.
constexpr double kEmaxFactorStep = 0.24;
constexpr float kPowellEmaxStep = 20.0f;

constexpr std::int32_t kHighestBit = 0x800;

// The share of the baseline at which the start point of a variant puts Emax.
double EmaxFactor(int variant) {
  return 0.8 - 0.125 * std::abs(variant - 4);
}

const HillEstimatedVariable* FindVariable(std::int32_t bit) {
  for (const HillEstimatedVariable& variable : kHillEstimatedVariables) {
    if (variable.maskBit == bit) {
      return &variable;
    }
  }
  return nullptr;
}

std::int32_t EstimableBits() {
  std::int32_t bits = 0;
  for (const HillEstimatedVariable& variable : kHillEstimatedVariables) {
    bits |= variable.maskBit;
  }
  return bits;
}

bool Agrees(double value, double best) {
  return value != 0 && std::fabs((value - best) / value) < kAgreementShare;
}

enum class Pass { kFitted, kDropped, kAborted };

// One variable's way through the estimation.
struct VariableFit {
  const HillEstimatedVariable& variable;
  bool emaxFixed = false;
  float lowestTarget = 0;
  std::size_t count = 0;
  float baseline = 0;
  float best = kNoFit;
  int agreements = 0;
};

// The working memory and surroundings of one EstimateHillCurves call.
class HillEstimationRun {
 public:
  HillEstimationRun(PromptHost& session, NumericalErrorHost& errorHost, HillSampleSource& samples,
                    COptimiserLock& optimiserLock, CHillBaselineMemory& baselineMemory,
                    CDataFile& report, float ke0, HillTable& estimated)
      : session_(session),
        errorHost_(errorHost),
        samples_(samples),
        baselineMemory_(baselineMemory),
        report_(report),
        ke0_(ke0),
        estimated_(estimated),
        call_{optimiserLock, &errors_, [&session] { return !session.IsRunning(); }},
        simplex_(1, kVertices, 1, kDimension),
        values_(1, kVertices),
        point_(1, kDimension),
        directions_(1, kDimension, 1, kDimension) {}

  // Reports the working memory refused, if any.
  bool IsUsable();

  // kFinished or kAborted; clears the variable's bit in resultMask when it cannot be fitted.
  int EstimateVariable(const HillEstimatedVariable& variable, std::int32_t& resultMask);

 private:
  Pass FitPass(VariableFit& fit);
  Pass FitVariant(VariableFit& fit, HillObjectiveContext& context, int variant);
  void FillSimplex(const VariableFit& fit, int variant, const float* start);
  void FillDirections(const VariableFit& fit);
  void Consider(VariableFit& fit, const float* p, float value, HillObjectiveContext* recompute);
  bool AskLowestTarget(VariableFit& fit);
  bool AskValue(PromptId id, const std::string& text, double minimum, double maximum,
                double proposed, double& entered);
  int Conclude(VariableFit& fit, std::int32_t& resultMask);
  bool ShowAndReport(const std::string& line);
  void Report(std::string_view text);
  void ReportDataLines(std::size_t count);
  void ReportNumericalErrors();

  PromptHost& session_;
  NumericalErrorHost& errorHost_;
  HillSampleSource& samples_;
  CHillBaselineMemory& baselineMemory_;
  CDataFile& report_;
  const float ke0_;
  HillTable& estimated_;
  CNumericalErrorLog errors_;
  MinimiserCall call_;
  CFloatMatrix simplex_;
  CFloatVector values_;
  CFloatVector point_;
  CFloatMatrix directions_;
};

bool HillEstimationRun::IsUsable() {
  for (const int error : {simplex_.AllocationError(), values_.AllocationError(),
                          point_.AllocationError(), directions_.AllocationError()}) {
    if (error != numerical_error::kNone) {
      errors_.Add(error);
    }
  }
  ReportNumericalErrors();
  return simplex_.IsAllocated() && values_.IsAllocated() && point_.IsAllocated() &&
         directions_.IsAllocated();
}

int HillEstimationRun::EstimateVariable(const HillEstimatedVariable& variable,
                                        std::int32_t& resultMask) {
  VariableFit fit{variable};
  for (;;) {
    const Pass pass = FitPass(fit);
    if (pass == Pass::kAborted) {
      return CHillEstimator::kAborted;
    }
    if (pass == Pass::kDropped) {
      resultMask &= ~variable.maskBit;
      return CHillEstimator::kFinished;
    }
    if (fit.emaxFixed) {
      break;
    }
    if (!AskLowestTarget(fit)) {
      return CHillEstimator::kAborted;
    }
    if (!fit.emaxFixed) {
      break;
    }
  }
  return Conclude(fit, resultMask);
}

// Every start variant for the variable, until two fits agree.
Pass HillEstimationRun::FitPass(VariableFit& fit) {
  Report(hill_report::kDataHeader);
  Report(fit.variable.header);
  fit.count = samples_.Count();
  Report(hill_report::EstimatedPointsLine(fit.count));
  fit.best = kNoFit;
  fit.agreements = 0;
  fit.baseline = HillBaseline(fit.variable.row, samples_, baselineMemory_);
  if (!(fit.baseline > 0) || !std::isfinite(fit.baseline)) {
    return Pass::kDropped;
  }
  HillObjectiveContext context(samples_, fit.count, fit.variable.row);
  for (int variant = 0; variant < kVariants && fit.agreements < kAgreementsToStop; ++variant) {
    const Pass pass = FitVariant(fit, context, variant);
    if (pass != Pass::kFitted) {
      return pass;
    }
  }
  return Pass::kFitted;
}

Pass HillEstimationRun::FitVariant(VariableFit& fit, HillObjectiveContext& context, int variant) {
  const HillParameters start =
      HillStartPoint(variant, fit.baseline, ke0_,
                     fit.emaxFixed ? std::optional<float>(fit.lowestTarget) : std::nullopt);
  FillSimplex(fit, variant, start.value.data());
  for (int vertex = 1; vertex <= kVertices; ++vertex) {
    values_[vertex] = HillObjective(simplex_[vertex], &context, 0);
    if (values_[vertex] == hill_objective::kNoUsableData ||
        values_[vertex] == hill_objective::kTooFewSamples) {
      return Pass::kDropped;
    }
  }
  if (!session_.IsRunning()) {
    return Pass::kAborted;
  }
  std::int16_t evaluations = 0;
  const int simplexResult = amoeba(call_, simplex_, values_, kDimension, kTolerance, HillObjective,
                                   &context, evaluations);
  ReportNumericalErrors();
  if (simplexResult == minimiser_result::kAborted ||
      !ShowAndReport(hill_report::FitLine(fit.variable.label, "amoebe", simplex_[1], values_[1]))) {
    return Pass::kAborted;
  }
  for (int i = 1; i <= kDimension; ++i) {
    point_[i] = simplex_[1][i];
  }
  FillDirections(fit);
  if (!session_.IsRunning()) {
    return Pass::kAborted;
  }
  std::int16_t iterations = 0;
  float minimum = std::numeric_limits<float>::quiet_NaN();
  const int powellResult = powell(call_, point_, directions_, kDimension, kTolerance, iterations,
                                  minimum, HillObjective, &context);
  ReportNumericalErrors();
  if (powellResult == minimiser_result::kAborted ||
      !ShowAndReport(hill_report::FitLine(fit.variable.label, "powell", point_.Data(), minimum))) {
    return Pass::kAborted;
  }
  Consider(fit, point_.Data(), minimum, nullptr);
  Consider(fit, simplex_[1], values_[1], &context);
  return Pass::kFitted;
}

// Six vertices at the start point; the first moves c0, the second gamma and, unless Emax is
// fixed, the third Emax. ke0 and E0 are the same everywhere, so the fit never moves them.
void HillEstimationRun::FillSimplex(const VariableFit& fit, int variant, const float* start) {
  for (int vertex = 1; vertex <= kVertices; ++vertex) {
    for (int i = 1; i <= kDimension; ++i) {
      simplex_[vertex][i] = start[i];
    }
  }
  simplex_[1][HillParameters::kC0] += 1.0f;
  simplex_[2][HillParameters::kGamma] += 1.0f;
  if (!fit.emaxFixed) {
    simplex_[3][HillParameters::kEmax] =
        static_cast<float>(fit.baseline * (EmaxFactor(variant) + kEmaxFactorStep));
  }
}

void HillEstimationRun::FillDirections(const VariableFit& fit) {
  for (int i = 1; i <= kDimension; ++i) {
    for (int j = 1; j <= kDimension; ++j) {
      directions_[i][j] = 0.0f;
    }
  }
  directions_[HillParameters::kC0][HillParameters::kC0] = 1.0f;
  directions_[HillParameters::kGamma][HillParameters::kGamma] = 1.0f;
  if (!fit.emaxFixed) {
    directions_[HillParameters::kEmax][HillParameters::kEmax] = kPowellEmaxStep;
  }
}

// A believable end point counts as an agreement when it is within 0.5 % of the best so far and
// becomes the estimated curve when it is better. `recompute`: take the value anew from there.
void HillEstimationRun::Consider(VariableFit& fit, const float* p, float value,
                                 HillObjectiveContext* recompute) {
  if (!HillFitAcceptable(p) || !std::isfinite(value) || value < 0) {
    return;
  }
  if (Agrees(value, fit.best)) {
    ++fit.agreements;
  }
  if (value < fit.best) {
    fit.best = recompute != nullptr ? HillObjective(p, recompute, 0) : value;
    HillParameters& row = estimated_[static_cast<std::size_t>(fit.variable.row)];
    for (int i = 1; i <= kDimension; ++i) {
      row[i] = p[i];
    }
  }
}

// False when the session closed. Sets emaxFixed when the variable is to be fitted again.
bool HillEstimationRun::AskLowestTarget(VariableFit& fit) {
  double entered = 0;
  if (fit.best >= kNothingAcceptable) {
    const double proposed = kLowestEntryMinimum * fit.baseline;
    if (!AskValue(PromptId::kNoConvergence, hill_report::NoConvergencePrompt(fit.variable.label),
                  proposed, fit.baseline, proposed, entered)) {
      return false;
    }
    fit.lowestTarget = static_cast<float>(entered);
    fit.emaxFixed = true;
    return true;
  }
  const HillParameters& row = estimated_[static_cast<std::size_t>(fit.variable.row)];
  const float e0 = row[HillParameters::kE0];
  const auto lowest = static_cast<float>(e0 - kLowestShare * row[HillParameters::kEmax]);
  if (!AskValue(PromptId::kLowestTarget,
                hill_report::LowestTargetPrompt(fit.variable.label, lowest, e0),
                kLowestEntryMinimum * e0, e0, lowest, entered)) {
    return false;
  }
  if (std::fabs(entered - lowest) > kLowestTargetChange * std::fabs(lowest)) {
    fit.lowestTarget = static_cast<float>(entered);
    fit.emaxFixed = true;
  }
  return true;
}

// A value entry. An answer that is not a number within the range (the view refuses those, but
// the value comes from outside) counts as the proposed value. False when the session closed.
bool HillEstimationRun::AskValue(PromptId id, const std::string& text, double minimum,
                                 double maximum, double proposed, double& entered) {
  if (session_.SetUserString(id, text, prompt_type::kValueEntry, true, true, minimum, maximum,
                             proposed) != prompt_result::kShown) {
    return false;
  }
  entered = session_.GetEnteredValue();
  session_.ReleaseUserString();
  if (!std::isfinite(entered) || entered < minimum || entered > maximum) {
    entered = proposed;
  }
  return true;
}

int HillEstimationRun::Conclude(VariableFit& fit, std::int32_t& resultMask) {
  if (fit.best >= kNothingAcceptable) {
    ReportDataLines(fit.count);
    resultMask &= ~fit.variable.maskBit;
    return CHillEstimator::kFinished;
  }
  HillParameters& row = estimated_[static_cast<std::size_t>(fit.variable.row)];
  HillObjectiveContext context(samples_, fit.count, fit.variable.row);
  const float result = HillObjective(row.value.data(), &context, hill_objective::kFinal);
  if (!ShowAndReport(hill_report::FitLine(fit.variable.label, "used", row.value.data(), result))) {
    return CHillEstimator::kAborted;
  }
  ReportDataLines(fit.count);
  return CHillEstimator::kFinished;
}

// Shows the line as an information line and appends it to the report. False when the session
// closed; a prompt channel held by another prompt only drops the information line.
bool HillEstimationRun::ShowAndReport(const std::string& line) {
  if (session_.SetUserString(PromptId::kHillFitLine, line, prompt_type::kInformationLine, false,
                             false) == prompt_result::kStopped) {
    return false;
  }
  Report(line + "\n");
  return true;
}

// Each line on its own, so that in a checksummed report the blank line before the column header
// and the header itself carry a checksum each and read back like every other line.
void HillEstimationRun::Report(std::string_view text) {
  while (!text.empty()) {
    const std::size_t lineFeed = text.find('\n');
    const std::size_t length = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    report_.WriteLine(text.substr(0, length));
    text.remove_prefix(length);
  }
}

// The samples are copied out first, so no file is written while the history is held.
void HillEstimationRun::ReportDataLines(std::size_t count) {
  struct Sample {
    std::int32_t time;
    std::array<float, kSampleValueCount> values;
  };
  std::vector<Sample> copies;
  copies.reserve(count);
  samples_.VisitOldestFirst([&](std::int32_t time, SampleValues values) {
    if (copies.size() == count) {
      return false;
    }
    Sample& copy = copies.emplace_back();
    copy.time = time;
    std::copy(values.begin(), values.end(), copy.values.begin());
    return true;
  });
  for (const Sample& sample : copies) {
    Report(hill_report::DataLine(sample.time, sample.values));
  }
}

// The minimisers' reports, once they have returned and given back the optimiser lock, through
// the session, which shows them to the user.
void HillEstimationRun::ReportNumericalErrors() {
  errors_.ForEach(
      [this](int code) { errorHost_.ReportNumericalError(NumericalErrorMessage(code)); });
  errors_.Clear();
}

}  // namespace

HillParameters HillStartPoint(int variant, float baseline, float ke0PerSecond,
                              std::optional<float> lowestTarget) {
  const int s = variant - 2;
  HillParameters start;
  start[HillParameters::kC0] = static_cast<float>(3.5 + 1.5 * s);
  start[HillParameters::kGamma] = static_cast<float>(1.5 + s / 2);
  start[HillParameters::kEmax] = lowestTarget
                                     ? static_cast<float>((baseline - *lowestTarget) * kEmaxPerDrop)
                                     : static_cast<float>(baseline * EmaxFactor(variant));
  start[HillParameters::kKe0] = ke0PerSecond;
  start[HillParameters::kE0] = baseline;
  return start;
}

CHillEstimator::CHillEstimator(PromptHost& session, NumericalErrorHost& errors,
                               HillSampleSource& samples, COptimiserLock& optimiserLock,
                               CHillBaselineMemory& baselineMemory)
    : session_(session),
      errors_(errors),
      samples_(samples),
      optimiserLock_(optimiserLock),
      baselineMemory_(baselineMemory) {}

int CHillEstimator::EstimateHillCurves(CDataFile& report, float ke0PerSecond, HillTable& estimated,
                                       std::int32_t requestedMask, std::int32_t& resultMask) {
  resultMask = requestedMask & EstimableBits();
  baselineMemory_.Forget();
  HillEstimationRun run(session_, errors_, samples_, optimiserLock_, baselineMemory_, report,
                        ke0PerSecond, estimated);
  if (!run.IsUsable()) {
    resultMask = 0;
    return kFinished;
  }
  for (std::int32_t bit = kHighestBit; bit >= 1; bit /= 2) {
    const HillEstimatedVariable* variable = FindVariable(bit);
    if ((resultMask & bit) == 0 || variable == nullptr) {
      continue;
    }
    if (run.EstimateVariable(*variable, resultMask) == kAborted) {
      return kAborted;
    }
  }
  return kFinished;
}

int CHillEstimator::EstimateHillCurves(CPkModel& model, HillTable& estimated,
                                       std::int32_t requestedMask, std::int32_t& resultMask) {
  return EstimateHillCurves(model, static_cast<float>(model.ke0_per_s), estimated, requestedMask,
                            resultMask);
}
