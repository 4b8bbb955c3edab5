#include "devices/monitors/simulated_patient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "devices/monitors/monitor_status.h"
#include "files/data_file.h"
#include "pk/pk_model.h"
#include "platform/version.h"
#include "testing/fake_session.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::FakeSession;
using testing_support::TempDir;

constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kMarsh = 8;
// Not the drug's default syringe of 10 mg/ml: the patient must take the session's.
constexpr double kSyringe_mg_ml = 20.0;

// The pump of the tests: a constant rate between two session seconds, or a scripted list of
// totals, one a second.
class ScriptedInfusion final : public InfusedVolumeSource {
 public:
  void RunAt(double rate_ml_h, std::int32_t from, std::int32_t until) {
    rate_ml_h_ = rate_ml_h;
    from_ = from;
    until_ = until;
  }
  void Totals(std::vector<double> totals) { totals_ = std::move(totals); }

  double GetVolumeInfused_ml(std::int32_t now) override {
    if (!totals_.empty()) {
      return totals_[std::min<std::size_t>(static_cast<std::size_t>(now), totals_.size() - 1)];
    }
    const std::int32_t running = std::clamp(now, from_, until_) - from_;
    return rate_ml_h_ * running / 3600.0;
  }
  double GetSyringeConcentration() const override { return kSyringe_mg_ml; }

 private:
  double rate_ml_h_ = 0.0;
  std::int32_t from_ = 0;
  std::int32_t until_ = 0;
  std::vector<double> totals_;
};

VirtualPatient QuietPatient() {
  VirtualPatient patient;
  patient.drug = kPropofol;
  patient.pkSet = kMarsh;
  patient.weight_kg = 70.0f;
  patient.height_cm = 175;
  patient.age_years = 45;
  patient.c0 = 3.0;
  patient.gamma = 2.0;
  patient.gammaAbove = 0.0;
  patient.e0 = 95.0;
  patient.emax = 75.0;
  patient.noise = 0.0;
  patient.smoothing_s = 1;
  patient.sqiDipsPerHour = 0.0;
  return patient;
}

// A model of the patient's kinetics built the plain way, as the session would build it.
std::unique_ptr<CPkModel> ReferenceModel(const VirtualPatient& patient) {
  auto model = std::make_unique<CPkModel>();
  model->SetPatient("reference", patient.height_cm, patient.female, patient.age_years,
                    patient.weight_kg, 0, patient.drug, patient.pkSet, 10,
                    static_cast<float>(kSyringe_mg_ml));
  model->Initialize("", "");
  return model;
}

// The simulated patient connected to a fake session; the clock moves one second per Step.
struct PatientBench {
  explicit PatientBench(const VirtualPatient& patient) {
    monitor = std::make_unique<CSimulatedPatientEeg>(patient, pump, &session.Ui(), session.Clock());
    monitor->SetBaseFileName(dir.File("case"));
  }

  int Connect() { return monitor->Connect(session); }
  // One second later: tick count and session time move on together, then one poll.
  std::uint16_t Step() {
    session.Clock().Advance(1000);
    ++now;
    return monitor->CheckForData(true, now);
  }
  std::vector<std::string> DataLines() const {
    CDataFile file;
    std::vector<std::string> lines;
    if (file.Open(dir.File("case.asp"), true, files::OverwritePolicy::Overwrite(), false, true) !=
        CDataFile::kOk) {
      return lines;
    }
    std::string line;
    while (file.ReadLine(line) == CDataFile::kOk) {
      lines.push_back(line);
    }
    return lines;
  }

  TempDir dir;
  FakeSession session;
  ScriptedInfusion pump;
  std::unique_ptr<CSimulatedPatientEeg> monitor;
  std::int32_t now = 0;
};

