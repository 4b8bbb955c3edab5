#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/data_file.h"
#include "pk/closed_loop_variables.h"
#include "pk/pk_model.h"
#include "platform/recording_user_interface.h"
#include "platform/user_interface_warnings.h"
#include "testing/fake_pk_host.h"
#include "testing/temp_dir.h"

namespace {

// kPropofol and kLidocaine are drug numbers, the others are set numbers within a drug. kLidocaine
// and kMarsh are both 8 without having anything in common.
constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kMarsh = 8;
constexpr std::int32_t kShaferWhite = 5;  // two compartments
constexpr std::int32_t kLidocaine = 8;
constexpr std::int32_t kRowland = 0;  // two compartments, no effect site

// Defaults describe a complete propofol patient with the Marsh set, so a test changes only the
// fields it is about.
struct Patient {
  std::string subject = "Jane Doe";
  std::int16_t height = 175;
  std::int32_t female = 0;
  std::int16_t age = 40;
  float weight = 70.0f;
  std::int32_t heartFailure = 0;
  std::int32_t drug = kPropofol;
  std::int32_t set = kMarsh;
};

// The closing 0.0f keeps the drug's own syringe concentration, which the propofol report shows as
// 10 mg/ml.
void Configure(CPkModel& model, const Patient& patient) {
  model.SetPatient(patient.subject, patient.height, patient.female, patient.age, patient.weight,
                   patient.heartFailure, patient.drug, patient.set, 10, 0.0f);
}

// The lines of a checksummed file as a reader sees them, line breaks removed, without the
// checksummed-file header.
std::vector<std::string> ReadLines(const std::string& path) {
  CDataFile file(nullptr, path, true, files::OverwritePolicy::Overwrite(), false, true);
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line) == CDataFile::kOk) {
    lines.push_back(line.substr(0, line.size() - 1));
  }
  return lines;
}

void WriteReport(const std::string& path, const std::vector<std::string>& lines) {
  CDataFile file(nullptr, path, false, files::OverwritePolicy::Overwrite(), false, true);
  for (const std::string& line : lines) {
    ASSERT_EQ(file.WriteLine(line + "\n"), CDataFile::kOk);
  }
}

bool HasLineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test that does not scan the rest of the line.
    if (line.rfind(start, 0) == 0) {
      return true;
    }
  }
  return false;
}

class PkReportTest : public ::testing::Test {
 protected:
  // A path without extension: Initialize and ReadReport both add ".pk" themselves, while the file
  // helpers need it spelled out.
  std::string Base(const std::string& name) const { return dir.File(name); }

  // Writes the report of `patient` as a session start does and returns its lines.
  std::vector<std::string> WriteAndRead(const Patient& patient, const std::string& name) {
    CPkModel model(&warnings);
    model.SetDocument(&host);
    Configure(model, patient);
    model.Initialize(Base(name), "Dr Operator");
    EXPECT_TRUE(model.IsOpen());
    peakTime = model.peakTime;
    model.Close();
    return ReadLines(Base(name) + ".pk");
  }

  testing_support::TempDir dir;
  platform::RecordingUserInterface ui;
  platform::UserInterfaceWarnings warnings{&ui};
  testing_support::FakePkHost host;
  // Set by WriteAndRead and meaningful only after it.
  int peakTime = 0;
};

