#include "closedloop/hill_estimator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "closedloop/hill_report_lines.h"
#include "closedloop/hill_samples.h"
#include "closedloop/optimiser_lock.h"
#include "files/data_file.h"
#include "pk/pk_model.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace {

using hill_testing::Curve;
using hill_testing::GeneratedVariable;
using hill_testing::InductionPlan;
using hill_testing::VectorSampleSource;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::int32_t kBisBit = 0x002;
constexpr std::int32_t kNibpBit = 0x001;
constexpr std::int32_t kSefBit = 0x004;
constexpr int kBis = 2;
constexpr int kNibp = 1;
constexpr int kSef = 3;
constexpr float kKe0 = 0.0045f;

const HillParameters kBisCurve = Curve(3.0f, 2.5f, 70.0f, kKe0, 95.0f);

class HillEstimatorTest : public ::testing::Test {
 protected:
  HillEstimatorTest() { OpenReport("case.pk"); }

  void OpenReport(const std::string& name) {
    reportName = name;
    ASSERT_EQ(
        report.Open(folder.File(name), false, files::OverwritePolicy::Overwrite(), false, false),
        CDataFile::kOk);
  }

  int Estimate(std::int32_t requested) {
    CHillEstimator estimator(session, session, samples, optimiserLock, baselineMemory);
    return estimator.EstimateHillCurves(report, kKe0, estimated, requested, resultMask);
  }

  // The report as lines, line ends removed.
  std::vector<std::string> ReportLines() {
    report.Close();
    std::string text = testing_support::ReadFileBytes(folder.File(reportName));
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      lines.push_back(line);
    }
    return lines;
  }

  std::vector<std::string> PromptTexts(int type) const {
    std::vector<std::string> texts;
    for (const auto& call : session.Prompts()) {
      if (call.type == type) {
        texts.push_back(call.text);
      }
    }
    return texts;
  }

  testing_support::FakeSession session;
  testing_support::TempDir folder;
  CDataFile report;
  std::string reportName;
  VectorSampleSource samples;
  COptimiserLock optimiserLock;
  CHillBaselineMemory baselineMemory;
  HillTable estimated{};
  std::int32_t resultMask = -1;
};

// Lines of the report from `first` on that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// The curve a replay reads back from a "used" line.
HillParameters ReadBack(const std::string& line, const char* format) {
  float c0 = 0, gamma = 0, e0 = 0, emax = 0, ke0 = 0;
  EXPECT_EQ(std::sscanf(line.c_str(), format, &c0, &gamma, &e0, &emax, &ke0), 5) << line;
  return Curve(c0, gamma, emax, ke0, e0);
}

InductionPlan RippledPlan() {
  InductionPlan plan;
  plan.ke0 = kKe0;
  plan.ripple = 1.0f;
  return plan;
}

TEST_F(HillEstimatorTest, RecoversTheCurveOfASyntheticInduction) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  // Damaged readings are no measurements.
  samples.samples[400].values[kBis] = std::numeric_limits<float>::quiet_NaN();
  samples.samples[700].values[kBis] = std::numeric_limits<float>::infinity();
  session.QueueButton1(PromptId::kLowestTarget);

  ASSERT_EQ(Estimate(kBisBit), CHillEstimator::kFinished);

  EXPECT_EQ(resultMask, kBisBit);
  const HillParameters& row = estimated[kBis];
  EXPECT_NEAR(row[HillParameters::kC0], 3.0f, 0.1f);
  EXPECT_NEAR(row[HillParameters::kGamma], 2.5f, 0.15f);
  EXPECT_NEAR(row[HillParameters::kEmax], 70.0f, 2.0f);
  EXPECT_FLOAT_EQ(row[HillParameters::kKe0], kKe0);
  EXPECT_NEAR(row[HillParameters::kE0], 95.0f, 0.1f);
  // The fitted BIS of every sample stands beside it, within the ripple of the measurement.
  for (std::size_t i = 0; i < samples.samples.size(); i += 97) {
    const auto& values = samples.samples[i].values;
    EXPECT_NEAR(values[13], values[kBis], 1.0f) << i;
  }
  // The lowest target proposed is where the curve reaches 95 % of its maximum effect.
  const auto prompts = session.Prompts();
  ASSERT_EQ(PromptTexts(14).size(), 1u);
  for (const auto& call : prompts) {
    if (call.type == 14) {
      EXPECT_NEAR(call.value, row[HillParameters::kE0] - 0.95 * row[HillParameters::kEmax], 1e-3);
      EXPECT_NEAR(call.minimum, 0.05 * row[HillParameters::kE0], 1e-3);
      EXPECT_NEAR(call.maximum, row[HillParameters::kE0], 1e-3);
    }
  }
}

