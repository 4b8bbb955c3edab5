#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "platform/recording_user_interface.h"
#include "platform/user_interface_warnings.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr std::int32_t kExternal = 19;
const std::string kMessageTail =
    " , external kinetics file cannot be opened for reading or some lines are invalid.";

class SessionHost : public PkModelHost {
 public:
  std::int32_t GetRelativeTime() const override { return 0; }
  void WriteErrorText(std::string_view) override {}
  void ReportModelWarning(std::string_view text) override { platform::ShowWarning(ui, text); }
  int GetPumpType() const override { return 0; }
  int GetSyringeType() const override { return 0; }

  platform::RecordingUserInterface ui;
};

// The lines of a valid file: an mg drug with an effect site and a fixed central volume.
std::vector<std::string> ValidLines() {
  return {"mydrug", "Smith's", "free text, not read",
          "1",      "1",       "0",
          "10",     "8",       "2.5",
          "0.5",    "4.5",     "0.12",
          "0.2",    "0.05",    "0.1",
          "0.004",  "0.33"};
}

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + end;
  }
  return text;
}

class KineticFileTest : public ::testing::Test {
 protected:
  KineticFileTest() { model.SetDocument(&host); }

  void Read(const std::string& bytes) {
    const std::string path = dir.File("drug.kin");
    WriteFileBytes(path, bytes);
    model.SetKineticFileName(path);
    model.ReadKineticFile(kExternal);
  }
  void ReadLines(const std::vector<std::string>& lines) { Read(Join(lines, "\n")); }

  void ExpectRefused() {
    EXPECT_STREQ(model.externalSet.label, "Invalid file");
    EXPECT_STREQ(model.externalDrugRow, "External");
    const ExternalKineticSet& set = model.externalSet;
    EXPECT_FLOAT_EQ(set.defaultSyringeConcentration, 1.0f);
    EXPECT_EQ(set.unitType, 1);
    EXPECT_STREQ(set.amountUnit, "ug");
    EXPECT_STREQ(set.concentrationUnit, "ng");
    EXPECT_FLOAT_EQ(set.maxConcentration, 4.0f);
    EXPECT_FLOAT_EQ(set.initialTarget, 0);
    EXPECT_FLOAT_EQ(set.maxRate, 1.0f);
    EXPECT_FLOAT_EQ(set.ke0, 0);
    EXPECT_FLOAT_EQ(set.Vc, 1.0f);
    for (float k : {set.k10, set.k12, set.k13, set.k21, set.k31}) {
      EXPECT_FLOAT_EQ(k, 0.1f);
    }
    EXPECT_EQ(set.weightProportional, 0);
    EXPECT_EQ(set.hasEffectSite, 0);
    EXPECT_EQ(host.ui.MessageTexts(),
              std::vector<std::string>{model.kineticFileName + kMessageTail});
  }

  TempDir dir;
  SessionHost host;
  CPkModel model;
};

TEST_F(KineticFileTest, ValidFileWithCrLfLineEnds) {
  Read(Join(ValidLines(), "\r\n"));
  EXPECT_TRUE(host.ui.MessageTexts().empty());
  const ExternalKineticSet& set = model.externalSet;
  EXPECT_STREQ(set.label, "Smith's");
  EXPECT_STREQ(model.externalDrugRow, "mydrug");
  EXPECT_EQ(set.unitType, 0);  // 1 in the file means mg
  EXPECT_STREQ(set.amountUnit, "mg");
  EXPECT_STREQ(set.concentrationUnit, "ug");
  EXPECT_EQ(set.hasEffectSite, 1);
  EXPECT_EQ(set.weightProportional, 0);
  EXPECT_FLOAT_EQ(set.defaultSyringeConcentration, 10);
  EXPECT_FLOAT_EQ(set.maxConcentration, 8);
  EXPECT_FLOAT_EQ(set.initialTarget, 2.5f);
  EXPECT_FLOAT_EQ(set.maxRate, 0.5f);
  EXPECT_FLOAT_EQ(set.Vc, 4.5f);
  EXPECT_FLOAT_EQ(set.k10, 0.12f);
  EXPECT_FLOAT_EQ(set.k12, 0.2f);
  EXPECT_FLOAT_EQ(set.k13, 0.05f);
  EXPECT_FLOAT_EQ(set.k21, 0.1f);
  EXPECT_FLOAT_EQ(set.k31, 0.004f);
  EXPECT_FLOAT_EQ(set.ke0, 0.33f);

  EXPECT_EQ(drug_catalogue::LowerCaseName(kExternal, model), "mydrug");
  std::vector<std::string> sets;
  EXPECT_EQ(model.FillSetList(sets, kExternal), 0);
  EXPECT_EQ(sets, std::vector<std::string>{"Smith's"});
  EXPECT_DOUBLE_EQ(drug_catalogue::DefaultSyringeConcentration(kExternal, 0, model), 10);
}

