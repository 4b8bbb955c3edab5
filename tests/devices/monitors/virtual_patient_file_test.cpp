#include "devices/monitors/virtual_patient_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pk/pk_model.h"
#include "testing/temp_dir.h"

namespace {

namespace vpf = virtual_patient_file;

TEST(VirtualPatientFileTest, EveryKeyReplacesItsDefault) {
  VirtualPatient patient;
  std::string error;
  const std::string text =
      "# a resistant patient\r\n"
      "\n"
      "drug = ketamine\r\n"
      "set=1\n"
      "  Weight=82.5\n"
      "height=181\n"
      "age=63\n"
      "gender=F\n"
      "heartfailure=yes\n"
      "v1factor=1.5\n"
      "v2factor=0.5\n"
      "v3factor=2\n"
      "clfactor=0.8\n"
      "q2factor=1.25\n"
      "q3factor=0.01\n"
      "c0=7.5\n"
      "gamma=2.5\n"
      "gamma2=3\n"
      "e0=97\n"
      "emax=80\n"
      "peak=1.6\n"
      "noise=0\n"
      "smoothing=30\n"
      "map=85.5\n"
      "pulse=50\n"
      "hr=61\n"
      "spo2=96\n"
      "etco2=4.5\n"
      "ani=70\n"
      "nibp=300\n"
      "dips=12\n"
      "seed=4294967295\n"
      "period=2";
  ASSERT_EQ(vpf::Parse(text, patient, error), vpf::kRead) << error;
  EXPECT_EQ(patient.drug, 9);
  EXPECT_EQ(patient.pkSet, 1);
  EXPECT_EQ(patient.weight_kg, 82.5f);
  EXPECT_EQ(patient.height_cm, 181);
  EXPECT_EQ(patient.age_years, 63);
  EXPECT_EQ(patient.female, 1);
  EXPECT_EQ(patient.heartFailure, 1);
  EXPECT_EQ(patient.pkFactors, (std::array<double, 6>{1.5, 0.5, 2.0, 0.8, 1.25, 0.01}));
  EXPECT_EQ(patient.c0, 7.5);
  EXPECT_EQ(patient.gamma, 2.5);
  EXPECT_EQ(patient.gammaAbove, 3.0);
  EXPECT_EQ(patient.e0, 97.0);
  EXPECT_EQ(patient.emax, 80.0);
  EXPECT_EQ(patient.timeToPeak_min, 1.6);
  EXPECT_EQ(patient.ke0_per_min, 0.0);
  EXPECT_EQ(patient.noise, 0.0);
  EXPECT_EQ(patient.smoothing_s, 30);
  EXPECT_EQ(patient.map0_mmHg, 85.5);
  EXPECT_EQ(patient.pulsePressure_mmHg, 50.0);
  EXPECT_EQ(patient.hr0_per_min, 61.0);
  EXPECT_EQ(patient.spo2_percent, 96.0);
  EXPECT_EQ(patient.etco2_percent, 4.5);
  EXPECT_EQ(patient.analgesiaIndex, 70.0);
  EXPECT_EQ(patient.nibpCycle_s, 300);
  EXPECT_EQ(patient.sqiDipsPerHour, 12.0);
  EXPECT_EQ(patient.seed, 4294967295u);
  EXPECT_EQ(patient.updatePeriod_s, 2);
}

TEST(VirtualPatientFileTest, WhatTheFileLeavesOutKeepsTheCallersValues) {
  VirtualPatient patient;
  patient.drug = 7;
  patient.pkSet = 11;
  patient.c0 = 5.2;
  std::string error;
  ASSERT_EQ(vpf::Parse("c0=3.1\n", patient, error), vpf::kRead) << error;
  EXPECT_EQ(patient.c0, 3.1);
  EXPECT_EQ(patient.pkSet, 11);
  // Empty text is a valid file without keys, so c0 stays at the 3.1 read by the call before.
  ASSERT_EQ(vpf::Parse("", patient, error), vpf::kRead) << error;
  EXPECT_EQ(patient.c0, 3.1);
}

TEST(VirtualPatientFileTest, BadLinesAreRefusedWithTheirLineAndTheReason) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"c0=3\nweight\n", "line 2 (\"weight\"): expected key=value"},
      {"colour=blue", "line 1 (\"colour=blue\"): unknown key \"colour\""},
      {"c0=3\n\nc0=4", "line 3 (\"c0=4\"): c0 is given twice (first on line 1)"},
      {"c0=abc", "line 1 (\"c0=abc\"): c0 must be a number above 0 and at most 1000"},
      {"c0=0", "c0 must be a number above 0"},
      {"c0=", "c0 must be a number above 0"},
      {"c0=3 mg", "c0 must be a number above 0"},
      {"c0=nan", "c0 must be a number above 0"},
      {"gamma=1e400", "gamma must be a number above 0 and at most 20"},
      {"height=170.5", "height must be a whole number of cm from 30 to 250"},
      {"age=-1", "age must be a whole number of years from 0 to 120"},
      {"weight=0.5", "weight must be a number of kg from 1 to 300"},
      {"gender=x", "gender must be male, female, m or f"},
      {"heartfailure=maybe", "heartfailure must be yes, no, 1 or 0"},
      {"clfactor=0.009", "clfactor must be a number from 0.01 to 100"},
      {"q3factor=101", "q3factor must be a number from 0.01 to 100"},
      {"drug=aspirin", "drug must be a catalogue index 0..18 or a drug name"},
      {"drug=19", "drug must be a catalogue index 0..18"},
      {"drug=propofol\nset=12", "set 12 does not exist for Propofol (sets 0..11)"},
      {"ke0=0.3\npeak=1.6", "ke0 and peak both set the effect-site delay: give only one of them"},
      {"ke0=0.001", "ke0 must be a number of 1/min from 0.01 to 100"},
      {"e0=90\nemax=91", "emax (91.000000) must not exceed e0 (90.000000)"},
      {"seed=-1", "seed must be a whole number from 0 to 4294967295"},
      {"seed=4294967296", "seed must be a whole number from 0 to 4294967295"},
      {"period=0", "period must be a whole number of seconds from 1 to 60"},
      {"noise=41", "noise must be a number from 0 to 40"},
      {std::string("c0=3\0\x01", 6), "line 1 (\"c0=3??\")"},
  };
  for (const Case& c : cases) {
    VirtualPatient patient;
    patient.c0 = 9.0;
    std::string error;
    EXPECT_EQ(vpf::Parse(c.text, patient, error), vpf::kInvalid) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    // A refused file changes nothing.
    EXPECT_EQ(patient.c0, 9.0) << c.text;
  }
}

