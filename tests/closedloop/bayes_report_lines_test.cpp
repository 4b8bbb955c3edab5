#include "closedloop/bayes_report_lines.h"

#include <gtest/gtest.h>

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

}  // namespace