TEST_F(KineticFileTest, WithoutEffectSiteKe0IsTenButLine17MustExist) {
  std::vector<std::string> lines = ValidLines();
  lines[4] = "0";
  lines[16] = "not read";
  ReadLines(lines);
  EXPECT_TRUE(host.ui.MessageTexts().empty());
  EXPECT_FLOAT_EQ(model.externalSet.ke0, 10);
  EXPECT_EQ(model.externalSet.hasEffectSite, 0);

  lines.pop_back();
  ReadLines(lines);
  ExpectRefused();
}

TEST_F(KineticFileTest, LastLineWithoutLineEndIsRead) {
  Read(Join(ValidLines(), "\n").substr(0, Join(ValidLines(), "\n").size() - 1));
  EXPECT_TRUE(host.ui.MessageTexts().empty());
  EXPECT_FLOAT_EQ(model.externalSet.ke0, 0.33f);
}

struct NameCase {
  const char* line1;
  const char* line2;
  const char* drugName;  // nullptr: the file is refused
};

// Line 1 with its line end must be shorter than 15 characters, line 2 shorter than 50; each
// gives its first word.
const NameCase kNameCases[] = {
    {"abcdefgh", "label", "abcdefgh"},
    {"abcdefghijklm", "label", "abcdefghijklm"},
    {"abcdefghijklmn", "label", nullptr},
    {"two words", "label", "two"},
    {"", "label", nullptr},
    {"   ", "label", nullptr},
    {"name", "", nullptr},
    {"name", "012345678901234567890123456789012345678901234567", "name"},
    {"name", "0123456789012345678901234567890123456789012345678", nullptr},
};

TEST_F(KineticFileTest, LengthsOfTheNameAndLabelLines) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.line1 << "\" \"" << c.line2 << '"');
    host.ui.Clear();
    std::vector<std::string> lines = ValidLines();
    lines[0] = c.line1;
    lines[1] = c.line2;
    ReadLines(lines);
    if (c.drugName == nullptr) {
      ExpectRefused();
    } else {
      EXPECT_TRUE(host.ui.MessageTexts().empty());
      EXPECT_STREQ(model.externalDrugRow, c.drugName);
    }
  }
}

TEST_F(KineticFileTest, UnitTypeCodeOfTheFileIsTheCataloguesInverse) {
  std::vector<std::string> bolus;
  std::vector<std::string> lines = ValidLines();
  ReadLines(lines);
  model.FillBolusUnitList(bolus, kExternal);
  EXPECT_EQ(bolus, (std::vector<std::string>{"mg", "mg/kg", "ug/kg"}));
  lines[3] = "2";
  ReadLines(lines);
  model.FillBolusUnitList(bolus, kExternal);
  EXPECT_EQ(bolus, (std::vector<std::string>{"ug", "ug/kg", "ng/kg"}));
  EXPECT_STREQ(model.externalSet.concentrationUnit, "ng");
}

