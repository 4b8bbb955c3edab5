#include "ui/configuration_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <fstream>

#include "pk/pk_model.h"
#include "platform/recording_user_interface.h"
#include "platform/virtual_clock.h"
#include "testing/temp_dir.h"
#include "ui/closed_loop_models_window.h"
#include "ui/user_message_window.h"

namespace {

class ConfigurationWindowTest : public ::testing::Test {
 protected:
  ConfigurationWindowTest() {
    c.path = dir.path().string() + "/";
    c.patientName = "Test";
    c.mode = 1;
    c.initialConcentration = 3;
  }

  std::unique_ptr<CConfigurationWindow> Open() {
    return std::make_unique<CConfigurationWindow>(c, model, tables, ui, clock, nullptr);
  }
  std::vector<std::string> Messages() const { return ui.MessageTexts(); }

  testing_support::TempDir dir;
  settings::SessionConfiguration c;
  CPkModel model;
  ClosedLoopTables tables;
  platform::RecordingUserInterface ui;
  platform::VirtualClock clock{1'700'000'000};
};

TEST_F(ConfigurationWindowTest, AcceptedValuesReachTheConfiguration) {
  auto window = Open();
  EXPECT_EQ(window->ControlAs<QLineEdit>(1015)->text().toStdString(), "Test20231114");
  window->ControlAs<QLineEdit>(1008)->setText(QStringLiteral("44"));
  window->ControlAs<QLineEdit>(1000)->setText(QStringLiteral("81.5"));
  ASSERT_TRUE(window->TryStart()) << testing::PrintToString(Messages());
  EXPECT_DOUBLE_EQ(c.ageYears, 44);
  EXPECT_DOUBLE_EQ(c.weightKg, 81.5);
  EXPECT_EQ(c.fileName, "Test20231114");
  EXPECT_FALSE(window->ControlAs<QLabel>(1050)->text().isEmpty());
}

TEST_F(ConfigurationWindowTest, HeightOutsideItsRangeIsRefusedWithTheHeightMessage) {
  for (const char* height : {"40", "260"}) {
    ui.Clear();
    auto window = Open();
    window->ControlAs<QLineEdit>(1008)->setText(QStringLiteral("30"));
    window->ControlAs<QLineEdit>(1007)->setText(QString::fromLatin1(height));
    EXPECT_FALSE(window->TryStart());
    EXPECT_EQ(
        Messages(),
        std::vector<std::string>{"Please enter an integer between 50 and 250 for patient's height"})
        << height;
  }
}

TEST_F(ConfigurationWindowTest, DataExchangeRefusesNumbersOutsideItsRanges) {
  auto window = Open();
  window->ControlAs<QLineEdit>(1008)->setText(QStringLiteral("151"));
  EXPECT_FALSE(window->TryStart());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Please enter a number between 0 and 150."});
}

TEST_F(ConfigurationWindowTest, HarvardPumpNeedsASyringeType) {
  c.devices.pumpType = 3;
  c.devices.pumpPort = 2;
  c.devices.syringeType = 0;
  auto window = Open();
  EXPECT_EQ(window->ControlAs<QComboBox>(999)->currentIndex(), 3);
  EXPECT_FALSE(window->TryStart());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Please enter a syringe type for Harvard pump"});
}

TEST_F(ConfigurationWindowTest, StoredAlarisPumpOpensAsSimulation) {
  c.devices.pumpType = 4;
  c.devices.pumpPort = 3;
  auto window = Open();
  EXPECT_EQ(window->ControlAs<QComboBox>(999)->currentIndex(), 0);
  EXPECT_EQ(window->ControlAs<QComboBox>(1033)->currentIndex(), 0);
}

TEST_F(ConfigurationWindowTest, StoredClosedLoopModeSurvivesUntilTheModeSectionIsTouched) {
  c.mode = 4;
  c.bisTargetPercent = 50;
  {
    auto window = Open();
    EXPECT_FALSE(window->Control(1004)->isVisibleTo(window.get()));
    ASSERT_TRUE(window->TryStart()) << testing::PrintToString(Messages());
    EXPECT_EQ(c.mode, 4);
  }
  auto window = Open();
  window->ControlAs<QCheckBox>(1042)->click();
  EXPECT_EQ(c.mode, 3);
  EXPECT_TRUE(window->ControlAs<QRadioButton>(1163)->isChecked());
}

TEST_F(ConfigurationWindowTest, AnExistingSessionFileIsReplacedOnlyAfterYes) {
  std::ofstream(dir.File("Test20231114.plr")) << "old";
  auto window = Open();
  ui.QueueAnswer(platform::MessageAnswer::kNo);
  EXPECT_FALSE(window->TryStart());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], dir.File("Test20231114.plr") + " file exists. Overwrite? ");
  ui.QueueAnswer(platform::MessageAnswer::kYes);
  EXPECT_TRUE(window->TryStart());
}

