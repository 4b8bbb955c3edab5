#include "ui/numeric_entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

namespace {

// A view with one entry and a status line to which the focus goes home.
class NumericEntryTest : public ::testing::Test {
 protected:
  explicit NumericEntryTest(float minimum = 0.0f, float maximum = 99999.0f)
      : entry(new CNumericEntry(1100, minimum, maximum)), home(new QLineEdit) {
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(entry);
    layout->addWidget(home);
    entry->SetFocusHome(home);
    entry->SetAcceptHandler([this](int id, float value) { accepted.emplace_back(id, value); });
    entry->SetWarningHandler([this](const std::string& text) { warnings.push_back(text); });
    view.show();
    QApplication::setActiveWindow(&view);
    home->setFocus();
  }

  void Enter() {
    entry->setFocus();
    if (!entry->IsEditing()) {
      QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
      QApplication::sendEvent(entry, &focusIn);
    }
  }
  void Type(const char* keys) { QTest::keyClicks(entry, QString::fromLatin1(keys)); }
  void Press(Qt::Key key) { QTest::keyClick(entry, key); }

  QWidget view;
  CNumericEntry* entry;
  QLineEdit* home;
  std::vector<std::pair<int, float>> accepted;
  std::vector<std::string> warnings;
};

TEST_F(NumericEntryTest, TypingTakesFiveCharactersOfTheAllowedKinds) {
  struct Case {
    const char* keys;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"123456", "12345"},  // the sixth digit is refused
      {"1.2.3", "1.23"},    // the second dot is refused
      {"-12-3", "-123"},    // a minus only as the first character
      {"1,2,3", "1,23"},    // one comma
      {"1a2b", "12"},       // letters are refused
  };
  for (const Case& c : cases) {
    Enter();
    EXPECT_TRUE(entry->text().isEmpty()) << c.keys;  // entering the field empties it
    Type(c.keys);
    EXPECT_EQ(entry->text().toStdString(), c.text) << c.keys;
    Press(Qt::Key_Escape);
  }
}

TEST_F(NumericEntryTest, BackspaceIsRefused) {
  Enter();
  Type("12");
  Press(Qt::Key_Backspace);
  EXPECT_EQ(entry->text().toStdString(), "12");
}

TEST_F(NumericEntryTest, EnterAcceptsAValueInRangeAndShowsItWithTwoDecimals) {
  Enter();
  Type("12.5");
  Press(Qt::Key_Return);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].first, 1100);
  EXPECT_FLOAT_EQ(accepted[0].second, 12.5f);
  EXPECT_FLOAT_EQ(entry->GetValue(), 12.5f);
  EXPECT_FALSE(entry->IsEditing());
  EXPECT_EQ(entry->text().toStdString(), " 12.50");
  EXPECT_TRUE(entry->font().bold() == false);
}

TEST_F(NumericEntryTest, EscapeRestoresTheStoredValue) {
  entry->SetValue(4.0f);
  Enter();
  Type("77");
  Press(Qt::Key_Escape);
  EXPECT_TRUE(accepted.empty());
  EXPECT_FLOAT_EQ(entry->GetValue(), 4.0f);
  EXPECT_EQ(entry->text().toStdString(), "  4.00");
}

TEST_F(NumericEntryTest, EditingIsBoldAndSetValueDoesNotDisturbIt) {
  Enter();
  Type("3");
  EXPECT_TRUE(entry->font().bold());
  entry->SetValue(9.0f);
  EXPECT_EQ(entry->text().toStdString(), "3");
  Press(Qt::Key_Return);
  EXPECT_FLOAT_EQ(entry->GetValue(), 3.0f);
}

TEST_F(NumericEntryTest, SetValueOutsideTheRangeKeepsThePreviousValue) {
  entry->SetRange(0.0f, 10.0f);
  entry->SetValue(2.0f);
  entry->SetValue(11.0f);
  EXPECT_FLOAT_EQ(entry->GetValue(), 2.0f);
  EXPECT_EQ(entry->text().toStdString(), "  2.00");
}

class BisOffsetEntryTest : public NumericEntryTest {
 protected:
  BisOffsetEntryTest() : NumericEntryTest(-100.0f, 100.0f) {}
};

TEST_F(BisOffsetEntryTest, OutOfRangeShowsTheRangeAndKeepsTheTypedText) {
  Enter();
  Type("-150");
  Press(Qt::Key_Return);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Please enter a floating-point value between -100.00 and  100.00");
  EXPECT_TRUE(accepted.empty());
  EXPECT_EQ(entry->text().toStdString(), "-150");
  EXPECT_TRUE(entry->IsEditing());
  // The limits themselves are accepted.
  Press(Qt::Key_Escape);
  Enter();
  Type("-100");
  Press(Qt::Key_Return);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_FLOAT_EQ(accepted[0].second, -100.0f);
}

TEST_F(NumericEntryTest, ACommaWithoutDotIsTheDecimalSeparator) {
  Enter();
  Type("2,5");
  Press(Qt::Key_Return);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_FLOAT_EQ(accepted[0].second, 2.5f);
}

TEST_F(NumericEntryTest, KeepTextLeavesTheShownValueWhenEntered) {
  entry->SetKeepText(true);
  entry->SetValue(5.0f);
  Enter();
  EXPECT_EQ(entry->text().toStdString(), "  5.00");
}

// The edit keys keep to the typing rules: a paste is typed up to the first refused character,
// nothing is cut, and undo takes back the typing since the field took the focus.
TEST_F(NumericEntryTest, EditKeysKeepToTheTypingRules) {
  struct Case {
    const char* clipboard;
    const char* typedFirst;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"12.3.4", "", "12.3"},   // stops at the second dot
      {"2.5ml", "", "2.5"},     // stops at the letter
      {"123456", "", "12345"},  // five characters at most
      {"-4", "1", "1"},         // a minus only as the first character
      {"7", "1.", "1.7"},       // typed on after the keys
  };
  for (const Case& c : cases) {
    QApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
    Enter();
    Type(c.typedFirst);
    QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(entry->text().toStdString(), c.text) << c.clipboard;
    Press(Qt::Key_Escape);
  }

  Enter();
  Type("42");
  entry->selectAll();
  QTest::keyClick(entry, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(entry->text().toStdString(), "42");
  EXPECT_TRUE(entry->CanUndoTyping());
  QTest::keyClick(entry, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(entry->text().toStdString(), "");
  EXPECT_FALSE(entry->CanUndoTyping());
  Type("8");
  Press(Qt::Key_Return);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_FLOAT_EQ(accepted[0].second, 8.0f);
  EXPECT_FALSE(entry->CanUndoTyping());
}

TEST_F(NumericEntryTest, UndoOfTheKeptTextFieldGivesTheShownValueBack) {
  entry->SetKeepText(true);
  entry->SetValue(5.0f);
  Enter();
  Type("9");
  EXPECT_EQ(entry->text().toStdString(), "9");
  entry->UndoTyping();
  EXPECT_EQ(entry->text().toStdString(), "  5.00");
}

}  // namespace