TEST(VirtualPatientFileTest, ReadsAFileAndNamesItInItsMessages) {
  testing_support::TempDir dir;
  const std::string path = dir.File("patient.txt");
  VirtualPatient patient;
  std::string error;
  EXPECT_EQ(vpf::Read(path, patient, error), vpf::kCannotOpen);
  EXPECT_EQ(error, path + ": the virtual patient file cannot be opened");
  // A folder is no file.
  EXPECT_EQ(vpf::Read(dir.path().string(), patient, error), vpf::kCannotOpen) << error;

  testing_support::WriteFileBytes(path, "seed=42\nnoise=1.5\n");
  ASSERT_EQ(vpf::Read(path, patient, error), vpf::kRead) << error;
  EXPECT_EQ(patient.seed, 42u);
  EXPECT_EQ(patient.noise, 1.5);

  testing_support::WriteFileBytes(path, "seed=x\n");
  EXPECT_EQ(vpf::Read(path, patient, error), vpf::kInvalid);
  // Searching backwards from position 0 can match only at the start, so this demands that the
  // message begins with the path.
  EXPECT_EQ(error.rfind(path + ": line 1 (\"seed=x\"): seed must be", 0), 0u) << error;

  // A line of '#' is a mere comment, so only the length, one byte over the limit, can cause the
  // refusal.
  testing_support::WriteFileBytes(path, std::string(vpf::kLongestFile + 1, '#'));
  EXPECT_EQ(vpf::Read(path, patient, error), vpf::kInvalid);
  EXPECT_NE(error.find("is longer than"), std::string::npos) << error;
  EXPECT_EQ(patient.seed, 42u);
}

TEST(VirtualPatientFileTest, TheOptionTakesTheSessionsPatientANamedOneOrAFileOnTop) {
  CPkModel session;
  session.SetPatient("case", 170, 0, 61, 70.0f, 0, 7, 11, 10, 0);
  VirtualPatient patient;
  std::string error;
  ASSERT_EQ(vpf::ForOption("default", session, patient, error), vpf::kRead) << error;
  EXPECT_EQ(patient.pkSet, 11);
  EXPECT_EQ(patient.age_years, 61);
  EXPECT_NEAR(patient.c0, 2.611251, 1e-6);

  // A named patient keeps the session's drug and set, and brings its own covariates and curve.
  ASSERT_EQ(vpf::ForOption("Resistant", session, patient, error), vpf::kRead) << error;
  EXPECT_EQ(patient.pkSet, 11);
  EXPECT_EQ(patient.age_years, 40);
  EXPECT_NEAR(patient.c0, 2.983746 * 1.6, 1e-5);
  EXPECT_NEAR(patient.CeForBis(50.0), 4.308469, 1e-5);

  testing_support::TempDir dir;
  const std::string path = dir.File("patient.txt");
  testing_support::WriteFileBytes(path, "gamma=2\n");
  ASSERT_EQ(vpf::ForOption(path, session, patient, error), vpf::kRead) << error;
  EXPECT_EQ(patient.gamma, 2.0);
  EXPECT_NEAR(patient.c0, 2.611251, 1e-6);
  EXPECT_EQ(patient.pkSet, 11);

  // In a file, the named patient is the base of the other keys wherever its line stands.
  testing_support::WriteFileBytes(path, "age=50\npatient=elderly\nseed=5\n");
  ASSERT_EQ(vpf::ForOption(path, session, patient, error), vpf::kRead) << error;
  EXPECT_EQ(patient.age_years, 50);
  EXPECT_EQ(patient.female, 1);
  EXPECT_EQ(patient.weight_kg, 62.0f);
  // The curve is the named patient's of 80 years: a later age changes the kinetics only.
  EXPECT_NEAR(patient.c0, 2.314467, 1e-6);
  EXPECT_EQ(patient.seed, 5u);

  testing_support::WriteFileBytes(path, "patient=frail\n");
  EXPECT_EQ(vpf::ForOption(path, session, patient, error), vpf::kInvalid);
  EXPECT_NE(error.find("line 1 (\"patient=frail\"): patient must be one of typical"),
            std::string::npos)
      << error;

  patient.seed = 99;
  EXPECT_EQ(vpf::ForOption(dir.File("missing.txt"), session, patient, error), vpf::kCannotOpen);
  EXPECT_EQ(patient.seed, 99u);
}

}  // namespace
