#include "closedloop/bayes_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "closedloop/bayes_report_lines.h"
#include "closedloop/fake_bayes_host.h"
#include "closedloop/optimiser_lock.h"
#include "pk/closed_loop_variables.h"
#include "platform/worker_thread.h"

namespace {

using bayes_test::Curve;
using bayes_test::FakeBayesHost;
using P = HillParameters;

constexpr int kBis = closed_loop::kBis;
constexpr int kNibp = closed_loop::kNibp;
constexpr float kKe0 = 0.007f;
constexpr std::int32_t kStreamEnd = 200;
constexpr std::uint32_t kJoinTimeoutMs = 20000;

const HillParameters kTruth = Curve(3.0f, 2.0f, 70.0f, kKe0, 95.0f);
// Every parameter 30 % away from the truth (ke0, which the estimator never moves, aside).
const HillParameters kPrior = Curve(3.9f, 2.6f, 49.0f, kKe0, 66.5f);

float Effect(const HillParameters& p, float ce) {
  const double x = std::pow(static_cast<double>(ce), p[P::kGamma]);
  const double c0x = std::pow(static_cast<double>(p[P::kC0]), p[P::kGamma]);
  return static_cast<float>(p[P::kE0] - p[P::kEmax] * x / (c0x + x));
}

// Root mean square distance of a curve from the truth over the concentrations of the stream.
double DistanceFromTruth(const HillParameters& p) {
  double sum = 0.0;
  int n = 0;
  for (float ce = 0.5f; ce <= 5.5f; ce += 0.25f, ++n) {
    const double d = Effect(p, ce) - Effect(kTruth, ce);
    sum += d * d;
  }
  return std::sqrt(sum / n);
}

bool IsFiniteCurve(const HillParameters& p) {
  for (int k = 1; k <= 5; ++k) {
    if (!std::isfinite(p[k])) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> BayesLines(const std::vector<std::string>& report) {
  std::vector<std::string> lines;
  for (const std::string& line : report) {
    if (line.rfind("BAYES___", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

class BayesEstimatorTest : public ::testing::Test {
 protected:
  BayesEstimatorTest() { EstimateFromThePrior(kBis); }

  void EstimateFromThePrior(int row) {
    BayesPriors priors;
    priors.startingValues = kPrior;
    priors.variances = Curve(25.0f, 1.0f, 100.0f, 10.0f, 100.0f);
    priors.sampleVariance = 10.0f;
    host.SetPriors(row, priors);
    host.SetActive(row, kPrior);
  }

  // BIS of the true curve once a second up to kStreamEnd, the effect-site concentration
  // swinging between 0.5 and 5.5 every 20 s; damaged samples in between.
  void AddStream(int row = kBis) {
    for (std::int32_t t = 0; t < kStreamEnd; ++t) {
      const float ce = 3.0f + 2.5f * static_cast<float>(std::sin(2.0 * 3.14159265 * t / 20.0));
      host.AddSample(t, row, Effect(kTruth, ce), ce);
      if (t % 7 == 0) {
        host.AddSample(t, row, std::numeric_limits<float>::quiet_NaN(), ce);
        host.AddSample(t, row, 50.0f, std::numeric_limits<float>::infinity());
      }
    }
    host.SetRelativeTime(kStreamEnd);
    host.GetSampleEvent(static_cast<std::size_t>(row)).Set();
  }

  FakeBayesHost host;
  COptimiserLock lock;
  CBayesEstimator estimator{host, lock};
};

TEST_F(BayesEstimatorTest, SampleStreamMovesTheCurveFromThePriorTowardTheTruth) {
  AddStream();
  estimator.BeginEstimation();
  ASSERT_EQ(estimator.RunPasses(), 0);

  const HillParameters active = host.Active(kBis);
  ASSERT_TRUE(IsFiniteCurve(active));
  EXPECT_LT(DistanceFromTruth(active), 0.25 * DistanceFromTruth(kPrior));
  EXPECT_LT(std::abs(active[P::kE0] - kTruth[P::kE0]), std::abs(kPrior[P::kE0] - kTruth[P::kE0]));
  EXPECT_LT(std::abs(active[P::kEmax] - kTruth[P::kEmax]),
            std::abs(kPrior[P::kEmax] - kTruth[P::kEmax]));
  EXPECT_FLOAT_EQ(active[P::kKe0], kKe0);
  EXPECT_EQ(estimator.GetLevel(kBis), CBayesEstimator::kIdleLevel);
  EXPECT_EQ(host.VariableMask(), 0x002);
  EXPECT_TRUE(host.NumericalErrors().empty());

  // Every adopted curve went into the BIS history and the report; the last is the active one.
  const std::vector<std::string> lines = BayesLines(host.ReportLines());
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(host.bisHistory.Count(), lines.size());
  EXPECT_EQ(host.nibpHistory.Count(), 0u);
  EXPECT_EQ(host.InformationLines().size(), lines.size());
  EXPECT_EQ(host.lastPromptType, 0);
  const HillParameterHistoryEntry newest = *host.bisHistory.Newest();
  EXPECT_EQ(newest.parameters.value, active.value);
  EXPECT_EQ(estimator.GetUpdateTime(kBis), newest.time);
  EXPECT_GE(newest.time, kStreamEnd);
  EXPECT_EQ(estimator.GetUpdateTime(kNibp), kStreamEnd);

  // The line's own result and level; the rest of it must be the active curve, exactly.
  std::int32_t time = 0;
  float c0 = 0, gamma = 0, e0 = 0, emax = 0, ke0 = 0, result = 0;
  int level = -1;
  ASSERT_EQ(std::sscanf(lines.back().c_str(), "BAYES___BIS  , %d, %f, %f, %f, %f, %f, %f, %d",
                        &time, &c0, &gamma, &e0, &emax, &ke0, &result, &level),
            8);
  EXPECT_GE(level, 0);
  EXPECT_LE(level, 5);
  EXPECT_EQ(lines.back(), FormatBayesReportLine("BIS  ", newest.time, active, result, level));
  EXPECT_EQ(host.InformationLines().back(),
            FormatBayesInformationLine("BIS  ", active, result, level));

  // With no new sample nothing is computed again.
  ASSERT_EQ(estimator.RunPasses(), 0);
  EXPECT_EQ(BayesLines(host.ReportLines()).size(), lines.size());
}

TEST_F(BayesEstimatorTest, StartWritesTheTwoHeaderLinesAndSetsEveryUpdateTime) {
  host.SetRelativeTime(42);
  estimator.BeginEstimation();
  EXPECT_EQ(host.ReportLines(), (std::vector<std::string>{std::string(kBayesReportColumns),
                                                          std::string(kBayesReportUnits)}));
  for (int row = 0; row < CBayesEstimator::kRows; ++row) {
    EXPECT_EQ(estimator.GetUpdateTime(row), 42);
    EXPECT_EQ(estimator.GetLevel(row), CBayesEstimator::kIdleLevel);
  }
}

TEST_F(BayesEstimatorTest, CurveWithE0NotAboveEmaxIsNeverAdopted) {
  // Priors so tight around a curve with E0 below Emax that the lowest values of the objective
  // lie inside the penalty region, below the best value a pass starts from.
  const HillParameters upsideDown = Curve(3.0f, 2.0f, 80.0f, kKe0, 50.0f);
  BayesPriors priors;
  priors.startingValues = upsideDown;
  priors.variances = Curve(1e-6f, 1e-6f, 1e-6f, 1e-6f, 1e-6f);
  priors.sampleVariance = 10.0f;
  host.SetPriors(kBis, priors);
  host.SetActive(kBis, upsideDown);
  AddStream();
  estimator.BeginEstimation();

  estimator.SetEstimatedRow(kBis, upsideDown);
  float result = 0.0f;
  ASSERT_EQ(estimator.BayesStep(kBis, 0, 1000, result), 0);
  EXPECT_EQ(result, CBayesEstimator::kNoResult);
  EXPECT_EQ(estimator.GetEstimatedRow(kBis).value, upsideDown.value);

  ASSERT_EQ(estimator.RunPasses(), 0);
  EXPECT_EQ(host.Active(kBis).value, upsideDown.value);
  EXPECT_TRUE(BayesLines(host.ReportLines()).empty());
  EXPECT_EQ(host.VariableMask(), 0);
}

TEST_F(BayesEstimatorTest, EventsOfRowsNotEstimatedAreResetWithoutWork) {
  host.SetEstimationMask(0x001);  // NIBP only
  AddStream();
  host.GetSampleEvent(closed_loop::kSef).Set();
  host.GetSampleEvent(0).Set();
  host.GetSampleEvent(10).Set();
  estimator.BeginEstimation();
  ASSERT_EQ(estimator.RunPasses(), 0);
  for (std::size_t row = 0; row < CBayesEstimator::kRows; ++row) {
    EXPECT_FALSE(host.GetSampleEvent(row).IsSet()) << row;
  }
  EXPECT_TRUE(BayesLines(host.ReportLines()).empty());
  EXPECT_EQ(host.Active(kBis).value, kPrior.value);
}

TEST_F(BayesEstimatorTest, PassOverItsTimeBudgetLetsNewSamplesInAndTheOtherRowsGoOn) {
  EstimateFromThePrior(kNibp);
  AddStream(kNibp);
  AddStream(kBis);
  // The first curve shown takes 11 s, and meanwhile a new NIBP sample comes.
  bool first = true;
  host.OnInformationLine([&](const std::string&) {
    if (first) {
      first = false;
      host.Clock().Advance(11000);
      host.GetSampleEvent(kNibp).Set();
    }
  });
  estimator.BeginEstimation();
  ASSERT_EQ(estimator.RunPasses(), 0);

  // Level 0 of NIBP and BIS; the pass ends; NIBP starts again at level 0 while BIS goes on
  // from level 1.
  EXPECT_EQ(host.StepRows(), (std::vector<int>{kNibp, kBis, kNibp, kNibp, kBis, kNibp, kBis, kNibp,
                                               kBis, kNibp, kBis, kNibp, kBis}));
  EXPECT_EQ(estimator.GetLevel(kNibp), CBayesEstimator::kIdleLevel);
  EXPECT_EQ(estimator.GetLevel(kBis), CBayesEstimator::kIdleLevel);
}

TEST_F(BayesEstimatorTest, TimeConstantsByRow) {
  EXPECT_FLOAT_EQ(estimator.SampleTimeConstant(kBis), 13.028f);
  EXPECT_FLOAT_EQ(estimator.SampleTimeConstant(closed_loop::kSef), 5.0f);
  host.SetBisTimeConstant(20.0f);
  EXPECT_FLOAT_EQ(estimator.SampleTimeConstant(kBis), 20.0f);
  host.SetBisTimeConstant(0.0f);
  EXPECT_FLOAT_EQ(estimator.SampleTimeConstant(kBis),
                  CBayesEstimator::kDefaultSampleTimeConstant_s);
}

class BayesEstimatorThreadTest : public BayesEstimatorTest {
 protected:
  platform::WorkerThread thread{[this] { return estimator.RunBayesEstimation(); }};
};

TEST_F(BayesEstimatorThreadTest, StopEventEndsTheWaitForSamples) {
  ASSERT_TRUE(thread.Start());
  host.GetStopEvent().Set();
  ASSERT_TRUE(thread.Join(kJoinTimeoutMs));
  EXPECT_EQ(thread.ExitCode(), CBayesEstimator::kAborted);
  EXPECT_TRUE(BayesLines(host.ReportLines()).empty());
}

TEST_F(BayesEstimatorThreadTest, ClosingTheSessionDuringAPassEndsTheThread) {
  host.OnReportLine([this](const std::string& line) {
    if (line.rfind("BAYES___", 0) == 0) {
      host.Stop();
    }
  });
  AddStream();
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.Join(kJoinTimeoutMs));
  EXPECT_EQ(thread.ExitCode(), CBayesEstimator::kAborted);
  EXPECT_EQ(BayesLines(host.ReportLines()).size(), 1u);
}

}  // namespace