TEST_F(PkReportTest, MarshReportHasEveryLineInOrder) {
  // These two numbers select the pump and syringe names in the last line of the report.
  host.pumpType = 3;
  host.syringeType = 2;
  const std::vector<std::string> lines = WriteAndRead(Patient{}, "marsh");
  ASSERT_EQ(lines.size(), 69u);
  // Volumes and clearances follow from the constants above them. V2 = Vc * k12 / k21 = 15.96 *
  // 0.112 / 0.055 = 32.500364, and Cl2 = Vc * k12 = 1.78752. The rate constants appear per minute,
  // although the model calculates per second.
  const std::vector<std::string> head = {
      "PELORAN application PK file",
      "Revision:  Version 3.28 -  19th of october 2001",
      "Subject:   Jane Doe",
      "Weight: 70.000000",
      "Height:    175.000000",
      "Age:       40.000000",
      "Gender:    male",
      "Heart: no failure",
      "BSA:       1.848143",
      "LBM        56.520000",
      "User:      Dr Operator",
      "Drug:      7, propofol",
      "PK set:    8, Marsh",
      "Infusate   10.000000 mg/ml",
      "Infusate units: mg",
      "Target concentration units: ug",
      "Vc  = 15.960000 liters",
      "k10 = 0.119000 / minute",
      "k12 = 0.112000 / minute",
      "k13 = 0.041900 / minute",
      "k21 = 0.055000 / minute",
      "k31 = 0.003300 / minute",
      "V2 = 32.500364 liters",
      "V3 = 202.643636 liters",
      "Cl1 = 1.899240 liters / minute",
      "Cl2 = 1.787520 liters / minute",
      "Cl3 = 0.668724 liters / minute",
      "ke0 = 0.250000 / minute",
  };
  for (std::size_t i = 0; i < head.size(); ++i) {
    EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
  }
  // Only the start of the calculated lines is compared. The ke0 half-life is given in full because
  // it shows the factor in use: 0.693 / 0.25 = 2.772000, where ln 2 would print 2.772589.
  const std::vector<std::string> prefixes = {
      "t 1/2 alpha = ",    "t 1/2 beta  = ", "t 1/2 gamma = ", "t 1/2 ke0   = 2.772000 min",
      "mLambda[1] = ",     "mLambda[2] = ",  "mLambda[3] = ",  "mLambda[4] = 0.250000",
      "Bolus Coefficients"};
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    EXPECT_EQ(lines[head.size() + i].rfind(prefixes[i], 0), 0u) << lines[head.size() + i];
  }
  EXPECT_EQ(lines[44], "Infusion Coefficients");
  // The "New" block is written even when the set has no time to peak. It then states 0 minutes and
  // repeats the unchanged ke0 of 0.25.
  EXPECT_EQ(lines[52], "New ke0 calculated to give peak effect at 0.000000 minutes");
  EXPECT_EQ(lines[53], "ke0 (mLambda[4]) = 0.250000 /minute");
  EXPECT_EQ(lines[54], "t 1/2 ke0   = 2.772000 min");
  EXPECT_EQ(lines[55], "New Bolus Coefficients");
  EXPECT_EQ(lines[60], "New Infusion Coefficients");
  char peak[64];
  // The width of four pads shorter numbers with blanks on the left, so 96 would appear as "  96".
  // The value comes from the model, not from a constant in the test.
  std::snprintf(peak, sizeof peak, "peak time = %4i seconds", peakTime);
  EXPECT_EQ(lines[65], peak);
  EXPECT_EQ(lines[66], "PUMP information ");
  EXPECT_EQ(lines[67], "-----------------");
  EXPECT_EQ(lines[68], "Pump type: Harvard 22, Syringe type: B-D 20 cc ");
}

TEST_F(PkReportTest, TwoCompartmentSetWritesNoThirdCompartmentLines) {
  Patient patient;
  patient.set = kShaferWhite;
  const std::vector<std::string> lines = WriteAndRead(patient, "shafer");
  // Three lines fewer than the 69 of Marsh: V3, Cl3 and the gamma half-life. The k13 and k31 lines
  // stay and show zeros.
  EXPECT_EQ(lines.size(), 66u);
  const std::vector<std::string> expected = {
      "Vc  = 24.500000 liters",  "k10 = 0.088900 / minute",        "k12 = 0.062100 / minute",
      "k13 = 0.000000 / minute", "k21 = 0.010800 / minute",        "k31 = 0.000000 / minute",
      "V2 = 140.875000 liters",  "Cl1 = 2.178050 liters / minute", "Cl2 = 1.521450 liters / minute",
      "ke0 = 0.250000 / minute"};
  ASSERT_GE(lines.size(), 16 + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Index 16 is the first line after the patient part, which has the same length for each set.
    EXPECT_EQ(lines[16 + i], expected[i]);
  }
  EXPECT_EQ(lines[26].rfind("t 1/2 alpha = ", 0), 0u);
  EXPECT_EQ(lines[27].rfind("t 1/2 beta  = ", 0), 0u);
  EXPECT_EQ(lines[28], "t 1/2 ke0   = 2.772000 min");
  EXPECT_FALSE(HasLineStartingWith(lines, "V3"));
  EXPECT_FALSE(HasLineStartingWith(lines, "Cl3"));
  EXPECT_FALSE(HasLineStartingWith(lines, "t 1/2 gamma"));
}

