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

constexpr std::int32_t kKetamine = 9;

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

TEST_F(ConfigurationWindowTest, DataExchangeRefusesWhatIsNoFiniteNumber) {
  for (const char* age : {"nan", "-nan", "inf", "4O", ""}) {
    ui.Clear();
    auto window = Open();
    window->ControlAs<QLineEdit>(1008)->setText(QString::fromLatin1(age));
    EXPECT_FALSE(window->TryStart()) << age;
    EXPECT_EQ(Messages(), std::vector<std::string>{"Please enter a number between 0 and 150."})
        << age;
    EXPECT_DOUBLE_EQ(c.ageYears, 25) << age;
  }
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

// The syringe contents: the drug's default, editable with the drug section; a value of the
// user's own reaches the configuration, the default itself stays "the default" (0), and
// contents above the drug's strongest preparation keep the dialog open.
TEST_F(ConfigurationWindowTest, SyringeContentsAreTheDefaultUnlessTheUserNamesThem) {
  struct Case {
    std::int32_t drug;
    const char* typed;
    bool starts;
    double configured;
  };
  const std::vector<Case> cases = {
      {1, nullptr, true, 0},  // alfentanil as it comes: 500 ug/ml
      {1, "500", true, 0},    // the default typed in is still the default
      {1, "1000", true, 1000},
      {0, "60", false, 0},  // fentanyl comes at 50 ug/ml at most
  };
  int round = 0;
  for (const Case& k : cases) {
    ui.Clear();
    // A file of its own each time, so that no overwrite question comes in between.
    c.patientName = "Syringe" + std::to_string(++round);
    c.drugIndex = k.drug;
    c.setIndex = 0;
    c.infusateConcentration = 0;
    auto window = Open();
    auto* infusate = window->ControlAs<QLineEdit>(1021);
    EXPECT_FALSE(infusate->isEnabled());
    if (k.drug == 1) {
      EXPECT_EQ(infusate->text().toStdString(), "500");
    }
    window->ControlAs<QCheckBox>(1231)->click();
    EXPECT_TRUE(infusate->isEnabled());
    if (k.typed != nullptr) {
      infusate->setText(QString::fromLatin1(k.typed));
    }
    EXPECT_EQ(window->TryStart(), k.starts) << testing::PrintToString(Messages());
    if (k.starts) {
      EXPECT_DOUBLE_EQ(c.infusateConcentration, k.configured) << k.typed;
      EXPECT_TRUE(Messages().empty());
    } else {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].rfind("Please enter an infusate concentration above 0 and at most "
                                    "50 ug/ml for ",
                                    0),
                0u)
          << Messages()[0];
    }
  }
}

// Effect-site steering of a set without an effect site would steer the plasma instead: the
// dialog says so and stays open for another mode or set.
TEST_F(ConfigurationWindowTest, EffectSiteSteeringNeedsASetWithAnEffectSite) {
  c.drugIndex = kKetamine;
  c.setIndex = 0;
  c.mode = 2;
  auto window = Open();
  EXPECT_FALSE(window->TryStart());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("has no effect site: effect-site steering steers the plasma "
                               "concentration instead"),
            std::string::npos)
      << Messages()[0];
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

TEST(ClosedLoopModelsWindowTest, ANonFiniteTimeoutKeepsTheDialogOpenAndTheTablesAsTheyWere) {
  ClosedLoopTables tables;
  double bisTau = 13.028;
  double nibpTau = bisTau;
  CClosedLoopModelsWindow window(tables, bisTau, nibpTau, "ug");
  const float c0 = tables.startingValues[2][HillParameters::kC0];
  window.show();
  window.Field(1216)->setText(QStringLiteral("4.25"));
  window.Field(1049)->setText(QStringLiteral("nan"));
  window.accept();
  EXPECT_TRUE(window.isVisible());
  EXPECT_DOUBLE_EQ(bisTau, 13.028);
  EXPECT_FLOAT_EQ(tables.startingValues[2][HillParameters::kC0], c0);
  // A table field without a finite number keeps its value.
  window.Field(1049)->setText(QStringLiteral("30"));
  window.Field(1216)->setText(QStringLiteral("inf"));
  window.accept();
  EXPECT_FALSE(window.isVisible());
  EXPECT_DOUBLE_EQ(bisTau, 30.0 / std::log(10.0));
  EXPECT_FLOAT_EQ(tables.startingValues[2][HillParameters::kC0], c0);
}

TEST(UserMessageWindowTest, TextGetsItsLineEndAndSixtyCharactersAtMost) {
  CUserMessageWindow window("Intubation ");
  EXPECT_EQ(window.Text(), "Intubation \n");
  window.Edit()->setText(QString(61, QLatin1Char('x')));
  EXPECT_EQ(window.Text(), std::string(60, 'x') + "\n");
}

}  // namespace
