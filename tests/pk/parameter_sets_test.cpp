// Covariate-dependent parameter sets against the published formulas, worked out here by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"

namespace {

constexpr std::int32_t kAlfentanil = 1;
constexpr std::int32_t kDexmedetomidine = 3;
constexpr std::int32_t kThiopental = 4;
constexpr std::int32_t kMidazolam = 5;
constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kLidocaine = 8;
constexpr std::int32_t kRocuronium = 16;
constexpr std::int32_t kRemifentanil = 18;

struct Patient {
  double weight = 70;
  double height = 170;
  double age = 50;
  bool female = false;
  bool heartFailure = false;
  double leanBodyMass = 0;  // 0: from weight, height and gender
};

double LeanBodyMass(const Patient& p) {
  if (p.leanBodyMass > 0) {
    return p.leanBodyMass;
  }
  const double ratio = p.weight / p.height;
  return p.female ? 1.07 * p.weight - 148 * ratio * ratio : 1.1 * p.weight - 128 * ratio * ratio;
}

double BodySurfaceArea(const Patient& p) {
  return 0.007184 * std::pow(p.weight, 0.425) * std::pow(p.height, 0.725);
}

struct Expected {
  double Vc, k10, k12, k13, k21, k31;
};

class ParameterSetTest : public ::testing::Test {
 protected:
  int Apply(std::int32_t drug, std::int32_t pkSet, const Patient& p) {
    model.weight = static_cast<float>(p.weight);
    model.height = static_cast<float>(p.height);
    model.age = static_cast<float>(p.age);
    model.female = p.female ? 1 : 0;
    model.heartFailure = p.heartFailure ? 1 : 0;
    model.LBM = LeanBodyMass(p);
    model.BSA = BodySurfaceArea(p);
    model.drug = drug;
    model.pkSet = pkSet;
    return drug_catalogue::ApplyParameterSet(model);
  }

  void ExpectKinetics(const Expected& e) const {
    EXPECT_NEAR(model.Vc, e.Vc, 1e-9 * std::fabs(e.Vc) + 1e-12);
    EXPECT_NEAR(model.k10_per_min, e.k10, 1e-9 * std::fabs(e.k10) + 1e-12);
    EXPECT_NEAR(model.k12_per_min, e.k12, 1e-9 * std::fabs(e.k12) + 1e-12);
    EXPECT_NEAR(model.k13_per_min, e.k13, 1e-9 * std::fabs(e.k13) + 1e-12);
    EXPECT_NEAR(model.k21_per_min, e.k21, 1e-9 * std::fabs(e.k21) + 1e-12);
    EXPECT_NEAR(model.k31_per_min, e.k31, 1e-9 * std::fabs(e.k31) + 1e-12);
  }

  CPkModel model;
};

TEST_F(ParameterSetTest, MarshPropofolAndItsEffectSiteVariants) {
  const Patient p;
  const Expected marsh{0.228 * 70, 0.119, 0.112, 0.0419, 0.055, 0.0033};
  EXPECT_EQ(Apply(kPropofol, 8, p), 1);
  EXPECT_STREQ(model.setLabel, "Marsh");
  ExpectKinetics(marsh);
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 0.25);
  EXPECT_DOUBLE_EQ(model.timeToPeak_min, 0);

  Apply(kPropofol, 9, p);
  EXPECT_STREQ(model.setLabel, "Marsh-Billard");
  ExpectKinetics(marsh);
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 0.2);

  Apply(kPropofol, 10, p);
  EXPECT_STREQ(model.setLabel, "Marsh-Orvend 1.6");
  ExpectKinetics(marsh);
  EXPECT_DOUBLE_EQ(model.timeToPeak_min, 1.6);
}

