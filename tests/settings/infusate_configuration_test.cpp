#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "pk/pk_model.h"
#include "settings/session_configuration.h"

namespace {

using settings::SessionConfiguration;

constexpr std::int32_t kFentanyl = 0;
constexpr std::int32_t kDexmedetomidine = 3;
constexpr std::int32_t kHorseStudy = 1;
constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kMarsh = 8;
constexpr std::int32_t kKetamine = 9;

// The configuration of drug and set with the model given them, as the session start does.
struct Configured {
  Configured(std::int32_t drug, std::int32_t set, double infusate) {
    c.drugIndex = drug;
    c.setIndex = set;
    c.infusateConcentration = infusate;
    model.SetPatient("", 170, 0, 40, 70.0f, 0, drug, set, 10, 0.0f);
  }
  SessionConfiguration c;
  CPkModel model;
};

TEST(InfusateConfiguration, SyringeContentsAboveTheDrugsStrongestPreparationAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::int32_t drug, set;
    double infusate;
    const char* message;
  } cases[] = {
      {kPropofol, kMarsh, 0, ""},  // the drug's default
      {kPropofol, kMarsh, 10, ""},
      {kPropofol, kMarsh, 20, ""},
      {kPropofol, kMarsh, 20.5,
       "Please enter an infusate concentration above 0 and at most 20 mg/ml for Propofol "
       "(propofol 2 % emulsion, 20 mg/ml); 20.5 mg/ml is refused"},
      {kPropofol, kMarsh, -1,
       "Please enter an infusate concentration above 0 and at most 20 mg/ml for Propofol "
       "(propofol 2 % emulsion, 20 mg/ml); -1 mg/ml is refused"},
      {kPropofol, kMarsh, nan,
       "Please enter an infusate concentration above 0 and at most 20 mg/ml for Propofol "
       "(propofol 2 % emulsion, 20 mg/ml); nan mg/ml is refused"},
      {kFentanyl, 0, 50, ""},
      {kFentanyl, 0, 500,
       "Please enter an infusate concentration above 0 and at most 50 ug/ml for Fentanyl "
       "(fentanyl citrate 50 ug/ml); 500 ug/ml is refused"},
      {kDexmedetomidine, kHorseStudy, 5000, ""},
  };
  for (const auto& t : cases) {
    Configured configured(t.drug, t.set, t.infusate);
    EXPECT_EQ(settings::InfusateProblem(configured.c, configured.model), t.message) << t.infusate;
    EXPECT_EQ(settings::ValidateConfiguration(configured.c, configured.model), t.message)
        << t.infusate;
  }
}

TEST(InfusateConfiguration, EffectSiteSteeringOfASetWithoutEffectSiteIsSaidPlainly) {
  Configured ketamine(kKetamine, 0, 0);
  ketamine.c.mode = settings::configured_mode::kEffectSiteSteering;
  EXPECT_EQ(settings::EffectSiteSteeringProblem(ketamine.c, ketamine.model),
            "Ketamine, set \"" + std::string(ketamine.model.setLabel) +
                "\" has no effect site: effect-site steering steers the plasma concentration "
                "instead");
  ketamine.c.mode = settings::configured_mode::kPlasmaSteering;
  EXPECT_EQ(settings::EffectSiteSteeringProblem(ketamine.c, ketamine.model), "");

  Configured propofol(kPropofol, kMarsh, 0);
  propofol.c.mode = settings::configured_mode::kEffectSiteSteering;
  EXPECT_EQ(settings::EffectSiteSteeringProblem(propofol.c, propofol.model), "");
}

}  // namespace
