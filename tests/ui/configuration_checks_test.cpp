#include "ui/configuration_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using settings::SessionConfiguration;

platform::LocalDateTime Date(int year, int month, int day) {
  platform::LocalDateTime date;
  date.year = year;
  date.month = month;
  date.day = day;
  return date;
}

TEST(ConfigurationChecksTest, ProposedFileNameIsCleanedNameAndDate) {
  const platform::LocalDateTime date = Date(2026, 4, 9);
  EXPECT_EQ(configuration_checks::ProposeFileName("Jan Peeters", date), "JanPeeters20260409");
  // Everything from a dot on goes, the date included.
  EXPECT_EQ(configuration_checks::ProposeFileName("J. Peeters", date), "J");
  EXPECT_EQ(
      configuration_checks::ProposeFileName("a!b&c(d)e+f,g-h/i:j;k=l?m\\n^o{p|q}r~s@t\tu", date),
      "abcdefghijklmnopqrstu20260409");
  EXPECT_EQ(configuration_checks::ProposeFileName("\xB5Mol\xE9\xE8", date), "uMolee20260409");
  EXPECT_EQ(configuration_checks::ProposeFileName(std::string(120, 'x'), date),
            std::string(99, 'x') + "20260409");
}

TEST(ConfigurationChecksTest, ChecksRunInOrderAndNameTheFirstProblem) {
  struct Case {
    std::function<void(SessionConfiguration&)> edit;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[](SessionConfiguration&) {}, ""},
      {[](SessionConfiguration& c) {
         c.ageYears = 0;
         c.heightCm = 40;
       },
       "Please enter an integer between 1 and 120 for patient's age"},
      {[](SessionConfiguration& c) { c.weightKg = 201; },
       "Please enter an integer between 3 and 200 for patient's weight"},
      {[](SessionConfiguration& c) { c.heightCm = 40; },
       "Please enter an integer between 50 and 250 for patient's height"},
      {[](SessionConfiguration& c) { c.heightCm = 260; },
       "Please enter an integer between 50 and 250 for patient's height"},
      {[](SessionConfiguration& c) { c.timeIncrementSeconds = 51; },
       "Please enter an integer between 0 and 50 for time increment"},
      {[](SessionConfiguration& c) { c.storeIntervalSeconds = 51; },
       "Please enter an integer between 0 and 50 for data store "},
      {[](SessionConfiguration& c) {
         c.devices.pumpType = 3;
         c.devices.syringeType = 0;
       },
       "Please enter a syringe type for Harvard pump"},
      {[](SessionConfiguration& c) {
         c.mode = 1;
         c.initialConcentration = 10.5;
       },
       "Please enter a value between 0.0 and 10.0 for initial concentration "},
      {[](SessionConfiguration& c) {
         c.mode = 3;
         c.initialConcentration = 10.5;
       },
       ""},
      {[](SessionConfiguration& c) {
         c.mode = 4;
         c.bisTargetPercent = 29;
       },
       "Please enter a value between 30.0 and 100.0 for BIS target "},
      {[](SessionConfiguration& c) {
         c.devices.pumpType = 4;
         c.devices.pumpId = 251;
       },
       "Please enter an integer between 1 and 250 for pump ID"},
      {[](SessionConfiguration& c) {
         c.devices.pumpType = 2;
         c.devices.pumpId = 7;
       },
       "Please enter an integer between 1 and 6 for pump ID"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SessionConfiguration c;
    c.mode = 1;
    c.initialConcentration = 3;
    cases[i].edit(c);
    EXPECT_EQ(configuration_checks::FirstProblem(c), cases[i].message) << "case " << i;
  }
}

TEST(ConfigurationChecksTest, FileQuestionsNameThePath) {
  EXPECT_EQ(configuration_checks::OverwriteQuestion("/data/case.plr"),
            "/data/case.plr file exists. Overwrite? ");
  EXPECT_EQ(configuration_checks::AccessProblem("/data/case.plr"),
            "/data/case.plr cannot be accessed. The file may be currently\t\t\tin use or "
            "write-protected or the drive may be full. ");
}

}  // namespace
