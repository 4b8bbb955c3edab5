/*
 * Fixes the rules for settings as text: integers are plain decimal over the whole int32 range, and
 * names and texts are checked for what may be stored.
 */
#include "platform/settings_value_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using platform::FormatSettingsInteger;
using platform::ParseSettingsInteger;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(SettingsValueTextTest, IntegersAreDecimalTextOverTheWholeRange) {
  for (const std::int32_t value : {0, 1, -1, 450, 13028, kMin, kMax}) {
    EXPECT_EQ(ParseSettingsInteger(FormatSettingsInteger(value)), value) << value;
  }
  EXPECT_EQ(FormatSettingsInteger(kMin), "-2147483648");
  EXPECT_EQ(FormatSettingsInteger(kMax), "2147483647");
  // Leading zeros are accepted and do not switch to octal.
  EXPECT_EQ(ParseSettingsInteger("007"), 7);
}

TEST(SettingsValueTextTest, TextThatIsNotAWholeInt32IsNoNumber) {
  // The parser takes the whole text or nothing: "12abc" is not read as 12, and neither spaces nor
  // a plus sign are skipped. 2147483648 and -2147483649 each lie one past an end of the range.
  for (const char* text : {"", "-", "+5", " 5", "5 ", "12abc", "0x10", "1.5", "1e3", "2147483648",
                           "-2147483649", "99999999999999999999", "\xEF\xBC\x91"}) {
    EXPECT_EQ(ParseSettingsInteger(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(SettingsValueTextTest, NamesMustBeNonEmptyAndNothingMayHoldNul) {
  EXPECT_TRUE(platform::IsStorableSettingsName("Time seconds constant"));
  EXPECT_FALSE(platform::IsStorableSettingsName(""));
  EXPECT_FALSE(platform::IsStorableSettingsName(std::string("a\0b", 3)));
  // Unlike a name, a text may be empty.
  EXPECT_TRUE(platform::IsStorableSettingsText(""));
  EXPECT_TRUE(platform::IsStorableSettingsText("c:\\\t \x01\xFF"));
  EXPECT_FALSE(platform::IsStorableSettingsText(std::string("a\0", 2)));
}

}  // namespace