TEST_F(KineticFileTest, WeightProportionalCentralVolume) {
  std::vector<std::string> lines = ValidLines();
  lines[5] = "1";
  lines[10] = "0.2";
  ReadLines(lines);
  model.weight = 70;
  model.drug = kExternal;
  EXPECT_EQ(drug_catalogue::ApplyParameterSet(model), 1);
  EXPECT_NEAR(model.Vc, 14, 1e-5);
  EXPECT_STREQ(model.setLabel, "Smith's");
  EXPECT_STREQ(model.amountUnit, "mg");
}

TEST_F(KineticFileTest, EmptyPathGivesTheMessageWithAnEmptyPath) {
  model.SetKineticFileName("");
  model.ReadKineticFile(kExternal);
  ExpectRefused();
  EXPECT_EQ(host.ui.MessageTexts().front(), kMessageTail);
}

TEST_F(KineticFileTest, MissingFileIsRefused) {
  model.SetKineticFileName(dir.File("absent.kin"));
  model.ReadKineticFile(kExternal);
  ExpectRefused();
}

struct DamageCase {
  const char* what;
  std::size_t line;  // 0-based
  std::string text;
};

TEST_F(KineticFileTest, DamagedFilesGiveTheSafeDefaults) {
  const DamageCase cases[] = {
      {"not a number", 11, "abc"},
      {"blank number line", 8, ""},
      {"not an integer", 4, "yes"},
      {"integer out of range", 5, "99999999999"},
      {"not a finite number", 10, "nan"},
      {"infinite", 12, "1e99"},
      {"line longer than 799 characters", 2, std::string(799, 'x')},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    host.ui.Clear();
    // A good file first, so that a refusal has to replace real values.
    ReadLines(ValidLines());
    ASSERT_STREQ(model.externalSet.label, "Smith's");
    std::vector<std::string> lines = ValidLines();
    lines[c.line] = c.text;
    ReadLines(lines);
    ExpectRefused();
  }
}

TEST_F(KineticFileTest, ShortFileIsRefused) {
  std::vector<std::string> lines = ValidLines();
  lines.resize(10);
  ReadLines(lines);
  ExpectRefused();
}

TEST_F(KineticFileTest, NumbersReadAsTheCReadsThem) {
  std::vector<std::string> lines = ValidLines();
  lines[3] = "  1 mg";               // leading blanks, trailing words
  lines[6] = " 12.5 mg/ml";          //
  lines[2] = std::string(798, 'x');  // the longest line taken
  ReadLines(lines);
  EXPECT_TRUE(host.ui.MessageTexts().empty());
  EXPECT_EQ(model.externalSet.unitType, 0);
  EXPECT_FLOAT_EQ(model.externalSet.defaultSyringeConcentration, 12.5f);
}

TEST_F(KineticFileTest, OtherDrugsReadNothing) {
  model.SetKineticFileName("");
  model.ReadKineticFile(7);
  EXPECT_TRUE(host.ui.MessageTexts().empty());
  EXPECT_STREQ(model.externalDrugRow, "external       ");
  EXPECT_STREQ(model.externalSet.label, "");
}

// Without a session the message goes to the user interface the model was built with.
TEST(KineticFileWithoutSessionTest, MessageGoesToTheModelsOwnUserInterface) {
  platform::RecordingUserInterface ui;
  platform::UserInterfaceWarnings warnings{&ui};
  CPkModel model(&warnings);
  model.SetKineticFileName("/nonexistent/x.kin");
  model.ReadKineticFile(kExternal);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"/nonexistent/x.kin" + kMessageTail});
}

// A model that belongs to a session tells its warnings to the session alone.
TEST(KineticFileWithoutSessionTest, WithASessionTheMessageGoesToTheSession) {
  platform::RecordingUserInterface own;
  platform::UserInterfaceWarnings warnings{&own};
  SessionHost host;
  CPkModel model(&warnings);
  model.SetDocument(&host);
  model.SetKineticFileName("/nonexistent/x.kin");
  model.ReadKineticFile(kExternal);
  EXPECT_EQ(host.ui.MessageTexts(), std::vector<std::string>{"/nonexistent/x.kin" + kMessageTail});
  EXPECT_TRUE(own.MessageTexts().empty());
}

}  // namespace
