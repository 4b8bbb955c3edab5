// peloran-cli export's table for R, pandas and numpy: identifiers with units, one row per
// periodic data line, missing values empty, the controller's and message lines in the events
// table, and a closed-loop recording that Python's csv and numpy's genfromtxt load as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_process.h"
#include "files/data_file.h"
#include "files/session_data_file.h"
#include "pk/pk_model.h"
#include "platform/version.h"
#include "session_file_lines.h"
#include "testing/temp_dir.h"

namespace {

using cli_test::RunCli;
using testing_support::ReadFileBytes;

constexpr std::int32_t kRemifentanil = 18;

// Columns 0..29 of a line: BIS 45 and SQI 90 measured, every other monitor without a value.
std::string FirstColumns(const std::string& kind, int time) {
  return kind + "," + std::to_string(time) +
         ", 2.31, 1.05,12.00, 0.00, 0.40,-1.00,-1.00,45.00,90.00,-1.00,-1.00,-1.00,-1.00,-1.00,"
         "-1.00,-1.00,-1.00,-1.00, 2.50,,100.00,50.00,100.00,100.00,100.00,-1.00,-1.00,C41";
}

class CliExportTidy : public testing::Test {
 protected:
  // case.plr with `lines` and its report case.pk of a remifentanil session (ng/ml).
  std::string Recording(const std::vector<std::string>& lines) const {
    const std::string base = dir_.File("case");
    CPkModel model;
    model.SetPatient("Ann", 165, 1, 60, 90.0f, 0, kRemifentanil, 0, 10, 0.0f);
    model.Initialize(base, "Tester");
    model.Close();
    CDataFile file(nullptr, base + ".plr", false, files::OverwritePolicy::Overwrite(), false, true);
    file.WriteLine(std::string(kVersionText) + std::string(CSessionDataFile::kColumnNames) + "\n");
    file.WriteLine(std::string(CSessionDataFile::kUnitsLine) + "\n");
    for (const std::string& line : lines) {
      file.WriteLine(line + "\n");
    }
    return base + ".plr";
  }

  testing_support::TempDir dir_;
};

TEST_F(CliExportTidy, DataLinesBecomeOneTableAndTheRestGoesToTheEvents) {
  const std::string path = Recording({
      FirstColumns("Pump", 10) + std::string(17, ','),
      // The controller chose 3.50 from BIS alone, under burst suppression.
      FirstColumns("CL", 12) + ",3.50,0.00,S,,,3.50,1.00" + std::string(25, ',') + "sup",
      FirstColumns("Msg", 15) + std::string(17, ',') + "BP: 80.00, 0.30 \"high\"",
      "Pump,20, 2.31",
  });
  const std::string events = dir_.File("events.csv");
  const cli_test::CliResult result = RunCli({"export", path, "--events", events});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out,
            "time_s,cp_ng_ml,ce_ng_ml,rate_ml_h,bolus_to_go_ml,volume_ml,sef_hz,mef_hz,bis,"
            "sqi_pct,emg_pct,analgesia_index,analgesia_trend,heart_rate_per_min,nibp_sys_mmhg,"
            "nibp_mean_mmhg,nibp_dia_mmhg,saturation_pct,etco2_pct,cp_target_ng_ml,"
            "ce_target_ng_ml,bp_target_mmhg,bis_target,sef_target_hz,mef_target_hz,"
            "emg_target_pct,system_mode_hex\n"
            "10,2.31,1.05,12.00,0.00,0.40,,,45.00,90.00,,,,,,,,,,2.50,,100.00,50.00,100.00,"
            "100.00,100.00,C41\n");
  EXPECT_EQ(ReadFileBytes(events),
            "time_s,kind,text,des_ng_ml,diff_factor,controller,nibp_des_ng_ml,nibp_weight,"
            "bis_des_ng_ml,bis_weight,sef_des_ng_ml,sef_weight,mef_des_ng_ml,mef_weight,"
            "plasma_des_ng_ml,plasma_weight,effect_des_ng_ml,effect_weight,nibp_dia_des_ng_ml,"
            "nibp_dia_weight,nibp_sys_des_ng_ml,nibp_sys_weight,emg_des_ng_ml,emg_weight,"
            "analgesia_index_des_ng_ml,analgesia_index_weight,suppression\n"
            "12,CL,,3.50,0.00,S,,,3.50,1.00" +
                std::string(17, ',') +
                "1\n"
                "15,Msg,\"BP: 80.00, 0.30 \"\"high\"\"\"" +
                std::string(24, ',') + "\n");
  EXPECT_EQ(result.err,
            "peloran-cli export: 1 closed-loop lines and 1 message lines are not rows of the "
            "table; they are in " +
                events +
                "\n"
                "peloran-cli export: 1 lines with missing fields or of no known kind left out\n");
}

