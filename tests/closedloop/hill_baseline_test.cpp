#include "closedloop/hill_baseline.h"

#include <gtest/gtest.h>

#include <limits>

#include "closedloop/hill_samples.h"

namespace {

using hill_testing::VectorSampleSource;

constexpr int kBis = 2;
constexpr int kNibp = 1;

// Three minutes of BIS 95 (with gaps and a damaged value) before the first drug sample.
VectorSampleSource PreDrugBis() {
  VectorSampleSource source;
  for (int t = 1; t <= 180; ++t) {
    float bis = 95.0f;
    if (t % 7 == 0) {
      bis = 0.0f;
    } else if (t == 50) {
      bis = std::numeric_limits<float>::quiet_NaN();
    }
    source.Add(t, 0.0f).values[kBis] = bis;
  }
  source.Add(181, 0.5f).values[kBis] = 20.0f;
  source.Add(182, 0.5f).values[kBis] = 20.0f;
  return source;
}

TEST(HillBaselineTest, MeanOfTheMeasurementsBeforeTheDrug) {
  VectorSampleSource source = PreDrugBis();
  CHillBaselineMemory memory;
  EXPECT_FLOAT_EQ(HillBaseline(kBis, source, memory), 95.0f);
}

TEST(HillBaselineTest, NoPreDrugMeasurementAndNoSamplesHaveTheirCodes) {
  VectorSampleSource source = PreDrugBis();
  VectorSampleSource empty;
  CHillBaselineMemory memory;
  EXPECT_EQ(HillBaseline(kNibp, source, memory), hill_baseline::kNoPreDrugMeasurement);
  EXPECT_EQ(HillBaseline(kBis, empty, memory), hill_baseline::kNoSamples);
  // Rows without a value in a sample read as no measurement.
  EXPECT_EQ(HillBaseline(11, source, memory), hill_baseline::kNoPreDrugMeasurement);
}

TEST(HillBaselineTest, MemoryAnswersTheSameRowAndSamplesUntilForgotten) {
  VectorSampleSource source = PreDrugBis();
  VectorSampleSource other = PreDrugBis();
  other.samples[0].values[kBis] = 95.0f + 154.0f;  // one of 154 measurements: mean 96
  CHillBaselineMemory memory;
  ASSERT_FLOAT_EQ(HillBaseline(kBis, source, memory), 95.0f);
  source.samples[0].values[kBis] = 1000.0f;
  EXPECT_FLOAT_EQ(HillBaseline(kBis, source, memory), 95.0f);
  EXPECT_EQ(source.walks, 1);
  EXPECT_FLOAT_EQ(HillBaseline(kBis, other, memory), 96.0f);
  memory.Forget();
  EXPECT_GT(HillBaseline(kBis, source, memory), 95.0f);
}

}  // namespace
