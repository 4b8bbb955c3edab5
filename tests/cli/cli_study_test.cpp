// peloran-cli study: virtual patients drawn from a population, each run as a Simulation
// session in virtual time; shards and their merge.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;
using testing_support::ReadFileBytes;

const std::vector<std::string> kFiles = {"patients.csv", "summary.csv", "study.txt"};

class CliStudy : public testing::Test {
 protected:
  // Eight Schnider propofol patients steered open loop at a plasma target of 3.5 ug/ml for
  // ten minutes.
  std::vector<std::string> PlasmaStudy(const std::string& out,
                                       const std::vector<std::string>& more = {},
                                       const std::string& seed = "3") const {
    std::vector<std::string> arguments = {
        "study",  "--drug",     "propofol", "--set",   "11",       "--patients",  "8",
        "--seed", seed,         "--mode",   "plasma",  "--target", "3.5",         "--bis-target",
        "50",     "--duration", "600",      "--quiet", "--out",    dir_.File(out)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  std::string Read(const std::string& folder, const std::string& file) const {
    return ReadFileBytes(dir_.File(folder) + "/" + file);
  }

  testing_support::TempDir dir_;
};

TEST_F(CliStudy, FourShardsMergedGiveTheFilesOfOneRunByteForByte) {
  ASSERT_EQ(RunCli(PlasmaStudy("whole", {"--jobs", "3"})).exitStatus, 0);
  std::vector<std::string> merge = {"study", "merge"};
  // The shards are given out of order, each run on a thread count of its own.
  for (const int shard : {2, 0, 3, 1}) {
    const std::string folder = "shard" + std::to_string(shard);
    const cli_test::CliResult run = RunCli(PlasmaStudy(
        folder, {"--shard", std::to_string(shard) + "/4", "--jobs", std::to_string(shard + 1)}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    merge.push_back(dir_.File(folder));
  }
  EXPECT_EQ(Read("shard1", "study.txt").substr(Read("shard1", "study.txt").rfind("shard:")),
            "shard: 1/4\n");
  merge.insert(merge.end(), {"--out", dir_.File("merged")});
  const cli_test::CliResult merged = RunCli(merge);
  ASSERT_EQ(merged.exitStatus, 0) << merged.err;
  for (const std::string& file : kFiles) {
    EXPECT_EQ(Read("merged", file), Read("whole", file)) << file;
  }
  EXPECT_NE(merged.out.find("mdape_pct"), std::string::npos) << merged.out;
}

TEST_F(CliStudy, RunRepeatsByteForByteWhateverTheThreads) {
  ASSERT_EQ(RunCli(PlasmaStudy("first", {"--jobs", "1"})).exitStatus, 0);
  ASSERT_EQ(RunCli(PlasmaStudy("second", {"--jobs", "8"})).exitStatus, 0);
  for (const std::string& file : kFiles) {
    EXPECT_EQ(Read("first", file), Read("second", file)) << file;
  }
  // Eight rows after the header, patients 0 to 7 in order.
  const std::string patients = Read("first", "patients.csv");
  EXPECT_EQ(std::count(patients.begin(), patients.end(), '\n'), 9);
  EXPECT_EQ(patients.substr(patients.rfind('\n', patients.size() - 2) + 1, 2), "7,");
}

// Three closed-loop patients (the default method: the set-up button twice at second 600,
// closed loop on at 700), twenty minutes each, every body with kinetics of its own: the set's
// for its covariates times its drawn factors. The rows are the drawn patients and their
// figures; the summary's median and 5th/95th percentiles follow from the rows by hand: of
// MDPE -6.11, -5.80, -4.67 the median is -5.80, p5 -6.11 + 0.1 * 0.31 = -6.08 and p95
// -5.80 + 0.9 * 1.13 = -4.78.
TEST_F(CliStudy, SmallClosedLoopStudyGivesItsKnownFigures) {
  const cli_test::CliResult run =
      RunCli({"study", "--drug",       "propofol", "--set",      "11",          "--patients",
              "3",     "--seed",       "7",        "--mode",     "closed-loop", "--target",
              "2",     "--bis-target", "50",       "--duration", "1200",        "--keep-recordings",
              "--out", dir_.File("cl")});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(Read("cl", "patients.csv"),
            "patient,weight_kg,height_cm,age_years,sex,ke0_per_min,c0,gamma,gamma_above,e0,emax,"
            "v1_factor,v2_factor,v3_factor,cl_factor,q2_factor,q3_factor,closed_loop,samples,"
            "mdpe_pct,mdape_pct,wobble_pct,divergence_pct_per_h,time_to_target_s,"
            "dose_mg_per_kg_per_h,time_in_band_pct\n"
            "0,65.5,188,33,female,0.4309,2.8749,1.47,1.89,96.81,96.81,0.8985,1.8405,3.3623,2.1426,"
            "1.3737,0.6591,on,101,-4.67,5.51,4.11,-16.49,290,18.336,99.0\n"
            "1,67.9,174,45,female,1.0500,2.3982,1.47,1.89,94.18,94.18,0.3269,1.7524,1.3431,0.5500,"
            "1.3522,0.7470,on,98,-5.80,6.16,5.49,-90.50,40,7.425,87.8\n"
            "2,105.4,174,49,male,0.2785,3.7967,1.47,1.89,88.13,88.13,2.2950,0.5345,4.2649,1.1188,"
            "1.0573,1.6087,on,101,-6.11,6.65,6.96,-154.90,355,9.693,82.2\n");
  const std::string summary = Read("cl", "summary.csv");
  EXPECT_EQ(summary.substr(0, summary.find('\n', summary.find("mdpe")) + 1),
            "figure,patients,median,p5,p95\nmdpe_pct,3,-5.80,-6.08,-4.78\n");
  EXPECT_NE(run.out.find("closed loop went on for 3 of 3 patients"), std::string::npos);
  EXPECT_EQ(Read("cl", "study.txt").find("not carried out"), std::string::npos);
  // The kept recording of patient 1 is the session of that very patient, and its monitor's
  // file names the kinetics the patient ran on.
  const std::string patient = Read("cl", "recordings/patient-0000001/patient.vp");
  for (const std::string key :
       {"weight=67.9", "height=174", "age=45", "gender=female", "v1factor=0.3268",
        "clfactor=0.5499", "q3factor=0.7470", "c0=2.398", "gamma2=1.8", "e0=94.18"}) {
    EXPECT_NE(patient.find(key), std::string::npos) << key << " in\n" << patient;
  }
  EXPECT_NE(Read("cl", "recordings/patient-0000001/patient.asp")
                .find("kinetics of the set times v1 0.3269 v2 1.7524 v3 1.3431 cl 0.5500 q2 "
                      "1.3522 q3 0.7470"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.File("cl") +
                                               "/recordings/patient-0000001/patient.plr"));
}

TEST_F(CliStudy, WithoutKeepRecordingsOnlyTheStudyFilesAreWritten) {
  ASSERT_EQ(RunCli(PlasmaStudy("plain")).exitStatus, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("plain"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"patients.csv", "study.txt", "summary.csv"}));
}

TEST_F(CliStudy, ExistingStudyFilesAreReplacedOnlyWithOverwrite) {
  ASSERT_EQ(RunCli(PlasmaStudy("again")).exitStatus, 0);
  const std::string before = Read("again", "patients.csv");
  const cli_test::CliResult refused = RunCli(PlasmaStudy("again"));
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, "peloran-cli study: " + dir_.File("again") +
                             " holds the files of a study (--overwrite replaces them)\n");
  const cli_test::CliResult replaced = RunCli(PlasmaStudy("again", {"--overwrite"}));
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
  EXPECT_EQ(Read("again", "patients.csv"), before);
}

TEST_F(CliStudy, WrongOptionsAreRefusedBeforeAnyPatientRuns) {
  struct Case {
    std::vector<std::string> more;
    int exitStatus;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--shard", "4/4"}, 2, "--shard '4/4' is not I/N with whole numbers 0 <= I < N"},
      {{"--shard", "1"}, 2, "--shard '1' is not I/N with whole numbers 0 <= I < N"},
      {{"--jobs", "0"}, 2, "--jobs is outside 1 to 1024"},
      {{"--bayes"}, 2, "--bayes needs --mode closed-loop"},
      {{"--assess-from", "601"}, 2, "--assess-from lies outside the run (0 to --duration)"},
  };
  for (const Case& c : cases) {
    const cli_test::CliResult run = RunCli(PlasmaStudy("refused", c.more));
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.message;
    EXPECT_NE(run.err.find("peloran-cli study: " + c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("refused"))) << c.message;
  }
  // A drug whose variability is not held, and a session option the session refuses.
  const cli_test::CliResult fentanyl =
      RunCli({"study", "--drug", "fentanyl", "--set", "0", "--patients", "2", "--mode", "plasma",
              "--target", "2", "--bis-target", "50", "--out", dir_.File("refused")});
  EXPECT_EQ(fentanyl.exitStatus, 2);
  EXPECT_EQ(fentanyl.err,
            "peloran-cli study: no published inter-individual variability is held for Fentanyl; "
            "studies run with propofol\n");
  const cli_test::CliResult target =
      RunCli({"study", "--drug", "propofol", "--set", "11", "--patients", "2", "--mode", "plasma",
              "--target", "99", "--bis-target", "50", "--out", dir_.File("refused")});
  EXPECT_EQ(target.exitStatus, 2);
  EXPECT_EQ(target.err.rfind("peloran-cli study: ", 0), 0u) << target.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("refused")));
}