TEST_F(HillEstimatorTest, ReportHoldsHeadersFitLinesUsedLineAndOneDataLinePerSample) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  session.QueueButton1(PromptId::kLowestTarget);
  ASSERT_EQ(Estimate(kBisBit), CHillEstimator::kFinished);

  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "RelativeTime(sec),Cplasma,sys,dia,mean,sef,medf,bis");
  EXPECT_EQ(lines[2], "BIS");
  EXPECT_EQ(lines[3], "Estimated points:1200");
  EXPECT_THAT(lines[4], StartsWith("BIS , amoebe: c0 "));
  EXPECT_THAT(lines[5], StartsWith("BIS , powell: c0 "));
  const std::vector<std::string> used = LinesStartingWith(lines, "BIS , used: ");
  ASSERT_EQ(used.size(), 1u);
  const HillParameters readBack =
      ReadBack(used[0], "BIS , used: c0 %f, y %f, enul %f, emax %f, keo %f/sec");
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NEAR(readBack[i], estimated[kBis][i], i == HillParameters::kKe0 ? 5e-5 : 5e-3) << i;
  }
  // The data lines follow the used line, one per sample in time order.
  const std::size_t usedAt =
      static_cast<std::size_t>(std::find(lines.begin(), lines.end(), used[0]) - lines.begin());
  ASSERT_EQ(lines.size() - usedAt - 1, 1200u);
  EXPECT_THAT(lines[usedAt + 1], StartsWith("1,0.00,0.00,0.00,0.00,0.00,0.00,95.50,"));
  EXPECT_THAT(lines.back(), StartsWith("1200,4.00,"));
  // Every fit line was shown as an information line as well.
  std::vector<std::string> fitLines = LinesStartingWith(lines, "BIS , ");
  EXPECT_EQ(PromptTexts(0), fitLines);
}

// The model is the PK report (a checksummed file) and gives the ke0 of the fit. Every line of
// the estimation, the blank line before the column header included, reads back verified.
TEST_F(HillEstimatorTest, ModelIsTheReportAndGivesKe0) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  session.QueueButton1(PromptId::kLowestTarget);
  CPkModel model;
  model.ke0_per_s = kKe0;
  ASSERT_EQ(
      model.Open(folder.File("model.pk"), false, files::OverwritePolicy::Overwrite(), false, true),
      CDataFile::kOk);
  CHillEstimator estimator(session, session, samples, optimiserLock, baselineMemory);
  ASSERT_EQ(estimator.EstimateHillCurves(model, estimated, kBisBit, resultMask),
            CHillEstimator::kFinished);
  model.Close();

  CDataFile written;
  ASSERT_EQ(
      written.Open(folder.File("model.pk"), true, files::OverwritePolicy::Overwrite(), false, true),
      CDataFile::kOk);
  std::vector<std::string> lines;
  for (std::string line; written.ReadLine(line) == CDataFile::kOk;) {
    lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "\n");
  EXPECT_EQ(lines[1], "RelativeTime(sec),Cplasma,sys,dia,mean,sef,medf,bis\n");
  const std::vector<std::string> used = LinesStartingWith(lines, "BIS , used: ");
  ASSERT_EQ(used.size(), 1u);
  EXPECT_THAT(used[0], HasSubstr("keo 0.0045/sec"));
  EXPECT_EQ(lines.size(), 4u + 4u + 1u + 1200u) << "every line reads back";
}

