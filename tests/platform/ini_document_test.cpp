#include "platform/ini_document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using platform::IniDocument;

// Bytes that mean something to the reader or the escapes, and now and then any other byte.
std::string RandomText(std::mt19937& random, std::size_t longest) {
  static const std::string kMeaningful = "[]=;#\\xstnr0aF \t\r\n";
  std::string text;
  const std::size_t length = random() % (longest + 1);
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(random() % 4 == 0 ? static_cast<char>(1 + random() % 255)
                                     : kMeaningful[random() % kMeaningful.size()]);
  }
  return text;
}

// Whatever a damaged or hand-edited file holds, reading it never fails, and what is written back
// reads as the same settings: writing it once more gives the same text.
TEST(IniDocumentTest, AnyTextReadsAndItsWrittenFormReadsBackTheSame) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random, 80);
    const std::string written = IniDocument::Parse(text).Serialize();
    ASSERT_EQ(IniDocument::Parse(written).Serialize(), written) << text;
  }
}

// Every section, name and value a store accepts comes back byte for byte, next to what the file
// held before.
// A value under an empty section or name could be written but never read back: refused.
TEST(IniDocumentTest, EmptySectionOrNameIsRefused) {
  IniDocument document;
  EXPECT_FALSE(document.Set("", "Mode", "1"));
  EXPECT_FALSE(document.Set("System", "", "1"));
  EXPECT_TRUE(document.Set("System", "Mode", ""));
  ASSERT_NE(document.Find("System", "Mode"), nullptr);
  EXPECT_EQ(*document.Find("System", "Mode"), "");
  EXPECT_EQ(document.Serialize().find("[]"), std::string::npos);
}

TEST(IniDocumentTest, StoredValuesComeBackByteForByte) {
  std::mt19937 random(12);
  for (int round = 0; round < 3000; ++round) {
    IniDocument document = IniDocument::Parse(RandomText(random, 40));
    std::string section;
    std::string name;
    while (section.empty()) {
      section = RandomText(random, 12);
    }
    while (name.empty()) {
      name = RandomText(random, 12);
    }
    const std::string value = RandomText(random, 20);
    ASSERT_TRUE(document.Set(section, name, value));
    const IniDocument read = IniDocument::Parse(document.Serialize());
    const std::string* found = read.Find(section, name);
    ASSERT_NE(found, nullptr) << section << " / " << name;
    EXPECT_EQ(*found, value) << section << " / " << name;
  }
}

}  // namespace