TEST(SimulatedPatientTest, BisFollowsTheHillCurveOfItsOwnEffectSiteUnderAConstantInfusion) {
  const VirtualPatient patient = QuietPatient();
  PatientBench bench(patient);
  bench.pump.RunAt(35.0, 0, 1800);
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  ASSERT_EQ(bench.monitor->CheckForData(true, 0), CMonitorDriver::kNewValues);
  EXPECT_EQ(bench.monitor->GetBIS(), 95.0f);
  const auto reference = ReferenceModel(patient);

  int values = 0;
  double highestCe = 0.0;
  while (bench.now < 2400) {
    if (bench.Step() != CMonitorDriver::kNewValues) {
      continue;
    }
    ++values;
    // The delivered volume in one step from the start: the exact solution the per-second
    // steps of the patient must agree with.
    PkState expected;
    reference->Advance(bench.pump.GetVolumeInfused_ml(std::min(bench.now, 1800)), expected,
                       std::min(bench.now, 1800), 1);
    if (bench.now > 1800) {
      reference->Advance(0.0, expected, bench.now - 1800, 1);
    }
    const double ce = bench.monitor->GetEffectSiteConcentration();
    highestCe = std::max(highestCe, ce);
    ASSERT_NEAR(ce, expected.EffectConcentration(), 1e-9 * expected.EffectConcentration());
    ASSERT_NEAR(bench.monitor->GetPlasmaConcentration(), expected.PlasmaConcentration(),
                1e-9 * expected.PlasmaConcentration());

    const double f = std::pow(ce, 2.0) / (9.0 + std::pow(ce, 2.0));
    ASSERT_EQ(bench.monitor->GetBIS(), static_cast<float>(95.0 - 75.0 * f)) << bench.now;
    ASSERT_EQ(bench.monitor->GetSEF(), static_cast<float>(25.0 - 15.0 * f));
    ASSERT_EQ(bench.monitor->GetEMG(), static_cast<float>(50.0 - 22.0 * f));
    ASSERT_EQ(bench.monitor->GetSQI(), 95.0f);
  }
  EXPECT_EQ(values, 480);
  // 700 mg/h for half an hour takes this patient well past its c0 of 3.
  EXPECT_GT(highestCe, 3.0);
}

TEST(SimulatedPatientTest, SuppressionRatioRisesOnlyBelowBis30) {
  struct Case {
    double bis;
    double ratio;
  };
  for (const Case& c : {Case{95.0, 0.0}, Case{30.0, 0.0}, Case{29.0, 100.0 / 30.0},
                        Case{20.0, 100.0 / 3.0}, Case{0.0, 100.0}}) {
    EXPECT_NEAR(VirtualPatient::SuppressionRatio(c.bis), c.ratio, 1e-12) << c.bis;
  }
  // A deep patient shows burst suppression.
  VirtualPatient patient = QuietPatient();
  patient.emax = 90.0;
  PatientBench bench(patient);
  bench.pump.RunAt(60.0, 0, 3600);
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  while (bench.now < 3600) {
    bench.Step();
  }
  const float bis = bench.monitor->GetBIS();
  ASSERT_LT(bis, 30.0f);
  EXPECT_FLOAT_EQ(bench.monitor->GetSuppressionRatio(), (30.0f - bis) * 100.0f / 30.0f);
}

TEST(SimulatedPatientTest, BisLagsThePlasmaConcentration) {
  VirtualPatient patient = QuietPatient();
  patient.timeToPeak_min = 1.6;
  patient.updatePeriod_s = 1;
  PatientBench bench(patient);
  // 2520 ml/h for 10 s: a bolus of 2 mg/kg.
  bench.pump.RunAt(2520.0, 0, 10);
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  bench.monitor->CheckForData(true, 0);

  std::int32_t plasmaPeak = 0;
  std::int32_t bisLowest = 0;
  double highestPlasma = 0.0;
  float lowestBis = 100.0f;
  while (bench.now < 600) {
    ASSERT_EQ(bench.Step(), CMonitorDriver::kNewValues);
    if (bench.monitor->GetPlasmaConcentration() > highestPlasma) {
      highestPlasma = bench.monitor->GetPlasmaConcentration();
      plasmaPeak = bench.now;
    }
    if (bench.monitor->GetBIS() < lowestBis) {
      lowestBis = bench.monitor->GetBIS();
      bisLowest = bench.now;
    }
  }
  EXPECT_EQ(plasmaPeak, 10);
  // The effect site peaks 96 s after a bolus; given over 10 s, about 5 s later.
  EXPECT_NEAR(bisLowest, 101, 3);
  EXPECT_LT(lowestBis, 90.0f);
}