TEST(HillReportLinesTest, LinesAndQuestionsInTheirExactFormats) {
  const HillParameters p = Curve(3.0f, 2.5f, 70.125f, 0.0045f, 95.0f);
  EXPECT_EQ(hill_report::FitLine("BIS ,", "used", p.value.data(), 120.164f),
            "BIS , used: c0  3.00, y  2.50, enul 95.00, emax 70.12, keo 0.0045/sec, res   120.16");
  EXPECT_EQ(hill_report::FitLine("NIBP,", "amoebe", p.value.data(), 12345678.0f),
            "NIBP, amoebe: c0  3.00, y  2.50, enul 95.00, emax 70.12, keo 0.0045/sec, "
            "res 12345678.00");
  EXPECT_EQ(hill_report::EstimatedPointsLine(1200), "Estimated points:1200\n");
  std::array<float, kSampleValueCount> values{};
  const float byPosition[] = {1.5f, 80, 45.25f, 15, 9,     60, 110,   1.2f,
                              30,   0,  0,      2,  79.5f, 44, 14.5f, 8.75f};
  std::copy(std::begin(byPosition), std::end(byPosition), values.begin());
  EXPECT_EQ(hill_report::DataLine(181, values),
            "181,1.50,110.00,60.00,80.00,15.00,9.00,45.25,79.50,14.50,8.75,44.00\n");
  EXPECT_EQ(hill_report::NoConvergencePrompt("SEF ,"),
            "SEF , gives no convergention for default values. Please enter lowest target");
  EXPECT_EQ(hill_report::LowestTargetPrompt("BIS ,", 28.5f, 95.0f),
            "Lowest target for BIS ,  28.5, baseline:  95.0. Enter new lowest target or press OK");
}

TEST(HillStartPointTest, FiveVariantsAndTheEmaxOfALowestTarget) {
  struct Case {
    int variant;
    float c0, gamma, emax;
  };
  const Case cases[] = {
      {0, 0.5f, 0.5f, 28.5f},   {1, 2.0f, 1.5f, 40.375f}, {2, 3.5f, 1.5f, 52.25f},
      {3, 5.0f, 1.5f, 64.125f}, {4, 6.5f, 2.5f, 76.0f},
  };
  for (const Case& c : cases) {
    const HillParameters start = HillStartPoint(c.variant, 95.0f, kKe0, std::nullopt);
    EXPECT_FLOAT_EQ(start[HillParameters::kC0], c.c0) << c.variant;
    EXPECT_FLOAT_EQ(start[HillParameters::kGamma], c.gamma) << c.variant;
    EXPECT_FLOAT_EQ(start[HillParameters::kEmax], c.emax) << c.variant;
    EXPECT_FLOAT_EQ(start[HillParameters::kKe0], kKe0);
    EXPECT_FLOAT_EQ(start[HillParameters::kE0], 95.0f);
  }
  EXPECT_FLOAT_EQ(HillStartPoint(3, 95.0f, kKe0, 40.0f)[HillParameters::kEmax], 55.0f / 0.95f);
}