TEST_F(ConfigurationWindowTest, SectionsStayLockedUntilTheirSwitch) {
  auto window = Open();
  EXPECT_FALSE(window->Control(1014)->isEnabled());
  EXPECT_FALSE(window->Control(1217)->isEnabled());
  EXPECT_FALSE(window->Control(1161)->isEnabled());
  window->ControlAs<QCheckBox>(1231)->click();
  EXPECT_TRUE(window->Control(1217)->isEnabled());
  EXPECT_TRUE(window->Control(999)->isEnabled());
  // Port, parity and handshake only for a real pump; the syringe only for the Harvard.
  EXPECT_FALSE(window->Control(1033)->isEnabled());
  window->ControlAs<QComboBox>(999)->setCurrentIndex(3);
  EXPECT_TRUE(window->Control(1033)->isEnabled());
  EXPECT_TRUE(window->Control(1253)->isEnabled());
  EXPECT_EQ(window->ControlAs<QComboBox>(1033)->currentIndex(), 2);  // "Com2"
  window->ControlAs<QComboBox>(999)->setCurrentIndex(0);
  EXPECT_EQ(window->ControlAs<QComboBox>(1033)->currentIndex(), 0);
}

TEST_F(ConfigurationWindowTest, ChangingTheDrugShowsItsUnitsAndSets) {
  auto window = Open();
  window->ControlAs<QCheckBox>(1231)->click();
  auto* drugs = window->ControlAs<QComboBox>(1217);
  ASSERT_GT(drugs->count(), 5);
  std::vector<std::string> sets;
  for (int drug = 0; drug < drugs->count(); ++drug) {
    drugs->setCurrentIndex(drug);
    EXPECT_EQ(window->ControlAs<QComboBox>(1017)->currentIndex(), 0) << drug;
    EXPECT_EQ(window->ControlAs<QLabel>(1058)->text().toStdString(),
              std::string(model.concentrationUnit))
        << drug;
    EXPECT_GT(window->ControlAs<QComboBox>(1036)->count(), 0) << drug;
  }
}

TEST(ClosedLoopModelsWindowTest, SampleTimeoutRoundTripsThroughItsTimeConstant) {
  ClosedLoopTables tables;
  tables.startingValues[2][HillParameters::kC0] = 3.5f;
  double bisTau = 13.028;
  double nibpTau = 13.028;
  {
    CClosedLoopModelsWindow window(tables, bisTau, nibpTau, "ug");
    EXPECT_EQ(window.Field(1049)->text().toStdString(), "30");
    EXPECT_EQ(window.Field(1216)->text().toStdString(), "3.5");
    window.Field(1216)->setText(QStringLiteral("4.25"));
    window.Field(1049)->setText(QStringLiteral("30"));
    window.accept();
  }
  EXPECT_DOUBLE_EQ(bisTau, 30.0 / std::log(10.0));
  EXPECT_FLOAT_EQ(tables.startingValues[2][HillParameters::kC0], 4.25f);
  CClosedLoopModelsWindow again(tables, bisTau, nibpTau, "ug");
  EXPECT_EQ(again.Field(1049)->text().toStdString(), "30");
  // Cancel leaves the tables as they are.
  again.Field(1216)->setText(QStringLiteral("9"));
  again.reject();
  EXPECT_FLOAT_EQ(tables.startingValues[2][HillParameters::kC0], 4.25f);
}

TEST(UserMessageWindowTest, TextGetsItsLineEndAndSixtyCharactersAtMost) {
  CUserMessageWindow window("Intubation ");
  EXPECT_EQ(window.Text(), "Intubation \n");
  window.Edit()->setText(QString(61, QLatin1Char('x')));
  EXPECT_EQ(window.Text(), std::string(60, 'x') + "\n");
}

}  // namespace
