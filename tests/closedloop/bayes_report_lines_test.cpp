#include "closedloop/bayes_report_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "closedloop/fake_bayes_host.h"

namespace {

const HillParameters kCurve = bayes_test::Curve(3.456f, 1.5f, 60.25f, 0.0071f, 93.1f);

TEST(BayesReportLinesTest, HeaderLines) {
  EXPECT_EQ(kBayesReportColumns, ",Time,C0,Gamma,E0,EMax,ke0,Totalresult,IterationLevel\n");
  EXPECT_EQ(kBayesReportUnits, ",seconds,ug/ml,gamma,%(mmHg),%(mmHg),1/s,Sum,Level\n");
}

TEST(BayesReportLinesTest, ReportLineNamesTheVariableWithItsBlanks) {
  EXPECT_EQ(FormatBayesReportLine("BIS  ", 125, kCurve, 12.3456f, 2),
            "BAYES___BIS  , 125,  3.46,  1.50, 93.10, 60.25, 0.0071,    12.35, 2\n");
  EXPECT_EQ(FormatBayesReportLine("NIBP ", -3, kCurve, 123456.78f, 0),
            "BAYES___NIBP , -3,  3.46,  1.50, 93.10, 60.25, 0.0071, 123456.78, 0\n");
}

TEST(BayesReportLinesTest, InformationLineBreaksBeforeTheResult) {
  EXPECT_EQ(FormatBayesInformationLine("NIBP ", kCurve, 12.3456f, 3),
            "NIBP :  c0  03.46,  y  01.50, enul 93.10, emax 60.25,  keo  0.0071/sec, \r\n"
            "res    12.35, lev. 3");
}

// The lines are built field by field; the C library's formatting of the same values is the
// reference, for the values a fit gives and for the ones it should never give.
TEST(BayesReportLinesTest, LinesMatchTheCLibrarysFormatting) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const HillParameters curves[] = {
      kCurve,
      bayes_test::Curve(0.005f, 19.99f, 799.5f, 0.00065f, 2.001f),
      bayes_test::Curve(-1.5f, -0.004f, -0.0f, -12.34567f, 1234.5f),
      bayes_test::Curve(nan, inf, -inf, -nan, 1e30f),
  };
  const float results[] = {0.0f, 12.3456f, 9999999.0f, -0.125f, nan, 1e20f};
  for (const HillParameters& c : curves) {
    for (const float r : results) {
      const auto d = [](float v) { return static_cast<double>(v); };
      char report[512];
      std::snprintf(report, sizeof report,
                    "BAYES___%s, %d, %5.2f, %5.2f, %5.2f, %5.2f, %5.4f, %8.2f, %d\n", "BIS  ", 61,
                    d(c[HillParameters::kC0]), d(c[HillParameters::kGamma]),
                    d(c[HillParameters::kE0]), d(c[HillParameters::kEmax]),
                    d(c[HillParameters::kKe0]), d(r), 4);
      EXPECT_EQ(FormatBayesReportLine("BIS  ", 61, c, r, 4), report);
      char information[512];
      std::snprintf(information, sizeof information,
                    "%s:  c0  %05.2f,  y  %05.2f, enul %05.2f, emax %05.2f,  keo  %05.4f/sec, "
                    "\r\nres %8.2f, lev. %d",
                    "SEF  ", d(c[HillParameters::kC0]), d(c[HillParameters::kGamma]),
                    d(c[HillParameters::kE0]), d(c[HillParameters::kEmax]),
                    d(c[HillParameters::kKe0]), d(r), 5);
      EXPECT_EQ(FormatBayesInformationLine("SEF  ", c, r, 5), information);
    }
  }
}

}  // namespace