TEST_F(HillEstimatorTest, EnteredLowestTargetRefitsWithEmaxFixedByIt) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  session.QueueValue(40.0, PromptId::kLowestTarget);
  ASSERT_EQ(Estimate(kBisBit), CHillEstimator::kFinished);

  EXPECT_EQ(resultMask, kBisBit);
  EXPECT_EQ(PromptTexts(14).size(), 1u) << "the refit asks no second time";
  const float fixedEmax = (estimated[kBis][HillParameters::kE0] - 40.0f) / 0.95f;
  EXPECT_NEAR(estimated[kBis][HillParameters::kEmax], fixedEmax, 1e-3);
  const std::vector<std::string> lines = ReportLines();
  EXPECT_EQ(LinesStartingWith(lines, "BIS").size() - LinesStartingWith(lines, "BIS ,").size(), 2u);
  const std::vector<std::string> used = LinesStartingWith(lines, "BIS , used: ");
  ASSERT_EQ(used.size(), 1u);
  EXPECT_THAT(used[0], HasSubstr("emax 57.90"));
}

TEST_F(HillEstimatorTest, LowestTargetWithinHalfAPercentKeepsTheFittedCurve) {
  const VectorSampleSource induction =
      hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  samples = induction;
  session.QueueButton1(PromptId::kLowestTarget);
  ASSERT_EQ(Estimate(kBisBit), CHillEstimator::kFinished);
  const HillParameters fitted = estimated[kBis];
  double proposed = 0;
  for (const auto& call : session.Prompts()) {
    if (call.type == 14) {
      proposed = call.value;
    }
  }

  struct Case {
    double share;
    bool refits;
  };
  for (const Case c : {Case{1.004, false}, Case{0.996, false}, Case{1.006, true}}) {
    samples = induction;
    estimated = HillTable{};
    OpenReport("again" + std::to_string(c.share) + ".pk");
    session.QueueValue(proposed * c.share, PromptId::kLowestTarget);
    ASSERT_EQ(Estimate(kBisBit), CHillEstimator::kFinished);
    const std::vector<std::string> lines = ReportLines();
    EXPECT_EQ(LinesStartingWith(lines, "Estimated points:").size(), c.refits ? 2u : 1u) << c.share;
    if (!c.refits) {
      EXPECT_EQ(estimated[kBis][HillParameters::kEmax], fitted[HillParameters::kEmax]);
    }
  }
}

TEST_F(HillEstimatorTest, EqualBisValuesDropBisWithoutFitOrQuestion) {
  for (int t = 1; t <= 600; ++t) {
    samples.Add(t, t > 180 ? 2.0f : 0.0f).values[kBis] = 80.0f;
  }
  estimated[kBis] = kBisCurve;
  ASSERT_EQ(Estimate(kBisBit), CHillEstimator::kFinished);

  EXPECT_EQ(resultMask, 0);
  EXPECT_TRUE(session.Prompts().empty());
  EXPECT_EQ(estimated[kBis][HillParameters::kEmax], 70.0f);
  const std::vector<std::string> lines = ReportLines();
  EXPECT_EQ(lines,
            (std::vector<std::string>{"", "RelativeTime(sec),Cplasma,sys,dia,mean,sef,medf,bis",
                                      "BIS", "Estimated points:600"}));
}

// A drug whose effect site equilibrates too slowly for any curve to be believed: the user is
// asked for the lowest target, the refit fails as well and the variable is dropped, its data
// lines still written.
TEST_F(HillEstimatorTest, NoBelievableFitAsksForTheLowestTargetThenDrops) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  session.QueueValue(40.0, PromptId::kNoConvergence);
  CHillEstimator estimator(session, session, samples, optimiserLock, baselineMemory);
  ASSERT_EQ(estimator.EstimateHillCurves(report, 0.0005f, estimated, kBisBit, resultMask),
            CHillEstimator::kFinished);

  EXPECT_EQ(resultMask, 0);
  ASSERT_EQ(session.Prompts().size(), 21u);
  const auto question = PromptTexts(14);
  ASSERT_EQ(question.size(), 1u);
  const std::vector<std::string> lines = ReportLines();
  EXPECT_TRUE(LinesStartingWith(lines, "BIS , used:").empty());
  EXPECT_EQ(LinesStartingWith(lines, "Estimated points:").size(), 2u);
  EXPECT_THAT(LinesStartingWith(lines, "BIS , amoebe:").back(), HasSubstr("emax 57.90"));
  EXPECT_EQ(LinesStartingWith(lines, "1200,").size(), 1u);
}