TEST_F(CliStudy, MergeRefusesAnIncompleteOrMixedSetOfShards) {
  for (const int shard : {0, 1}) {
    ASSERT_EQ(
        RunCli(PlasmaStudy("s" + std::to_string(shard), {"--shard", std::to_string(shard) + "/2"}))
            .exitStatus,
        0);
  }
  ASSERT_EQ(RunCli(PlasmaStudy("other", {"--shard", "1/2"}, "4")).exitStatus, 0);
  const std::string s0 = dir_.File("s0");
  const std::string s1 = dir_.File("s1");
  struct Case {
    std::vector<std::string> folders;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{s0}, "shard 1/2 is missing"},
      {{s0, s0}, "shard 0/2 is given twice: " + s0 + " and " + s0},
      {{s0, dir_.File("nowhere")}, dir_.File("nowhere") + " is missing"},
      {{s0, dir_.File("other")},
       dir_.File("other") + " holds another study than " + s0 +
           " (it differs in 'seed: 4' against 'seed: 3')"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"study", "merge"};
    arguments.insert(arguments.end(), c.folders.begin(), c.folders.end());
    arguments.insert(arguments.end(), {"--out", dir_.File("merged")});
    const cli_test::CliResult run = RunCli(arguments);
    EXPECT_EQ(run.exitStatus, 1) << c.message;
    EXPECT_EQ(run.err, "peloran-cli study merge: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("merged")));
  }
  const cli_test::CliResult intoInput = RunCli({"study", "merge", s0, s1, "--out", s1});
  EXPECT_EQ(intoInput.exitStatus, 2);
  EXPECT_EQ(intoInput.err,
            "peloran-cli study merge: --out " + s1 + " is one of the shards' folders\n");
}

}  // namespace