TEST(SimulatedPatientTest, TheSeedMakesRunsRepeat) {
  auto run = [](std::uint32_t seed) {
    VirtualPatient patient = QuietPatient();
    patient.noise = 3.0;
    patient.sqiDipsPerHour = 20.0;
    patient.seed = seed;
    PatientBench bench(patient);
    bench.pump.RunAt(35.0, 0, 600);
    bench.Connect();
    std::vector<float> values;
    while (bench.now < 1200) {
      if (bench.Step() == CMonitorDriver::kNewValues) {
        values.push_back(bench.monitor->GetSQI());
        values.push_back(bench.monitor->GetBIS());
        values.push_back(bench.monitor->GetSEF());
        values.push_back(bench.monitor->GetEMG());
      }
    }
    return values;
  };
  const std::vector<float> first = run(7);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);
  // The noise is there: the awake BIS is not a flat 95.
  ASSERT_GE(first.size(), 8u);
  EXPECT_NE(first[1], first[5]);
}

TEST(SimulatedPatientTest, LowSignalQualityGatesTheValuesAndRaisesStatus37) {
  VirtualPatient patient = QuietPatient();
  patient.noise = 1.0;
  patient.sqiDipsPerHour = 60.0;
  PatientBench bench(patient);
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  std::string text;
  bool sawLow = false;
  bool recovered = false;
  while (bench.now < 7200 && !recovered) {
    if (bench.Step() != CMonitorDriver::kNewValues) {
      continue;
    }
    const float sqi = bench.monitor->GetSQI();
    if (sqi < 15.0f) {
      sawLow = true;
      EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kLowSignalQuality);
      EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
      EXPECT_EQ(bench.monitor->GetSEF(), -1.0f);
      EXPECT_EQ(bench.monitor->GetEMG(), -1.0f);
      EXPECT_EQ(bench.monitor->GetSuppressionRatio(), -1.0f);
      EXPECT_FALSE(bench.monitor->IsSQIOk());
    } else if (sawLow && sqi > 80.0f) {
      recovered = true;
      EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kOk);
      EXPECT_GT(bench.monitor->GetBIS(), 80.0f);
    }
  }
  EXPECT_TRUE(sawLow);
  EXPECT_TRUE(recovered);
}

TEST(SimulatedPatientTest, NewValuesComeOncePerUpdatePeriodWithTheNewDataFlag) {
  PatientBench bench(QuietPatient());
  std::string text;
  EXPECT_EQ(bench.monitor->CheckForData(true, 0), CMonitorDriver::kNotSetUp);
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kSetupError);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  // No port, yet no serial code: the status is the monitor's own.
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kOk);
  EXPECT_EQ(text, MonitorStatus::Text(MonitorStatus::kOk));
  // Connected, but nothing measured yet.
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);

  std::vector<std::int32_t> newValueTimes;
  for (std::int32_t t = 0; t <= 20; ++t) {
    for (int poll = 0; poll < 10; ++poll) {
      const std::uint16_t result = bench.monitor->CheckForData(true, t);
      const bool flagged = bench.monitor->TakeNewData();
      EXPECT_EQ(flagged, result == CMonitorDriver::kNewValues) << t << " " << poll;
      if (result == CMonitorDriver::kNewValues) {
        newValueTimes.push_back(t);
      } else {
        EXPECT_EQ(result, CMonitorDriver::kNothingNew);
      }
      bench.session.Clock().Advance(100);
    }
  }
  EXPECT_EQ(newValueTimes, (std::vector<std::int32_t>{0, 5, 10, 15, 20}));
  EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kOk);

  // A standing session clock (before Start): values every period and a second of ticks.
  newValueTimes.clear();
  for (int poll = 0; poll < 130; ++poll) {
    if (bench.monitor->CheckForData(true, 20) == CMonitorDriver::kNewValues) {
      newValueTimes.push_back(poll);
    }
    bench.session.Clock().Advance(100);
  }
  EXPECT_EQ(newValueTimes, (std::vector<std::int32_t>{51, 112}));
}