// Damaged plasma values would make every later effect-site value meaningless; they are passed
// over, before the drug as well as during the rise.
TEST_F(HillEstimatorTest, DamagedPlasmaValuesArePassedOver) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  samples.samples[100].values[0] = std::numeric_limits<float>::infinity();
  samples.samples[300].values[0] = std::numeric_limits<float>::quiet_NaN();
  session.QueueButton1(PromptId::kLowestTarget);
  ASSERT_EQ(Estimate(kBisBit), CHillEstimator::kFinished);

  EXPECT_EQ(resultMask, kBisBit);
  EXPECT_NEAR(estimated[kBis][HillParameters::kC0], 3.0f, 0.1f);
  EXPECT_NEAR(estimated[kBis][HillParameters::kE0], 95.0f, 0.1f);
  EXPECT_NEAR(samples.samples[300].values[13], samples.samples[299].values[13], 0.1f);
}

TEST_F(HillEstimatorTest, ClosingAtTheLowestTargetEndsWithNoFurtherLines) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  session.QueueClose(PromptId::kLowestTarget);
  ASSERT_EQ(Estimate(kBisBit | kNibpBit), CHillEstimator::kAborted);

  EXPECT_EQ(resultMask, kBisBit | kNibpBit);
  const std::vector<std::string> lines = ReportLines();
  EXPECT_TRUE(LinesStartingWith(lines, "BIS , used:").empty());
  EXPECT_TRUE(LinesStartingWith(lines, "NIBP").empty());
  EXPECT_THAT(lines.back(), StartsWith("BIS , powell:"));
}

TEST_F(HillEstimatorTest, ClosedSessionEndsBeforeTheFirstMinimisation) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  session.Stop();
  EXPECT_EQ(Estimate(kBisBit), CHillEstimator::kAborted);
  EXPECT_EQ(ReportLines().size(), 4u);
}

// A session that closes while the simplex is at work: its running flag drops at the tenth look.
class ClosingSession : public testing_support::FakeSession {
 public:
  bool IsRunning() const override { return ++looks_ < 10; }
  int Looks() const { return looks_; }

 private:
  mutable std::atomic<int> looks_{0};
};

TEST_F(HillEstimatorTest, ClosingDuringTheMinimisationEndsItAtTheNextEvaluation) {
  samples = hill_testing::GenerateInduction(RippledPlan(), {{kBis, kBisCurve}});
  ClosingSession closing;
  CHillEstimator estimator(closing, closing, samples, optimiserLock, baselineMemory);
  EXPECT_EQ(estimator.EstimateHillCurves(report, kKe0, estimated, kBisBit, resultMask),
            CHillEstimator::kAborted);
  EXPECT_EQ(closing.Looks(), 10);
  EXPECT_EQ(ReportLines().size(), 4u);
  EXPECT_EQ(estimated[kBis].value, HillParameters{}.value);
}