TEST_F(PkReportTest, SetWithoutEffectSiteWritesNoKe0Line) {
  Patient patient;
  patient.drug = kLidocaine;
  patient.set = kRowland;
  const std::vector<std::string> lines = WriteAndRead(patient, "lidocaine");
  // One line fewer than the two-compartment propofol report, the one for ke0.
  EXPECT_EQ(lines.size(), 65u);
  ASSERT_GE(lines.size(), 28u);
  EXPECT_EQ(lines[22], "V2 = 60.585366 liters");
  EXPECT_EQ(lines[23], "Cl1 = 0.872850 liters / minute");
  EXPECT_EQ(lines[24], "Cl2 = 1.987200 liters / minute");
  EXPECT_EQ(lines[25].rfind("t 1/2 alpha = ", 0), 0u);
  EXPECT_EQ(lines[26].rfind("t 1/2 beta  = ", 0), 0u);
  // A half-life line for ke0 is still written. 0.0693 is 0.693 / 10, so the fourth exponent stands
  // at 10 per minute although the set has no effect site.
  EXPECT_EQ(lines[27], "t 1/2 ke0   = 0.069300 min");
  EXPECT_FALSE(HasLineStartingWith(lines, "ke0 = "));
}

TEST_F(PkReportTest, PatientFieldsSurviveARoundTrip) {
  Patient patient;
  patient.subject = "Jane Doe";
  patient.female = 1;
  patient.age = 63;
  patient.weight = 58.5f;
  patient.height = 162;
  patient.drug = kLidocaine;
  patient.set = 1;
  patient.heartFailure = 1;
  CPkModel written(&warnings);
  Configure(written, patient);
  written.Initialize(Base("trip"), "op");
  written.Close();

  CPkModel read(&warnings);
  ClosedLoopTables tables;
  ASSERT_EQ(read.ReadReport(Base("trip"), tables), 0);
  EXPECT_STREQ(read.subject, "Jane");  // one word: read up to the blank
  EXPECT_FLOAT_EQ(read.weight, 58.5f);
  EXPECT_FLOAT_EQ(read.height, 162.0f);
  EXPECT_FLOAT_EQ(read.age, 63.0f);
  EXPECT_EQ(read.female, 1);
  EXPECT_EQ(read.heartFailure, 1);
  EXPECT_NEAR(read.BSA, written.BSA, 1e-6);
  EXPECT_NEAR(read.LBM, written.LBM, 1e-6);
  EXPECT_EQ(read.drug, kLidocaine);
  EXPECT_STREQ(read.drugName, "lidocaine");
  EXPECT_EQ(read.pkSet, 1);
  EXPECT_STREQ(read.setLabel, "Vozeh's");
  EXPECT_STREQ(read.amountUnit, "mg");
  EXPECT_STREQ(read.concentrationUnit, "ug");
  EXPECT_EQ(tables.variableMask, 0);
  EXPECT_EQ(tables.bayesSwitch, 0);
  EXPECT_FALSE(read.IsOpen());
}

TEST_F(PkReportTest, LineBreaksInNamesBecomeBlanks) {
  Patient patient;
  patient.subject = "Jane\r\nDoe";
  CPkModel model(&warnings);
  Configure(model, patient);
  model.Initialize(Base("breaks"), "first\nsecond");
  model.Close();
  const std::vector<std::string> lines = ReadLines(Base("breaks") + ".pk");
  ASSERT_EQ(lines.size(), 69u);
  EXPECT_EQ(lines[2], "Subject:   Jane  Doe");
  EXPECT_EQ(lines[10], "User:      first second");
  EXPECT_EQ(lines[3], "Weight: 70.000000");
}

TEST_F(PkReportTest, StartTimeIsAppended) {
  CPkModel model(&warnings);
  Configure(model, Patient{});
  model.Initialize(Base("start"), "op");
  model.WriteStartTime(9, 5, 3, 7, 3, 2024);
  model.Close();
  const std::vector<std::string> lines = ReadLines(Base("start") + ".pk");
  ASSERT_EQ(lines.size(), 70u);
  EXPECT_EQ(lines[68], "Pump type: Simulation, Syringe type: Set by pump ");
  EXPECT_EQ(lines[69], "Starting Time:  9: 5: 3   7/ 3/2024 ");
}

TEST_F(PkReportTest, ReportInMissingFolderIsReportedAndWritesNothing) {
  CPkModel model(&warnings);
  Configure(model, Patient{});
  const int peak = model.Initialize(dir.File("no/such/folder/case"), "op");
  EXPECT_GT(peak, 0);
  EXPECT_FALSE(model.IsOpen());
  EXPECT_EQ(model.WriteLine("more\n"), CDataFile::kNoFile);
  model.WriteStartTime(1, 2, 3, 4, 5, 2006);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("cannot be opened for writing"), std::string::npos);
}

