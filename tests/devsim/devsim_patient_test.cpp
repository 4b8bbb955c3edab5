// The virtual patient between the emulated devices: what the pumps deliver reaches it, the
// monitors show it, and a scenario's faults reach the devices they name.
#include "devsim/devsim_patient.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "devices/monitors/aspect_a2000_protocol.h"
#include "devsim/aspect_a2000_emulator.h"
#include "devsim/devsim_options.h"
#include "devsim/emulator_test_support.h"
#include "testing/temp_dir.h"

namespace {

using devsim_test::SetupWith;

VirtualPatient QuietPatient() {
  VirtualPatient patient;
  patient.noise = 0.0;
  patient.sqiDipsPerHour = 0.0;
  return patient;
}

// BIS of channel 1 in an A-2000 processed-variables payload (tenths).
double PayloadBis(const std::vector<std::uint8_t>& payload) {
  const std::size_t at = a2000::kHeaderFieldsBytes + 6;
  return static_cast<std::int16_t>(payload[at] | (payload[at + 1] << 8)) / 10.0;
}

TEST(DevsimPatient, TheMonitorShowsWhatThePumpDelivered) {
  devsim::CDevsimPatient patient(QuietPatient(), {}, 10.0);
  std::string error;
  ASSERT_TRUE(patient.SetUp(error)) << error;
  devsim::CAspectA2000Emulator monitor(SetupWith({}, {}));
  monitor.SetLiveValues(&patient);
  EXPECT_EQ(PayloadBis(monitor.ProcessedVariablesPayload(0)), 93.0);
  EXPECT_EQ(patient.Value("hr"), 72.0);
  EXPECT_EQ(patient.Value("nibp_mean"), 93.0);
  EXPECT_FALSE(patient.Value("revision").has_value());

  // 600 ml/h of 10 mg/ml for 40 s, then 30 ml/h: the effect site follows and BIS falls.
  double total_ml = 0.0;
  for (std::int64_t second = 1; second <= 600; ++second) {
    total_ml += (second <= 40 ? 600.0 : 30.0) / 3600.0;
    patient.Advance(second * 1000 + 500, total_ml);
  }
  const double ce = patient.Model().EffectSiteConcentration();
  EXPECT_GT(ce, 1.5);
  const double bis = PayloadBis(monitor.ProcessedVariablesPayload(600000));
  EXPECT_LT(bis, 80.0);
  EXPECT_NEAR(bis, *patient.Value("bis"), 0.05);
  // A constant of the command line still takes precedence.
  devsim::CAspectA2000Emulator pinned(SetupWith({"bis=45"}, {}));
  pinned.SetLiveValues(&patient);
  EXPECT_EQ(PayloadBis(pinned.ProcessedVariablesPayload(600000)), 45.0);
}

TEST(DevsimPatient, ATotalThatWentBackGivesNothing) {
  devsim::CDevsimPatient restarted(QuietPatient(), {}, 10.0);
  devsim::CDevsimPatient steady(QuietPatient(), {}, 10.0);
  std::string error;
  ASSERT_TRUE(restarted.SetUp(error) && steady.SetUp(error)) << error;
  restarted.Advance(1000, 2.0);
  restarted.Advance(2000, 0.5);  // the pump restarted and counts from 0 again
  restarted.Advance(3000, 1.5);
  steady.Advance(1000, 2.0);
  steady.Advance(2000, 2.0);
  steady.Advance(3000, 3.0);
  EXPECT_DOUBLE_EQ(restarted.Model().PlasmaConcentration(), steady.Model().PlasmaConcentration());
}

TEST(DevsimPatient, TheTraceHasALineForEachNewSecond) {
  devsim::CDevsimPatient patient(QuietPatient(), {}, 10.0);
  std::string error;
  ASSERT_TRUE(patient.SetUp(error)) << error;
  std::ostringstream trace;
  patient.SetTrace(&trace);
  patient.Advance(1200, 0.0);
  patient.Advance(1900, 0.0);  // the same second: nothing new
  patient.Advance(2000, 0.0);
  EXPECT_EQ(trace.str(), "1 0.0000 0.0000 93.0 0.0000\n2 0.0000 0.0000 93.0 0.0000\n");
}

devsim::ParseOutcome Parse(std::vector<std::string> words, devsim::DevsimOptions& options,
                           std::string& error) {
  return devsim::ParseDevsimOptions(words, options, error);
}

TEST(DevsimPatient, AScenarioSilencesTheMonitorItNames) {
  testing_support::TempDir dir;
  const std::string scenario = dir.File("drill.txt");
  testing_support::WriteFileBytes(scenario, "1 monitor-cable-out 2 a1000\n5 intubation\n");
  devsim::DevsimOptions options;
  std::string error;
  ASSERT_EQ(Parse({"--patient", "typical", "--scenario", scenario, "--monitor", "a1000",
                   "--monitor", "anemon"},
                  options, error),
            devsim::ParseOutcome::kRun)
      << error;
  ASSERT_TRUE(options.patient);
  // Frames at 0, 1, 2, 3 and 4 s; those at 1 and 2 s are not sent.
  EXPECT_EQ(devsim_test::RunFor(*options.devices[0].emulator, 0, 4990).size(), 3 * 634u);
  // The other monitor was not named: a line each second, 0 to 4.
  const std::string lines =
      devsim_test::AsText(devsim_test::RunFor(*options.devices[1].emulator, 0, 4990));
  std::size_t count = 0;
  for (std::size_t at = lines.find("\r\n"); at != std::string::npos;
       at = lines.find("\r\n", at + 2)) {
    ++count;
  }
  EXPECT_EQ(count, 5u);
}

TEST(DevsimPatient, Refusals) {
  testing_support::TempDir dir;
  const std::string stimulation = dir.File("stimulation.txt");
  testing_support::WriteFileBytes(stimulation, "5 incision\n");
  const std::string named = dir.File("named.txt");
  testing_support::WriteFileBytes(named, "5 garbage 3 as3\n");
  const std::string badPatient = dir.File("patient.txt");
  testing_support::WriteFileBytes(badPatient, "c0=-1\n");
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"--scenario", stimulation, "--monitor", "a2000"},
       "--scenario has events for the patient (incision): give --patient"},
      {{"--patient", "typical", "--scenario", named, "--monitor", "a2000"},
       "--scenario " + named + ": second 5 names 'as3', which is not a device given"},
      {{"--patient", badPatient, "--monitor", "a2000"},
       "--patient " + badPatient +
           ": line 1 (\"c0=-1\"): c0 must be a number above 0 and at most "
           "1000"},
      {{"--patient", "typical", "--concentration", "x", "--pump", "graseby"},
       "--concentration 'x' is not a number of drug per ml"},
      {{"--patient", "typical", "--scenario", dir.File("none.txt"), "--pump", "graseby"},
       "--scenario " + dir.File("none.txt") + ": the scenario file cannot be opened"},
  };
  for (const auto& c : cases) {
    devsim::DevsimOptions options;
    std::string error;
    EXPECT_EQ(Parse(c.words, options, error), devsim::ParseOutcome::kError) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