TEST_F(HillEstimatorTest, FitsEveryRequestedVariableInBitOrderAndOnlyThose) {
  InductionPlan plan = RippledPlan();
  plan.ripple = 0.2f;
  samples =
      hill_testing::GenerateInduction(plan, {{kBis, kBisCurve},
                                             {kNibp, Curve(4.0f, 2.0f, 30.0f, kKe0, 90.0f), 150},
                                             {kSef, Curve(3.0f, 2.0f, 10.0f, kKe0, 25.0f)},
                                             {4, Curve(3.5f, 2.0f, 6.0f, kKe0, 10.0f)},
                                             {8, Curve(2.0f, 1.5f, 20.0f, kKe0, 45.0f)}});
  for (int i = 0; i < 4; ++i) {
    session.QueueButton1(PromptId::kLowestTarget);
  }
  // NIBP is measured but not requested; the bits 0x010 and 0x800 name no fitted variable.
  ASSERT_EQ(Estimate(0x400 | 0x008 | kSefBit | kBisBit | 0x010 | 0x800), CHillEstimator::kFinished);

  EXPECT_EQ(resultMask, 0x400 | 0x008 | kSefBit | kBisBit);
  std::vector<std::string> headers;
  const std::vector<std::string> lines = ReportLines();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i - 1] == "RelativeTime(sec),Cplasma,sys,dia,mean,sef,medf,bis") {
      headers.push_back(lines[i]);
    }
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"EMG", "MEF", "SEF", "BIS"}));
  EXPECT_NEAR(estimated[8][HillParameters::kC0], 2.0f, 0.1f);
  EXPECT_NEAR(estimated[4][HillParameters::kC0], 3.5f, 0.2f);
  EXPECT_NEAR(estimated[kSef][HillParameters::kC0], 3.0f, 0.1f);
  EXPECT_EQ(estimated[kNibp][HillParameters::kC0], 0.0f);
  const auto& last = samples.samples.back().values;
  EXPECT_NEAR(last[19], last[8], 0.2f);
  EXPECT_NEAR(last[15], last[4], 0.2f);
  EXPECT_NEAR(last[14], last[kSef], 0.2f);
  EXPECT_NEAR(last[13], last[kBis], 0.2f);
  EXPECT_EQ(last[12], 0.0f);
}

// With every information line, how many message boxes the user had been shown by then.
class MessageCountingSession : public testing_support::FakeSession {
 public:
  std::uint16_t SetUserString(PromptId id, std::string_view text, int type, bool waitForChannel,
                              bool waitForAnswer, double minimum, double maximum,
                              double value) override {
    if (type == 0) {
      lines.emplace_back(std::string(text), Ui().Messages().size());
    }
    return FakeSession::SetUserString(id, text, type, waitForChannel, waitForAnswer, minimum,
                                      maximum, value);
  }

  std::vector<std::pair<std::string, std::size_t>> lines;
};

// Noise-free data fit to a sum of squares of 0, which the simplex's fractional tolerance can
// never call converged: it spends its budget, and the user is told so once per simplex, after it
// and before its fit line.
TEST_F(HillEstimatorTest, ASimplexAtItsBudgetIsReportedBeforeItsFitLine) {
  InductionPlan plan;
  plan.ke0 = kKe0;
  samples = hill_testing::GenerateInduction(plan, {{kBis, kBisCurve}});
  MessageCountingSession counting;
  counting.QueueButton1(PromptId::kLowestTarget);
  CHillEstimator estimator(counting, counting, samples, optimiserLock, baselineMemory);

  ASSERT_EQ(estimator.EstimateHillCurves(report, kKe0, estimated, kBisBit, resultMask),
            CHillEstimator::kFinished);

  const std::vector<platform::RecordedMessage> messages = counting.Ui().Messages();
  ASSERT_FALSE(messages.empty());
  for (const platform::RecordedMessage& message : messages) {
    EXPECT_EQ(message.text,
              "Numerical Recipes run-time error...Too many iterations in AMOEBA...program should "
              "exit...");
    EXPECT_EQ(message.icon, platform::MessageIcon::kExclamation);
    EXPECT_EQ(message.buttons, platform::MessageButtons::kOk);
  }
  std::size_t shown = 0;
  std::size_t simplexLines = 0;
  for (const auto& [line, before] : counting.lines) {
    if (line.find("amoebe") != std::string::npos) {
      ++simplexLines;
      EXPECT_LE(before, shown + 1) << line;
      shown = before;
    } else {
      EXPECT_EQ(before, shown) << "no report comes after a simplex's line: " << line;
    }
  }
  EXPECT_EQ(shown, messages.size());
  EXPECT_LE(messages.size(), simplexLines);
  EXPECT_EQ(resultMask, kBisBit);
}

}  // namespace