TEST_F(PkReportTest, EmptyBasePathWritesNoReport) {
  CPkModel model(&warnings);
  Configure(model, Patient{});
  EXPECT_GT(model.Initialize("", "op"), 0);
  EXPECT_FALSE(model.IsOpen());
  EXPECT_TRUE(ui.MessageTexts().empty());
}

// A report as the session start writes its patient part, for fixtures.
std::vector<std::string> PatientPart() {
  // Tests replace lines by position: 2 is the subject, 3 the weight, 8 the surface area, 11 the
  // drug, 12 the set and 14 the amount unit. A line added or moved here shifts them all.
  return {"PELORAN application PK file",
          "Revision:  Version 3.28 -  19th of october 2001",
          "Subject:   Smith",
          "Weight: 80.000000",
          "Height:    180.000000",
          "Age:       50.000000",
          "Gender:    male",
          "Heart: no failure",
          "BSA:       2.000000",
          "LBM        60.000000",
          "User:      op",
          "Drug:      7, propofol",
          "PK set:    8, Marsh",
          "Infusate   10.000000 mg/ml",
          "Infusate units: mg",
          "Target concentration units: ug"};
}

TEST_F(PkReportTest, FittedCurvesAndBayesLinesAreRestored) {
  std::vector<std::string> lines = PatientPart();
  lines.push_back("");
  lines.push_back("RelativeTime(sec),Cplasma,sys,dia,mean,sef,medf,bis");
  lines.push_back("BIS");
  lines.push_back(
      "BIS , amoebe: c0  3.00, y  2.00, enul 96.00, emax 50.00, keo 0.0050/sec, "
      "res   200.00");
  lines.push_back(
      "BIS , used: c0  3.21, y  2.50, enul 95.00, emax 60.00, keo 0.0040/sec, "
      "res   123.45");
  lines.push_back(
      "NIBP, used: c0  4.00, y  1.50, enul 90.00, emax 30.00, keo 0.0030/sec, "
      "res    50.00");
  lines.push_back("BAYES___BIS  , 600,  3.10,  2.40, 95.00, 61.00, 0.0041,   100.00, 2");
  WriteReport(Base("fitted") + ".pk", lines);

  CPkModel model(&warnings);
  ClosedLoopTables tables;
  ASSERT_EQ(model.ReadReport(Base("fitted"), tables), 0);
  const HillParameters& bis = tables.active[closed_loop::kBis];
  EXPECT_FLOAT_EQ(bis[HillParameters::kC0], 3.21f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kGamma], 2.5f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kEmax], 60.0f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kKe0], 0.004f);
  EXPECT_FLOAT_EQ(bis[HillParameters::kE0], 95.0f);
  const HillParameters& nibp = tables.active[closed_loop::kNibp];
  EXPECT_FLOAT_EQ(nibp[HillParameters::kC0], 4.0f);
  EXPECT_FLOAT_EQ(nibp[HillParameters::kE0], 90.0f);
  EXPECT_EQ(tables.variableMask, 0x001 | 0x002);
  EXPECT_EQ(tables.bayesSwitch, 1);
  EXPECT_STREQ(model.subject, "Smith");
  EXPECT_FLOAT_EQ(model.weight, 80.0f);
}

TEST_F(PkReportTest, FailedFitLeavesPlaceholdersAndNoBit) {
  std::vector<std::string> lines = PatientPart();
  lines.push_back(
      "SEF , used: c0  2.00, y  3.00, enul 20.00, emax 10.00, keo 0.0020/sec, "
      "res    10.00");
  WriteReport(Base("nobis") + ".pk", lines);

  CPkModel model(&warnings);
  ClosedLoopTables tables;
  tables.variableMask = 0x002 | 0x010;  // BIS and plasma from an earlier session
  tables.active[closed_loop::kBis][HillParameters::kC0] = 7.0f;
  tables.bayesSwitch = 1;
  ASSERT_EQ(model.ReadReport(Base("nobis"), tables), 0);
  for (int row : {closed_loop::kBis, closed_loop::kNibp, closed_loop::kMef, closed_loop::kEmg}) {
    const HillParameters& p = tables.active[static_cast<std::size_t>(row)];
    EXPECT_FLOAT_EQ(p[HillParameters::kC0], 0.1f) << row;
    EXPECT_FLOAT_EQ(p[HillParameters::kGamma], 0.1f) << row;
    EXPECT_FLOAT_EQ(p[HillParameters::kEmax], 0.0f) << row;
    EXPECT_FLOAT_EQ(p[HillParameters::kKe0], 0.1f) << row;
    EXPECT_FLOAT_EQ(p[HillParameters::kE0], 0.0f) << row;
  }
  EXPECT_FLOAT_EQ(tables.active[closed_loop::kSef][HillParameters::kEmax], 10.0f);
  EXPECT_EQ(tables.variableMask, 0x004 | 0x010);
  EXPECT_EQ(tables.bayesSwitch, 0);
}

