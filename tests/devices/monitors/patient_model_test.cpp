#include "devices/monitors/patient_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/monitors/virtual_patient_library.h"

namespace {

// A patient without noise or dips, its monitor smoothing over 15 s.
VirtualPatient QuietPatient() {
  VirtualPatient patient;
  patient.pkSet = 8;
  patient.noise = 0.0;
  patient.sqiDipsPerHour = 0.0;
  return patient;
}

ScenarioEvent Event(std::int32_t second, ScenarioEventKind kind, double value = 0.0) {
  ScenarioEvent event;
  event.second = second;
  event.kind = kind;
  event.value = value;
  return event;
}

struct PatientRun {
  explicit PatientRun(const VirtualPatient& patient) : model(patient) {
    std::string problem;
    EXPECT_EQ(model.SetUp(problem), CPatientModel::kReady) << problem;
    model.Start(0);
  }
  void Until(std::int32_t second, double rate_ml_h = 0.0) {
    for (std::int32_t s = model.Now() + 1; s <= second; ++s) {
      model.AdvanceTo(s, rate_ml_h / 3600.0);
    }
  }
  CPatientModel model;
};

// A body whose every volume and clearance is twice the set's has the same rate constants and
// twice the central volume: the same infusion gives it exactly half the concentrations, in
// plasma and at the effect site, at every second.
TEST(PatientModelTest, KineticFactorsScaleTheSetsVolumesAndClearances) {
  VirtualPatient doubled = QuietPatient();
  doubled.pkFactors = {2, 2, 2, 2, 2, 2};
  PatientRun typical(QuietPatient());
  PatientRun large(doubled);
  for (const std::int32_t second : {60, 300, 900, 1800}) {
    const double rate_ml_h = second <= 300 ? 200.0 : 0.0;
    typical.Until(second, rate_ml_h);
    large.Until(second, rate_ml_h);
    ASSERT_GT(typical.model.PlasmaConcentration(), 0.1) << second;
    EXPECT_DOUBLE_EQ(large.model.PlasmaConcentration(), typical.model.PlasmaConcentration() / 2)
        << second;
    EXPECT_DOUBLE_EQ(large.model.EffectSiteConcentration(),
                     typical.model.EffectSiteConcentration() / 2)
        << second;
  }
  // A larger central volume alone lowers the peak after a bolus; a factor that is no positive
  // number is refused.
  VirtualPatient wide = QuietPatient();
  wide.pkFactors[0] = 1.5;
  PatientRun wider(wide);
  PatientRun reference(QuietPatient());
  wider.Until(10, 720.0);
  reference.Until(10, 720.0);
  EXPECT_LT(wider.model.PlasmaConcentration(), reference.model.PlasmaConcentration() / 1.4);
  VirtualPatient broken = QuietPatient();
  broken.pkFactors[3] = 0.0;
  CPatientModel refused(broken);
  std::string problem;
  EXPECT_EQ(refused.SetUp(problem), CPatientModel::kUnusable);
  EXPECT_EQ(problem, "the kinetic factors must be numbers above 0");
}

TEST(PatientModelTest, AnAwakePatientShowsItsBaselines) {
  PatientRun run(QuietPatient());
  const PatientReadings& r = run.model.Readings();
  EXPECT_TRUE(r.eegSignal);
  EXPECT_EQ(r.bis, 93.0);
  EXPECT_EQ(r.sef_Hz, 25.0);
  EXPECT_EQ(r.emg_dB, 50.0);
  EXPECT_EQ(r.suppression_percent, 0.0);
  EXPECT_EQ(r.sqi_percent, 95.0);
  EXPECT_EQ(r.mean_mmHg, 93.0);
  EXPECT_EQ(r.systolic_mmHg, 123.0);
  EXPECT_EQ(r.diastolic_mmHg, 78.0);
  EXPECT_EQ(r.nibpSecond, 0);
  EXPECT_EQ(r.heartRate_per_min, 72.0);
  EXPECT_EQ(r.spo2_percent, 98.0);
  EXPECT_EQ(r.etco2_percent, 5.0);
  EXPECT_EQ(r.analgesiaIndex, 65.0);
}

// The processed BIS is the mean of the raw BIS over the smoothing window: a quiet patient's
// monitor lags its curve by about half the window while the effect site moves.
TEST(PatientModelTest, TheMonitorSmoothsTheRawBisOverItsWindow) {
  VirtualPatient patient = QuietPatient();
  PatientRun smoothed(patient);
  patient.smoothing_s = 1;
  PatientRun raw(patient);
  smoothed.Until(300, 400.0);
  raw.Until(300, 400.0);
  const double curve = patient.Bis(raw.model.EffectSiteConcentration());
  EXPECT_NEAR(raw.model.Readings().bis, curve, 1e-9);
  // Over the last 15 s the raw BIS fell: its mean lies above the last value.
  EXPECT_GT(smoothed.model.Readings().bis, curve + 0.1);
  EXPECT_LT(smoothed.model.Readings().bis, curve + 5.0);
}

TEST(PatientModelTest, IntubationRaisesBisPressureAndHeartRateForAWhile) {
  VirtualPatient patient = QuietPatient();
  patient.nibpCycle_s = 30;
  PatientRun calm(patient);
  PatientRun stimulated(patient);
  stimulated.model.AddEvent(Event(600, ScenarioEventKind::kIntubation));
  calm.Until(600, 60.0);
  stimulated.Until(600, 60.0);
  EXPECT_EQ(stimulated.model.Readings().bis, calm.model.Readings().bis);
  // 45 s after the event (the NIBP of second 630 is the first after it).
  calm.Until(645, 60.0);
  stimulated.Until(645, 60.0);
  const PatientReadings& c = calm.model.Readings();
  const PatientReadings& s = stimulated.model.Readings();
  EXPECT_NEAR(s.bis - c.bis, 10.0, 1.0);
  EXPECT_NEAR(s.heartRate_per_min - c.heartRate_per_min, 14.0, 0.5);
  EXPECT_EQ(s.nibpSecond, 630);
  EXPECT_NEAR(s.mean_mmHg - c.mean_mmHg, 16.4, 0.5);
  EXPECT_NEAR(s.analgesiaIndex - c.analgesiaIndex, -21.0, 1.0);
  // Twenty minutes later it has faded.
  calm.Until(1800, 60.0);
  stimulated.Until(1800, 60.0);
  EXPECT_NEAR(stimulated.model.Readings().bis, calm.model.Readings().bis, 0.05);
}

TEST(PatientModelTest, ArtefactsAndSignalLossDisturbTheEegOnlyWhileTheyLast) {
  VirtualPatient patient = QuietPatient();
  patient.noise = 2.0;
  PatientRun run(patient);
  run.model.AddEvent(Event(100, ScenarioEventKind::kArtefact, 20));
  run.model.AddEvent(Event(200, ScenarioEventKind::kSignalLoss, 30));
  run.model.AddEvent(Event(300, ScenarioEventKind::kPumpSilent, 20));  // not the patient's
  run.Until(99);
  EXPECT_GT(run.model.Readings().sqi_percent, 80.0);
  for (std::int32_t second = 100; second < 120; ++second) {
    run.Until(second);
    EXPECT_GE(run.model.Readings().sqi_percent, 20.0) << second;
    EXPECT_LT(run.model.Readings().sqi_percent, 45.0) << second;
    EXPECT_GT(run.model.Readings().emg_dB, 60.0) << second;
  }
  run.Until(120);
  EXPECT_GT(run.model.Readings().sqi_percent, 80.0);
  for (std::int32_t second = 200; second < 230; ++second) {
    run.Until(second);
    EXPECT_FALSE(run.model.Readings().eegSignal) << second;
    EXPECT_EQ(run.model.Readings().sqi_percent, 0.0) << second;
  }
  run.Until(230);
  EXPECT_TRUE(run.model.Readings().eegSignal);
  EXPECT_NEAR(run.model.Readings().bis, 93.0, 8.0);
}

TEST(PatientModelTest, NibpIsMeasuredOnceACycle) {
  VirtualPatient patient = QuietPatient();
  patient.noise = 1.0;
  PatientRun run(patient);
  std::vector<std::int32_t> measured;
  for (std::int32_t second = 1; second <= 400; ++second) {
    const std::int32_t before = run.model.Readings().nibpSecond;
    run.Until(second);
    if (run.model.Readings().nibpSecond != before) {
      measured.push_back(run.model.Readings().nibpSecond);
    }
  }
  EXPECT_EQ(measured, (std::vector<std::int32_t>{180, 360}));
}

// A population study builds its patients from the library and the struct alone.
TEST(PatientModelTest, NamedPatientsDifferWhereTheyShould) {
  struct Case {
    const char* name;
    double ceForBis50;
  };
  for (const Case& c : {Case{"typical", 2.692793}, Case{"sensitive", 1.615676},
                        Case{"resistant", 4.308469}, Case{"steep", 2.857901}}) {
    const std::optional<VirtualPatient> patient = virtual_patient_library::Named(c.name);
    ASSERT_TRUE(patient.has_value()) << c.name;
    EXPECT_NEAR(patient->CeForBis(50.0), c.ceForBis50, 1e-5) << c.name;
    CPatientModel model(*patient);
    std::string problem;
    EXPECT_EQ(model.SetUp(problem), CPatientModel::kReady) << c.name << ": " << problem;
  }
  EXPECT_EQ(virtual_patient_library::Named("elderly")->age_years, 80);
  EXPECT_EQ(virtual_patient_library::Named("obese")->weight_kg, 125.0f);
  EXPECT_FALSE(virtual_patient_library::Named("frail").has_value());
  EXPECT_EQ(virtual_patient_library::Names().size(), 6u);
}

}  // namespace