TEST(SimulatedPatientTest, WritesAnA2000DataFile) {
  PatientBench bench(QuietPatient());
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  ASSERT_EQ(bench.monitor->CheckForData(true, 0), CMonitorDriver::kNewValues);
  bench.monitor->WriteDataLine(3);
  // Without values for 15 s the data are invalid and the session's store writes nothing.
  bench.session.Clock().Advance(15001);
  EXPECT_FALSE(bench.monitor->IsDataValid());
  EXPECT_EQ(bench.monitor->GetBIS(), -1.0f);
  EXPECT_EQ(bench.monitor->GetSQI(), -1.0f);
  bench.monitor->WriteDataLine(18);

  const std::vector<std::string> lines = bench.DataLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "PELORAN application A2000 data file. " + std::string(kVersionText) + " .\n");
  EXPECT_EQ(lines[1], bench.monitor->GetPatient().Describe());
  EXPECT_NE(lines[2].find("A2000 revision numbers:"), std::string::npos);
  EXPECT_NE(lines[2].find("FPGA rev. 1.07"), std::string::npos);
  EXPECT_EQ(lines[3],
            ",,,,,,,,,,,,Ch1,Ch1,Ch2,Ch2,,,,,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch1,Ch2,Ch2,Ch2,"
            "Ch2,Ch2,Ch2,Ch2,Ch2,Ch2,Ch2,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12,Ch12\n");
  const std::string channelNames =
      ",Burst-sup ratio,SEF 95,BIS-Bits,BIS,BIS Alt,BIS Alt2,Tot Pow,EMG_Low,BIS Quality,ARTIFACT";
  EXPECT_EQ(lines[4],
            ",Time,DSC id,DSC legal flag,PIC id,PIC legal flag,DSC NumOfChan,TestRes,DSC Gain Num,"
            "DSC Gain Div,DSC Offset Num,DSC Offset Div,Imped val,Imped test,Imped val,Imped Test,"
            "Host Filt Set,Host smooth Set,Host Spectr mask,Host Bis Mask" +
                channelNames + channelNames + channelNames + "\n");
  const std::string channelUnits = ",%,Hz,DEBUG,,,,dB vs. .01uV rms,dB vs. .01uV rms,%,BITFIELD";
  EXPECT_EQ(lines[5],
            ",Seconds,Number,FLAG,Number,FLAG,Number,BITFIELD,uV,ADC,uV,ADC,Number,BITFIELD,Number,"
            "BITFIELD,BYTEFIELD,BYTEFIELD,BITFIELD,BITFIELD" +
                channelUnits + channelUnits + channelUnits + "\n");
  const std::string values =
      ",0, 0,0, 0,0,   0,0,0,0,0,0,   0,0,   0,       0,       0,       0,       0, "
      "0.000,25.000,   0,95.000,95.000,95.000, 0.000,50.000,95.000,       0, 0.000, 0.000,   0, "
      "0.000, 0.000, 0.000, 0.000, 0.000, 0.000,       0, 0.000, 0.000,   0, 0.000, 0.000, 0.000, "
      "0.000, 0.000, 0.000,       0,\n";
  EXPECT_EQ(lines[6], ",0" + values);
  EXPECT_EQ(lines[7], ",3" + values);
  // The leading comma, then 48 columns.
  for (const std::string& line : {lines[3], lines[4], lines[5]}) {
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 49) << line;
  }
  EXPECT_EQ(testing_support::ReadFileBytes(bench.dir.File("case.aaa")),
            "PELORAN application A2000 dump data file. " + std::string(kVersionText) + " .\n");
}