TEST_F(PkReportTest, ReportWithoutUnitLinesKeepsTheUnits) {
  std::vector<std::string> lines = PatientPart();
  lines.resize(13);  // through "PK set:"
  WriteReport(Base("nounits") + ".pk", lines);
  CPkModel model(&warnings);
  std::snprintf(model.amountUnit, sizeof model.amountUnit, "ug");
  ClosedLoopTables tables;
  ASSERT_EQ(model.ReadReport(Base("nounits"), tables), 0);
  EXPECT_STREQ(model.amountUnit, "ug");
  EXPECT_EQ(model.pkSet, 8);
}

TEST_F(PkReportTest, ReportCutShortFails) {
  // The line count kept: each cut removes a required line and everything after it.
  for (std::size_t kept : {1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u}) {
    const std::string name = "cut" + std::to_string(kept);
    std::vector<std::string> lines = PatientPart();
    lines.resize(kept);
    WriteReport(Base(name) + ".pk", lines);
    CPkModel model(&warnings);
    ClosedLoopTables tables;
    EXPECT_EQ(model.ReadReport(Base(name), tables), CPkModel::kReportCutShort) << kept;
    EXPECT_FALSE(model.IsOpen());
  }
}

TEST_F(PkReportTest, ForeignOrDamagedFilesFail) {
  // Written as raw bytes, so the right title is there but the checksums are not.
  testing_support::WriteFileBytes(Base("plain") + ".pk", "PELORAN application PK file\r\n");
  std::vector<std::string> data = PatientPart();
  // A valid checksummed file whose first line is that of another kind, which has to give a
  // different code from a damaged report.
  data[0] = "Version 3.28 -  19th of october 2001,Time,Cp";
  WriteReport(Base("data") + ".pk", data);
  std::vector<std::string> badWeight = PatientPart();
  badWeight[3] = "Weight: heavy";
  WriteReport(Base("badweight") + ".pk", badWeight);
  std::vector<std::string> nanWeight = PatientPart();
  // "nan" and "inf" are accepted as numbers by the C library's conversions, so a check that the
  // text converts is not enough; the value has to be finite as well.
  nanWeight[3] = "Weight: nan";
  WriteReport(Base("nanweight") + ".pk", nanWeight);
  std::vector<std::string> infiniteBsa = PatientPart();
  infiniteBsa[8] = "BSA:       inf";
  WriteReport(Base("infbsa") + ".pk", infiniteBsa);

  const struct {
    std::string base;
    int expected;
  } cases[] = {
      {Base("missing"), CDataFile::kCannotOpen},
      {Base("plain"), CDataFile::kNotChecksummed},
      {Base("data"), CPkModel::kNotPkReport},
      {Base("badweight"), CPkModel::kReportDamaged},
      {Base("nanweight"), CPkModel::kReportDamaged},
      {Base("infbsa"), CPkModel::kReportDamaged},
      {"", CDataFile::kCannotOpen},
  };
  for (const auto& c : cases) {
    CPkModel model;
    ClosedLoopTables tables;
    EXPECT_EQ(model.ReadReport(c.base, tables), c.expected) << c.base;
  }
}

TEST_F(PkReportTest, OverlongLinesAreNotScanned) {
  std::vector<std::string> lines = PatientPart();
  lines[2] = "Subject:   " + std::string(900, 'x');
  lines.insert(lines.begin() + 3, "Subject:   Short");
  WriteReport(Base("long") + ".pk", lines);
  CPkModel model(&warnings);
  ClosedLoopTables tables;
  ASSERT_EQ(model.ReadReport(Base("long"), tables), 0);
  EXPECT_STREQ(model.subject, "Short");
}

