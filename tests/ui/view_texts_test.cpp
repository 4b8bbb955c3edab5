#include "ui/view_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewTextsTest, ElapsedClockCountsDaysHoursMinutesSeconds) {
  EXPECT_EQ(view_text::ElapsedTime(86400 + 5), "Days 01  00:00:05");
  EXPECT_EQ(view_text::ElapsedTime(0), "Days 00  00:00:00");
  EXPECT_EQ(view_text::ElapsedTime(2 * 86400 + 3 * 3600 + 4 * 60 + 59), "Days 02  03:04:59");
}

TEST(ViewTextsTest, CurrentTimeShowsDayMonthYear) {
  platform::LocalDateTime now;
  now.year = 2026;
  now.month = 3;
  now.day = 7;
  now.hour = 9;
  now.minute = 5;
  now.second = 1;
  EXPECT_EQ(view_text::DateAndTime(now), "07/03/2026 - 09:05:01");
}

TEST(ViewTextsTest, LampColoursFollowTheReducedCode) {
  using view_text::LampColour;
  // Monitor code 33 reduces to 1 (olive), 37 to 5 (red); pump status 69 and error 101 to 5.
  EXPECT_EQ(view_text::Lamp(0, false), (LampColour{0, 127, 0}));
  EXPECT_EQ(view_text::Lamp(33, false), (LampColour{127, 127, 0}));
  EXPECT_EQ(view_text::Lamp(37, false), (LampColour{127, 0, 0}));
  EXPECT_EQ(view_text::Lamp(69, false), (LampColour{127, 0, 0}));
  EXPECT_EQ(view_text::Lamp(101, false), (LampColour{127, 0, 0}));
  EXPECT_EQ(view_text::Lamp(36, false), (LampColour{127, 127, 0}));
  EXPECT_EQ(view_text::Lamp(0, true), (LampColour{0, 254, 0}));
  EXPECT_EQ(view_text::Lamp(33, true), (LampColour{254, 254, 0}));
  EXPECT_EQ(view_text::Lamp(37, true), (LampColour{254, 0, 0}));
}

TEST(ViewTextsTest, ModeTextNamesRunModeAndLoop) {
  EXPECT_EQ(view_text::ModeText(0, false, false), ", idle");
  EXPECT_EQ(view_text::ModeText(0x0441, false, false), "Sim., openloop");
  EXPECT_EQ(view_text::ModeText(0x04C1, true, false), "Track, pause");
  EXPECT_EQ(view_text::ModeText(0x0485, false, false), "Real, openloop, CL cap.");
  EXPECT_EQ(view_text::ModeText(0x04A5, false, true), "Real, closedloop");
  EXPECT_EQ(view_text::ModeText(0x1400, true, false), "Calc., pause");
}

TEST(ViewTextsTest, UnitLabelsByUnitIndex) {
  EXPECT_EQ(view_text::BolusUnitLabel(0, "mg", "ug"), "mgs");
  EXPECT_EQ(view_text::BolusUnitLabel(1, "mg", "ug"), "mgs/kg");
  EXPECT_EQ(view_text::BolusUnitLabel(2, "mg", "ug"), "ugs/kg");
  EXPECT_EQ(view_text::RateUnitLabel(0, "mg", "ug"), "mgs/min");
  EXPECT_EQ(view_text::RateUnitLabel(1, "mg", "ug"), "mgs/hour");
  EXPECT_EQ(view_text::RateUnitLabel(2, "mg", "ug"), "mgs/kg/min");
  EXPECT_EQ(view_text::RateUnitLabel(3, "mg", "ug"), "ugs/kg/min");
  EXPECT_EQ(view_text::RateUnitLabel(4, "mg", "ug"), "mgs/kg/hour");
  EXPECT_EQ(view_text::ConcentrationUnitLabel("ng"), "ng/ml");
}

TEST(ViewTextsTest, PumpRateInDoseUnits) {
  // 12 ml/h of 10 mg/ml for 80 kg: 120 mg/h.
  EXPECT_DOUBLE_EQ(view_text::RateInDoseUnits(12, 10, 80, 0), 2.0);
  EXPECT_DOUBLE_EQ(view_text::RateInDoseUnits(12, 10, 80, 1), 120.0);
  EXPECT_DOUBLE_EQ(view_text::RateInDoseUnits(12, 10, 80, 2), 0.025);
  EXPECT_DOUBLE_EQ(view_text::RateInDoseUnits(12, 10, 80, 3), 25.0);
  EXPECT_DOUBLE_EQ(view_text::RateInDoseUnits(12, 10, 80, 4), 1.5);
  // No weight yet: nothing is divided by zero.
  EXPECT_DOUBLE_EQ(view_text::RateInDoseUnits(12, 10, 0, 2), 0.0);
}

TEST(ViewTextsTest, ValueFormats) {
  EXPECT_EQ(view_text::Value(3.14159), "   3.14");
  EXPECT_EQ(view_text::Value(-1), "  -1.00");
  EXPECT_EQ(view_text::Nibp(120, 93.4, 80), "120/ 93/ 80");
  EXPECT_EQ(view_text::AnalgesiaIndex(1.5, 2), "   1.50/   2.00");
}

}  // namespace