TEST_F(ParameterSetTest, SchniderPropofolOnWeightHeightLeanMassAndAge) {
  for (const Patient& p : {Patient{70, 170, 50, false}, Patient{58, 162, 75, true}}) {
    SCOPED_TRACE(p.age);
    Apply(kPropofol, 11, p);
    const double lbm = LeanBodyMass(p);
    const double k10 =
        (1.89 + 0.0456 * (p.weight - 77) - 0.0681 * (lbm - 59) + 0.0264 * (p.height - 177)) / 4.27;
    const double q2 = 1.29 - 0.024 * (p.age - 53);
    EXPECT_STREQ(model.setLabel, "Schnider kinetics");
    ExpectKinetics(
        {4.27, k10, q2 / 4.27, 0.195784543, q2 / (18.9 - 0.391 * (p.age - 53)), 0.00351260504});
    EXPECT_DOUBLE_EQ(model.ke0_per_min, 0.458);
  }
}

TEST_F(ParameterSetTest, OtherCovariatePropofolSets) {
  const Patient p{80, 180, 30, false};
  const double lbm = LeanBodyMass(p);
  const double fbm = p.weight - lbm;

  Apply(kPropofol, 1, p);  // Dyck/Shafer
  const double vc1 = 9.64 - 0.0512 * 30;
  ExpectKinetics({vc1, (0.652 + 0.0148 * 80) / vc1, 1.68 / vc1, (2.67 - 0.0145 * 30) / vc1,
                  1.68 / 19.4, (2.67 - 0.0145 * 30) / (571 - 1.66 * 30)});

  Apply(kPropofol, 2, p);  // ICU-CCIP
  const double vc2 = 0.601 * lbm;
  ExpectKinetics({vc2, (0.0502 * lbm - 0.0171 * fbm) / vc2, 0.0159 * lbm / vc2, 0.0251 * lbm / vc2,
                  0.0159 / 6.34, 0.0251 * lbm / (32.4 * lbm + 107 * fbm)});

  Apply(kPropofol, 3, p);  // children's set, without an effect site
  ExpectKinetics({0.41 * 80, 0.035 / 0.41, 0.077 / 0.41, 0.026 / 0.41,
                  0.077 * 80 / (0.78 * 80 + 3.1 * 30 - 15.5), 0.026 / 6.9});
  EXPECT_EQ(model.hasEffectSite, 0);
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 10);

  Apply(kPropofol, 6, p);  // round 4b
  ExpectKinetics({6.5, (0.19 + 0.027 * lbm) / 6.5, (2.7 - 0.019 * 30) / 6.5,
                  (2.3 - 0.0075 * 30) / 6.5, (2.7 - 0.019 * 30) / (26 - 0.15 * 30),
                  (2.3 - 0.0075 * 30) / 488});
}

TEST_F(ParameterSetTest, RemifentanilMinto) {
  Apply(kRemifentanil, 0, Patient{70, 170, 40, false, false, 55});  // the reference patient
  EXPECT_STREQ(model.setLabel, "Minto/Schnider");
  ExpectKinetics({5.1, 2.6 / 5.1, 2.05 / 5.1, 0.076 / 5.1, 2.05 / 9.82, 0.076 / 5.42});
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 0.595);

  const Patient older{60, 165, 70, true};
  Apply(kRemifentanil, 0, older);
  const double a = 30;
  const double l = LeanBodyMass(older) - 55;
  const double vc = 5.1 - 0.0201 * a + 0.072 * l;
  ExpectKinetics({vc, (2.6 - 0.0162 * a + 0.0191 * l) / vc, (2.05 - 0.0301 * a) / vc,
                  (0.076 - 0.00113 * a) / vc, (2.05 - 0.0301 * a) / (9.82 - 0.0811 * a + 0.108 * l),
                  (0.076 - 0.00113 * a) / 5.42});
  EXPECT_NEAR(model.ke0_per_min, 0.595 - 0.007 * a, 1e-12);
}