TEST(SimulatedPatientTest, DrugThatDidNotRunIsNotGiven) {
  const VirtualPatient patient = QuietPatient();
  PatientBench bench(patient);
  // 1 ml, then an unreadable total, then a count that started again at 0.5, then 1 ml more.
  bench.pump.Totals({0.0, 1.0, std::numeric_limits<double>::quiet_NaN(), 0.5, 1.5});
  ASSERT_EQ(bench.Connect(), CMonitorDriver::kConnected);
  bench.monitor->CheckForData(true, 0);
  for (int step = 0; step < 4; ++step) {
    bench.Step();
  }
  const auto reference = ReferenceModel(patient);
  PkState expected;
  for (double ml : {1.0, 0.0, 0.0, 1.0}) {
    reference->Advance(ml, expected, 1, 1);
  }
  EXPECT_NEAR(bench.monitor->GetPlasmaConcentration(), expected.PlasmaConcentration(),
              1e-12 * expected.PlasmaConcentration());
}

TEST(SimulatedPatientTest, APatientThatCannotBeSimulatedIsRefused) {
  VirtualPatient wrongCurve = QuietPatient();
  wrongCurve.emax = 96.0;
  // The paediatric set's peripheral volume turns negative for a newborn of 10 kg.
  VirtualPatient wrongKinetics = QuietPatient();
  wrongKinetics.pkSet = 3;
  wrongKinetics.weight_kg = 10.0f;
  wrongKinetics.age_years = 0;
  for (const VirtualPatient& patient : {wrongCurve, wrongKinetics}) {
    PatientBench bench(patient);
    EXPECT_EQ(bench.Connect(), CMonitorDriver::kUnusable);
    const std::vector<std::string> messages = bench.session.Ui().MessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(CSimulatedPatientEeg::kUnusableMessage, 0), 0u) << messages[0];
    std::string text;
    EXPECT_EQ(bench.monitor->GetStatus(text), MonitorStatus::kSetupError);
    EXPECT_EQ(bench.monitor->CheckForData(true, 0), CMonitorDriver::kNotSetUp);
  }
}

// The default patient is the session's, seen through the published population curve of its age
// (BIS 50 at 2.69 and BIS 40 at 3.46 ug/ml for 40 years, worked out apart from the code).
TEST(SimulatedPatientTest, DefaultTakesTheSessionsPatientAndThePopulationCurveOfItsAge) {
  CPkModel session;
  session.SetPatient("case", 182, 1, 61, 88.5f, 0, kPropofol, 11, 10, 0);
  const VirtualPatient patient = VirtualPatient::Default(session);
  EXPECT_EQ(patient.drug, kPropofol);
  EXPECT_EQ(patient.pkSet, 11);
  EXPECT_EQ(patient.weight_kg, 88.5f);
  EXPECT_EQ(patient.height_cm, 182);
  EXPECT_EQ(patient.age_years, 61);
  EXPECT_EQ(patient.female, 1);
  // 3.08 exp(-0.00635 * 26)
  EXPECT_NEAR(patient.c0, 2.611251, 1e-6);
  EXPECT_EQ(patient.gamma, 1.47);
  EXPECT_EQ(patient.gammaAbove, 1.89);
  EXPECT_EQ(patient.e0, 93.0);
  EXPECT_EQ(patient.emax, 93.0);
  EXPECT_EQ(patient.seed, 1u);
  EXPECT_EQ(patient.updatePeriod_s, 5);
  EXPECT_EQ(patient.smoothing_s, 15);
  EXPECT_EQ(patient.noise, 8.03);

  const VirtualPatient forty;
  struct Case {
    double bis;
    double ce;
  };
  for (const Case& c : {Case{93.0, 0.0}, Case{50.0, 2.692793}, Case{40.0, 3.462792}}) {
    EXPECT_NEAR(forty.CeForBis(c.bis), c.ce, 1e-6) << c.bis;
    EXPECT_NEAR(forty.Bis(c.ce), c.bis, 1e-5) << c.bis;
  }
}

}  // namespace
