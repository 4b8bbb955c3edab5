/*
 * Pins the text form that settings names and values take in an ini file, and the way back. Three
 * escape functions share one unescape function: a table fixes the exact output of each, a sweep
 * over byte values checks that unescaping undoes all three, and the last test shows which
 * backslash sequences pass through as plain text.
 */
#include "platform/ini_text_escaping.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::EscapeIniSectionName;
using platform::EscapeIniValue;
using platform::EscapeIniValueName;
using platform::UnescapeIni;

struct EscapeCase {
  std::string text;
  std::string value;
  std::string valueName;
  std::string sectionName;
};

TEST(IniTextEscapingTest, EscapedFormsStayReadable) {
  // Spaces are escaped only at the ends, so the inner one in " a b " stays. The value name is the
  // strictest form: it also hides = and a leading [, ; or #, so ";c#" becomes \x3Bc# with its last
  // # kept.
  const std::vector<EscapeCase> cases = {
      {"c:\\", "c:\\\\", "c:\\\\", "c:\\\\"},
      {"4.0\t1.0", "4.0\\t1.0", "4.0\\t1.0", "4.0\\t1.0"},
      {"BIS samples", "BIS samples", "BIS samples", "BIS samples"},
      {" a b ", "\\sa b\\s", "\\sa b\\s", "\\sa b\\s"},
      {" ", "\\s", "\\s", "\\s"},
      {"x=y", "x=y", "x\\x3Dy", "x=y"},
      {"[x]", "[x]", "\\x5Bx]", "[x]"},
      {";c#", ";c#", "\\x3Bc#", ";c#"},
      {"#c", "#c", "\\x23c", "#c"},
      {"a\r\nb", "a\\r\\nb", "a\\r\\nb", "a\\r\\nb"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F", "\\x01\\x1F\\x7F", "\\x01\\x1F\\x7F"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeIniValue(c.text), c.value) << c.text;
    EXPECT_EQ(EscapeIniValueName(c.text), c.valueName) << c.text;
    EXPECT_EQ(EscapeIniSectionName(c.text), c.sectionName) << c.text;
  }
}

// Every byte but NUL, alone, between letters and at either end, and the sequences that look
// like escapes, come back exactly.
TEST(IniTextEscapingTest, EveryByteButNulRoundTripsInEveryKind) {
  std::vector<std::string> texts = {"",     "\\",     "\\\\", "\\x41", "\\s",    "\\t",
                                    "\\x0", "  \t  ", "a\\",  "=[;#]", "\\\\x3D"};
  std::string allBytes;
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    // Escaping depends on position, so each byte is tried alone, inside and at both ends.
    texts.push_back(one);
    texts.push_back("a" + one + "b");
    texts.push_back(one + "ab" + one);
    allBytes += one;
  }
  texts.push_back(allBytes);
  const std::vector<std::function<std::string(std::string_view)>> escapes = {
      EscapeIniValue, EscapeIniValueName, EscapeIniSectionName};
  for (const auto& escape : escapes) {
    for (const auto& text : texts) {
      const std::string escaped = escape(text);
      EXPECT_EQ(UnescapeIni(escaped), text) << escaped;
      EXPECT_EQ(escaped.find_first_of(std::string("\t\r\n\x7F", 4)), std::string::npos);
      // front() and back() are undefined on an empty string.
      if (!escaped.empty()) {
        EXPECT_NE(escaped.front(), ' ');
        EXPECT_NE(escaped.back(), ' ');
      }
    }
  }
  // A raw = inside a name would end the name early when the line is read.
  for (const auto& text : texts) {
    EXPECT_EQ(EscapeIniValueName(text).find('='), std::string::npos) << text;
  }
}

TEST(IniTextEscapingTest, PlainBackslashesOfHandEditedFilesAreKept) {
  EXPECT_EQ(UnescapeIni("c:\\data\\"), "c:\\data\\");
  // \x counts as an escape only with two hex digits, in either case, and a value other than zero;
  // otherwise the text stays. \x41\x6a gives 0x41 and 0x6A, "Aj".
  EXPECT_EQ(UnescapeIni("\\x00"), "\\x00");
  EXPECT_EQ(UnescapeIni("\\x4"), "\\x4");
  EXPECT_EQ(UnescapeIni("\\xG1"), "\\xG1");
  EXPECT_EQ(UnescapeIni("\\x41\\x6a"), "Aj");
  EXPECT_EQ(UnescapeIni("\\q\\"), "\\q\\");
}

}  // namespace