// An index that no 32-bit number holds is no index: it must not wrap round to a catalogue drug
// or set (4294967303 would be drug 7 after a wrap).
TEST_F(PkReportTest, IndexOutsideThirtyTwoBitsReadsAsNotScanned) {
  const struct {
    std::string drugLine;
    std::int32_t drug;
    const char* name;
  } cases[] = {
      {"Drug:      4294967303, propofol", -1, ""},
      {"Drug:      -2147483649, propofol", -1, ""},
      {"Drug:      99999999999999999999999, propofol", -1, ""},
      {"Drug:      2147483647, propofol", 2147483647, "propofol"},
      {"Drug:      -7,propofol", -7, "propofol"},
      {"Drug:      propofol", -1, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = PatientPart();
    lines[11] = c.drugLine;
    lines[12] = "PK set:    4294967304, Marsh";
    WriteReport(Base("index") + ".pk", lines);
    CPkModel model(&warnings);
    ClosedLoopTables tables;
    ASSERT_EQ(model.ReadReport(Base("index"), tables), 0) << c.drugLine;
    EXPECT_EQ(model.drug, c.drug) << c.drugLine;
    EXPECT_STREQ(model.drugName, c.name) << c.drugLine;
    EXPECT_EQ(model.pkSet, -1) << c.drugLine;
    EXPECT_STREQ(model.setLabel, "") << c.drugLine;
  }
}

TEST_F(PkReportTest, LongWordsAreCutToTheFields) {
  std::vector<std::string> lines = PatientPart();
  lines[2] = "Subject:   " + std::string(200, 's');
  lines[11] = "Drug:      7, " + std::string(200, 'd');
  lines[14] = "Infusate units: " + std::string(200, 'u');
  WriteReport(Base("words") + ".pk", lines);
  CPkModel model(&warnings);
  ClosedLoopTables tables;
  ASSERT_EQ(model.ReadReport(Base("words"), tables), 0);
  EXPECT_EQ(std::string(model.subject), std::string(49, 's'));
  EXPECT_EQ(std::string(model.drugName), std::string(49, 'd'));
  EXPECT_EQ(std::string(model.amountUnit), std::string(29, 'u'));
}

}  // namespace

namespace {

// The syringe contents a session ran with come back for its calculation; a report written
// before they were recorded (or with a line that holds no positive number) gives the catalogue
// drug's default, which is what such a session ran with; the external drug's default is its
// kinetic file's, not known here, so it reads as 0.
TEST_F(PkReportTest, RecordedInfusateIsReadBack) {
  const struct {
    const char* infusateLine;  // replaces the recorded line; nullptr removes it
    const char* drugLine;
    double expected;
  } cases[] = {
      {"Infusate   20.000000 mg/ml", "Drug:      7, propofol", 20.0},
      {"Infusate   2.500000 mg/ml", "Drug:      7, propofol", 2.5},
      {nullptr, "Drug:      7, propofol", 10.0},
      {"Infusate   -4.000000 mg/ml", "Drug:      7, propofol", 10.0},
      {"Infusate   nan mg/ml", "Drug:      7, propofol", 10.0},
      {nullptr, "Drug:      0, fentanyl", 50.0},
      {nullptr, "Drug:      19, external", 0.0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = PatientPart();
    lines[11] = c.drugLine;
    if (c.infusateLine != nullptr) {
      lines[13] = c.infusateLine;
    } else {
      lines.erase(lines.begin() + 13);
    }
    WriteReport(Base("infusate") + ".pk", lines);
    CPkModel model(&warnings);
    model.infusateConcentration = 99;  // what an earlier session left
    ClosedLoopTables tables;
    ASSERT_EQ(model.ReadReport(Base("infusate"), tables), 0) << c.drugLine;
    EXPECT_DOUBLE_EQ(model.infusateConcentration, c.expected)
        << (c.infusateLine ? c.infusateLine : "no line") << ", " << c.drugLine;
    EXPECT_STREQ(model.amountUnit, "mg");
  }
}

TEST_F(PkReportTest, ChosenInfusateIsWrittenAndRead) {
  CPkModel written(&warnings);
  written.SetPatient("Smith", 175, 0, 40, 70.0f, 0, kPropofol, kMarsh, 10, 20.0f);
  written.Initialize(Base("twenty"), "op");
  written.Close();
  const std::vector<std::string> lines = ReadLines(Base("twenty") + ".pk");
  EXPECT_TRUE(HasLineStartingWith(lines, "Infusate   20.000000 mg/ml"));
  CPkModel read(&warnings);
  ClosedLoopTables tables;
  ASSERT_EQ(read.ReadReport(Base("twenty"), tables), 0);
  EXPECT_DOUBLE_EQ(read.infusateConcentration, 20.0);
}

}  // namespace