TEST_F(ParameterSetTest, AlfentanilMaitreAgeBranchAndGender) {
  Apply(kAlfentanil, 2, Patient{70, 170, 40, false});
  EXPECT_STREQ(model.setLabel, "Maitre's");
  ExpectKinetics({0.111 * 70, 0.356 / (0.111 * 70), 0.104, 0.017, 0.0673, 0.0126});

  Apply(kAlfentanil, 2, Patient{70, 170, 41, false});
  ExpectKinetics(
      {0.111 * 70, (0.356 - 0.00269) / (0.111 * 70), 0.104, 0.017, 0.0673, 0.0126 - 0.000113});

  Apply(kAlfentanil, 2, Patient{60, 165, 65, true});
  ExpectKinetics({0.12765 * 60, (0.356 - 0.00269 * 25) / (0.12765 * 60), 0.104, 0.017, 0.0673,
                  0.0126 - 0.000113 * 25});

  Apply(kAlfentanil, 6, Patient{70, 170, 40, false});  // Shafer, on body surface area
  EXPECT_NEAR(model.Vc, 0.825 * BodySurfaceArea(Patient{}), 1e-12);
}

TEST_F(ParameterSetTest, LidocaineVozehWithAndWithoutHeartFailure) {
  for (double weight : {50.0, 90.0}) {
    SCOPED_TRACE(weight);
    Apply(kLidocaine, 1, Patient{weight, 170, 50, false, true});
    EXPECT_STREQ(model.setLabel, "Vozeh's");
    ExpectKinetics({0.51 * weight, 0.32 / 0.51 / 60, 1.3 / 60, 0, 0.53 / 60, 0});
    Apply(kLidocaine, 1, Patient{weight, 170, 50, false, false});
    ExpectKinetics({0.67 * weight, 0.58 / 0.67 / 60, 1.3 / 60, 0, 0.53 / 60, 0});
  }
  // The other lidocaine sets do not look at heart failure.
  Apply(kLidocaine, 3, Patient{70, 170, 50, false, true});
  ExpectKinetics({0.088 * 70, 0.227273, 0.636364, 0, 0.14, 0});
}

TEST_F(ParameterSetTest, SetsOnBodySurfaceAreaAndHeight) {
  const Patient p{75, 180, 60, false};
  const double bsa = BodySurfaceArea(p);
  Apply(kMidazolam, 2, p);
  EXPECT_STREQ(model.setLabel, "ICU Multicenter Study");
  ExpectKinetics({33, (0.0889 + 0.151 * bsa) / 33, 0.622 / 33, 0.008, 0.622 / (3.32 + 32.1 * bsa),
                  0.000723287671});
  EXPECT_EQ(model.hasEffectSite, 0);

  Apply(kDexmedetomidine, 5, p);
  ExpectKinetics(
      {7.99, (0.00791 * 180 - 0.927) / 7.99, 2.26 / 7.99, 1.99 / 7.99, 2.26 / 13.8, 1.99 / 187});
}

TEST_F(ParameterSetTest, RocuroniumVolumesPerKg) {
  Apply(kRocuronium, 0, Patient{});
  ExpectKinetics({0.077 * 70, 0.00289 / 0.077, 0.00879 / 0.077, 0.00151 / 0.077, 0.00879 / 0.05,
                  0.00151 / 0.08});
}

// The second human thiopental set is listed without values; it writes zeros, which the model
// must then refuse to steer with.
TEST_F(ParameterSetTest, ThiopentalHumanTwoWritesZeros) {
  EXPECT_EQ(Apply(kThiopental, 1, Patient{}), 1);
  EXPECT_STREQ(model.setLabel, "Human 2");
  ExpectKinetics({0, 0, 0, 0, 0, 0});
  EXPECT_STREQ(model.amountUnit, "mg");
  EXPECT_DOUBLE_EQ(model.ke0_per_min, 0.5775);
  EXPECT_DOUBLE_EQ(drug_catalogue::DefaultSyringeConcentration(kThiopental, 1, model), 10);
}

}  // namespace
