#include "platform/text_format.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using text_format::Trimmed;

TEST(TextFormatTest, TrimmedTakesOnlyTheGivenBlanksFromBothEnds) {
  struct Case {
    std::string_view text;
    std::string_view blanks;
    std::string_view trimmed;
  };
  for (const Case& c : {
           Case{" \tCom1 = /dev/ttyS0\t ", " \t", "Com1 = /dev/ttyS0"},
           Case{"  yes\r\n", " \t\r\n", "yes"},
           // A line end is no blank where the reader did not name it.
           Case{"  yes\r\n", " \t", "yes\r\n"},
           Case{"a", " ", "a"},
           Case{"", " \t", ""},
           Case{" \t \t", " \t", ""},
           Case{"\tinner  blanks stay\t", "\t", "inner  blanks stay"},
       }) {
    EXPECT_EQ(Trimmed(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
  }
}

}  // namespace