TEST_F(CliExportTidy, TheReportGivesTheMetadata) {
  const std::string path = Recording({FirstColumns("Pump", 10) + std::string(17, ',')});
  const std::string meta = dir_.File("meta.json");
  const cli_test::CliResult result = RunCli({"export", path, "--meta", meta, "--comments"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string block =
      "# drug_index: 18\n# drug: Remifentanil\n# set_index: 0\n# set: Default remifentanyl\n"
      "# subject: Ann\n# weight_kg: 90\n# height_cm: 165\n# age_years: 60\n# gender: female\n"
      "# heart_failure: no\n# infusate_per_ml: 20\n# amount_unit: ug\n"
      "# concentration_unit: ng/ml\n# pk_report: " +
      dir_.File("case.pk") + "\n";
  EXPECT_EQ(result.out.substr(0, block.size()), block);
  EXPECT_EQ(result.out.substr(block.size(), 15), "time_s,cp_ng_ml");
  EXPECT_EQ(ReadFileBytes(meta),
            "{\n  \"drug_index\": 18,\n  \"drug\": \"Remifentanil\",\n  \"set_index\": 0,\n"
            "  \"set\": \"Default remifentanyl\",\n  \"subject\": \"Ann\",\n  \"weight_kg\": 90,\n"
            "  \"height_cm\": 165,\n  \"age_years\": 60,\n  \"gender\": \"female\",\n"
            "  \"heart_failure\": false,\n  \"infusate_per_ml\": 20,\n  \"amount_unit\": \"ug\",\n"
            "  \"concentration_unit\": \"ng/ml\",\n  \"pk_report\": \"" +
                dir_.File("case.pk") + "\"\n}\n");
}

// Loads the table with Python's csv module and numpy's genfromtxt (names from the header,
// every warning an error), and the events with the csv module; prints the row counts.
constexpr std::string_view kLoadScript = R"(
import csv, sys, warnings
warnings.simplefilter("error")
import numpy
table, events = sys.argv[1], sys.argv[2]
with open(table, newline="") as f:
    rows = list(csv.reader(f))
assert len({len(row) for row in rows}) == 1, "the table is ragged"
data = numpy.genfromtxt(table, delimiter=",", names=True, dtype=None, encoding="utf-8")
assert list(data.dtype.names) == rows[0], data.dtype.names
assert len(data) == len(rows) - 1
with open(events, newline="") as f:
    happened = list(csv.reader(f))
assert len({len(row) for row in happened}) == 1, "the events are ragged"
print(len(data), len(happened) - 1)
)";

TEST_F(CliExportTidy, AClosedLoopExportLoadsInPythonAndNumpyWithoutAWarning) {
  const std::string folder = dir_.path().string();
  const cli_test::CliResult session = RunCli(cli_test::TypicalAdultPropofol(
      "simulate", {"--mode", "closed-loop", "--bis-target", "50", "--target", "2", "--duration",
                   "300", "--bayes", "--closed-loop-on", "120", "--yes", "--out", folder, "--name",
                   "cl", "--settings", cli_test::SettingsFileIn(dir_)}));
  ASSERT_EQ(session.exitStatus, 0) << session.err;
  const std::string table = dir_.File("cl.csv");
  const std::string events = dir_.File("cl-events.csv");
  const cli_test::CliResult exported =
      RunCli({"export", dir_.File("cl.plr"), "--out", table, "--events", events});
  ASSERT_EQ(exported.exitStatus, 0) << exported.err;
  // A decision every second from 120 on, the data lines on their own schedule.
  std::size_t pumpLines = 0;
  for (const std::string& line : cli_test::ReadCheckedLines(dir_.File("cl.plr"))) {
    pumpLines += line.starts_with("Pump,") ? 1 : 0;
  }
  ASSERT_GT(pumpLines, 50u);
  EXPECT_EQ(exported.err,
            "peloran-cli export: 181 closed-loop lines and 0 message lines are not rows of the "
            "table; they are in " +
                events + "\n");

  // The system's own Python: the one Debian's python3-numpy serves.
  const cli_test::CliResult loaded =
      cli_test::RunProgram("/usr/bin/python3", {"-c", std::string(kLoadScript), table, events});
  EXPECT_EQ(loaded.exitStatus, 0) << loaded.err;
  EXPECT_EQ(loaded.out, std::to_string(pumpLines) + " 181\n") << loaded.err;
}

}  // namespace
