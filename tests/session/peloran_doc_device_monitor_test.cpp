// The session's own monitor drivers over scripted serial lines: a Real session opens each
// configured monitor with its line settings, connects it, and its values reach the samples and
// the session data line at the session second they arrive; a monitor whose configured port
// cannot be opened is put to the user, who decides whether the session goes on without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/monitors/a1000_test_frames.h"
#include "devices/monitors/aspect_a2000_test_frames.h"
#include "devices/monitors/datex_as3_records.h"
#include "files/record_layout.h"
#include "platform/version.h"
#include "session/doc_session_fixture.h"
#include "session/peloran_doc.h"
#include "testing/fake_serial_line.h"

namespace doc_testing {
namespace {

constexpr int kDatexPort = 1;
constexpr int kAnemonPort = 2;
constexpr int kEegPort = 3;
constexpr std::string_view kDatexWarningPiece = "WARNING, regarding DATEX AS-3";
constexpr std::string_view kAnemonWarningPiece = "WARNING, regarding ANEMON I";
constexpr std::string_view kAspectWarningPiece = "WARNING, regarding ASPECT";
constexpr std::size_t kAnaesthesiaDevice = 1;
constexpr std::size_t kEegDevice = 2;
constexpr std::size_t kAnalgesiaDevice = 3;

// Index 125, trend 130, heart rate 65, an unread field, the event "Intu"; TAB separated.
constexpr std::string_view kAnemonLine = "125\t130\t065\t000\tIntu\r\n";

// A processed frame of host revision 3.12 with both bipolar sums clean: SEF is variable 17,
// MEF 18, BIS 21 and the suppression ratio 16.
std::string A1000Frame(float bis, float sef, float mef) {
  testing_support::A1000TestFrame frame;
  frame.SetBoth(17, sef);
  frame.SetBoth(18, mef);
  frame.SetBoth(21, bis);
  frame.SetBoth(16, 0.0f);
  return frame.Bytes();
}

// The AS/3 record of a running NIBP measurement (bit 5 of the NIBP label info) and the one of
// its end.
std::string DatexRecord(bool measuring) {
  datex_test::Vitals vitals;
  vitals.nibpLabel = measuring ? 0x20 : 0;
  return datex_test::Frame(datex_test::PhysiologicalRecord(vitals));
}

class DocDeviceMonitorTest : public DocSessionTest {
 protected:
  DocDeviceMonitorTest() {
    CloseDocument();
    doc = std::make_unique<CPeloranDoc>(clock, user, store, &lines, dialog, help);
    user.Attach(doc.get());
    user.SetReply(PromptId::kMonitorConnectionWarning, Reply::kButton1);
  }
  ~DocDeviceMonitorTest() override { CloseDocument(); }

  void ConfigureMonitors(bool datex, bool anemon, bool a1000) {
    dialog.edit = [=](settings::SessionConfiguration& c) {
      if (datex) {
        c.devices.anaesthesiaMonitorPort = kDatexPort;
        c.devices.anaesthesiaMonitorRtsCts = true;
      }
      if (anemon) {
        c.devices.analgesiaMonitorPort = kAnemonPort;
        c.devices.analgesiaMonitorSpeedIndex = 2;
        c.devices.analgesiaMonitorParity = 1;
      }
      if (a1000) {
        c.devices.eegDeviceSwitch = true;
        c.devices.eegType = settings::device_codes::kEegAspectA1000;
        c.devices.eegPort = kEegPort;
      }
    };
  }

  // Starts a Real session; an A-1000 gets its first frame while its connection waits for one.
  void StartReal(bool a1000) {
    user.AgreeToEverything();
    doc->StartSession(system_mode::kReal);
    if (a1000) {
      clock.SleepMs(200);
      lines.Line(kEegPort).QueueInput(A1000Frame(60.0f, 14.0f, 9.0f));
    }
    ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
    ASSERT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
  }

  std::vector<std::string> PumpLineAt(std::int32_t second) const {
    const std::string start = "Pump," + std::to_string(second) + ",";
    for (const std::string& line : ReadDataLines()) {
      if (line.rfind(start, 0) == 0) {
        return Columns(line);
      }
    }
    return {};
  }

  SampleRecord SampleAt(std::int32_t second, std::size_t nonZero) const {
    SampleRecord found;
    doc->GetSampleHistory().ForEachOldestFirst([&](const SampleRecord& record) {
      if (record.time == second && record[nonZero] != 0.0f) {
        found = record;
        return false;
      }
      return true;
    });
    return found;
  }

  platform::FakeSerialLineProvider lines;
};

void ExpectSettings(const platform::LineSettings& s, long baud, int parity, bool rtsCts) {
  EXPECT_EQ(s.baud, baud);
  EXPECT_EQ(s.parity, parity);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.stopBits, platform::kStopBitsOne);
  EXPECT_EQ(s.rtsCts, rtsCts);
}

TEST_F(DocDeviceMonitorTest, EachMonitorReachesSamplesAndTheDataLineAtTheSecondItsValuesCame) {
  ConfigureMonitors(true, true, true);
  StartReal(true);
  ExpectSettings(lines.Line(kDatexPort).LastSettings(), 19200, platform::kParityEven, true);
  ExpectSettings(lines.Line(kAnemonPort).LastSettings(), 38400, platform::kParityOdd, false);
  ExpectSettings(lines.Line(kEegPort).LastSettings(), 19200, platform::kParityNone, false);
  ASSERT_EQ(doc->GetEegMonitor()->GetMonitorType(), CEegMonitor::kAspectA1000);

  RunUntilSecond(10);
  ASSERT_EQ(doc->GetRelativeTime(), 10);
  lines.Line(kDatexPort).QueueInput(DatexRecord(true));
  lines.Line(kDatexPort).QueueInput(DatexRecord(false));
  lines.Line(kAnemonPort).QueueInput(kAnemonLine);
  lines.Line(kEegPort).QueueInput(A1000Frame(45.0f, 12.5f, 8.25f));
  RunUntilSecond(20);
  for (std::size_t device : {kAnaesthesiaDevice, kEegDevice, kAnalgesiaDevice}) {
    std::string text;
    EXPECT_EQ(doc->GetMonitorStatus(device, text), 0) << device << " " << text;
  }
  doc->StopSession();

  // The NIBP of the measurement that ended, once; the EEG and analgesia values of second 10.
  const SampleRecord nibp = SampleAt(10, SampleRecord::kNibpMean);
  EXPECT_FLOAT_EQ(nibp[SampleRecord::kNibpSystolic], 120.0f);
  EXPECT_FLOAT_EQ(nibp[SampleRecord::kNibpDiastolic], 80.0f);
  EXPECT_FLOAT_EQ(nibp[SampleRecord::kNibpMean], 93.0f);
  const SampleRecord eeg = SampleAt(10, SampleRecord::kBis);
  EXPECT_FLOAT_EQ(eeg[SampleRecord::kBis], 45.0f);
  EXPECT_FLOAT_EQ(eeg[SampleRecord::kSef], 12.5f);
  EXPECT_FLOAT_EQ(eeg[SampleRecord::kMef], 8.25f);
  EXPECT_FLOAT_EQ(eeg[SampleRecord::kEmg], 0.0f);
  const SampleRecord analgesia = SampleAt(10, SampleRecord::kAnalgesiaIndex);
  EXPECT_FLOAT_EQ(analgesia[SampleRecord::kAnalgesiaIndex], 125.0f);
  EXPECT_FLOAT_EQ(analgesia[SampleRecord::kAnalgesiaTrend], 130.0f);
  int nibpSamples = 0;
  doc->GetSampleHistory().ForEachOldestFirst([&](const SampleRecord& record) {
    nibpSamples += record[SampleRecord::kNibpMean] != 0.0f ? 1 : 0;
    return true;
  });
  EXPECT_EQ(nibpSamples, 1);
  for (int variable : {closed_loop::kNibp, closed_loop::kBis, closed_loop::kAnalgesiaIndex}) {
    EXPECT_TRUE(doc->GetSampleHistory().SampleEvent(static_cast<std::size_t>(variable)).IsSet());
  }

  // The periodic line after second 10 (store interval 5, strictly later: second 16).
  const std::vector<std::string> columns = PumpLineAt(16);
  ASSERT_EQ(columns.size(), 47u);
  const std::vector<std::string> monitorColumns(columns.begin() + 7, columns.begin() + 20);
  EXPECT_EQ(monitorColumns, (std::vector<std::string>{"12.50", " 8.25", "45.00", "100.00", "-1.00",
                                                      "125.00", "130.00", "72.00", "120.00",
                                                      "93.00", "80.00", "98.00", " 5.10"}));
  // Before the values came, the monitors' columns held what the first frame and nothing else
  // gave: the A-1000's connection frame, no anaesthesia or analgesia values.
  const std::vector<std::string> before = PumpLineAt(10);
  ASSERT_EQ(before.size(), 47u);
  EXPECT_EQ(before[9], "60.00");
  EXPECT_EQ(before[14], " 0.00");
  EXPECT_EQ(before[12], " 0.00");

  // Each monitor wrote its own data file, with a line of second 16.
  for (const char* extension : {".dtx", ".anm", ".asp"}) {
    const std::string bytes =
        testing_support::ReadFileBytes(dir.File(std::string("case") + extension));
    EXPECT_NE(bytes.find("\n,16,"), std::string::npos) << extension;
  }
}

// The A-2000 line runs at 57600 baud; a monitor that never answers its handshake keeps the
// start waiting until the session is closed.
TEST_F(DocDeviceMonitorTest, A2000IsOpenedAt57600BaudAndASilentOneWaitsForTheClose) {
  dialog.edit = [](settings::SessionConfiguration& c) {
    c.devices.eegDeviceSwitch = true;
    c.devices.eegType = settings::device_codes::kEegAspectA2000;
    c.devices.eegPort = kEegPort;
    c.devices.eegRtsCts = true;
  };
  user.AgreeToEverything();
  doc->StartSession(system_mode::kReal);
  clock.SleepMs(500);
  ExpectSettings(lines.Line(kEegPort).LastSettings(), 57600, platform::kParityNone, true);
  EXPECT_FALSE(lines.Line(kEegPort).Written().empty());
  EXPECT_FALSE(doc->GetSessionStartResult().has_value());
  doc->StopSession();
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kAborted);
}

TEST_F(DocDeviceMonitorTest,
       HeartRateComesFromTheAnalgesiaMonitorWhenTheAnaesthesiaMonitorHasNone) {
  ConfigureMonitors(false, true, false);
  StartReal(false);
  RunUntilSecond(10);
  lines.Line(kAnemonPort).QueueInput(kAnemonLine);
  RunUntilSecond(20);
  doc->StopSession();
  const std::vector<std::string> columns = PumpLineAt(16);
  ASSERT_EQ(columns.size(), 47u);
  EXPECT_EQ(columns[record_layout::IndexOf("Anemon I index")], "125.00");
  EXPECT_EQ(columns[record_layout::IndexOf("HeartRate")], "65.00");
  EXPECT_EQ(columns[record_layout::IndexOf("NIBPSys")], " 0.00");
}

TEST_F(DocDeviceMonitorTest, UnconfiguredMonitorsRecordTheirClosedPortValuesAndWriteNoFiles) {
  StartReal(false);
  RunUntilSecond(10);
  for (std::size_t device : {kAnaesthesiaDevice, kEegDevice, kAnalgesiaDevice}) {
    std::string text;
    EXPECT_EQ(doc->GetMonitorStatus(device, text), SerialError::kInvalidPort) << device;
  }
  doc->StopSession();
  const std::vector<std::string> columns = PumpLineAt(10);
  ASSERT_EQ(columns.size(), 47u);
  // A-1000: SEF, BIS and EMG not valid, MEF 0 (no gate), SQI 100; AS/3 and ANEMON-I: 0.
  const std::vector<std::string> monitorColumns(columns.begin() + 7, columns.begin() + 20);
  EXPECT_EQ(monitorColumns, (std::vector<std::string>{"-1.00", " 0.00", "-1.00", "100.00", "-1.00",
                                                      " 0.00", " 0.00", " 0.00", " 0.00", " 0.00",
                                                      " 0.00", " 0.00", " 0.00"}));
  for (const char* extension : {".dtx", ".anm", ".asp"}) {
    EXPECT_FALSE(std::filesystem::exists(dir.File(std::string("case") + extension)));
  }
}

struct MissingPortCase {
  const char* name;
  int port;
  std::string_view named;  // the piece of the question that names the monitor
  Reply reply;
};

class DocMissingMonitorTest : public DocDeviceMonitorTest,
                              public ::testing::WithParamInterface<MissingPortCase> {};

TEST_P(DocMissingMonitorTest, IsPutToTheUserWhoDecidesWhetherTheStartGoesOn) {
  const MissingPortCase& c = GetParam();
  CEegMonitor* const defaultEeg = doc->GetEegMonitor();
  ConfigureMonitors(true, true, true);
  for (int port : {kDatexPort, kAnemonPort, kEegPort}) {
    lines.SetMissing(port, port == c.port);
  }
  user.AgreeToEverything();
  user.SetReply(PromptId::kMonitorPortUnusable, c.reply);
  doc->StartSession(system_mode::kReal);
  if (c.port != kEegPort && c.reply == Reply::kButton1) {
    clock.SleepMs(200);
    lines.Line(kEegPort).QueueInput(A1000Frame(60.0f, 14.0f, 9.0f));
  }
  ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
  EXPECT_EQ(user.PromptsShown(PromptId::kMonitorPortUnusable), 1);
  EXPECT_EQ(user.PromptsShown(c.named), 1);
  const std::vector<std::string> messages = user.MessageTexts();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Initialisation of Com Port failed"),
            messages.end());
  if (c.reply == Reply::kButton2) {
    EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kDeclined);
    EXPECT_EQ(doc->GetSystemMode() & system_mode::kStarting, 0u);
    EXPECT_EQ(user.ViewCodes().back(), CPeloranDoc::kViewRefreshAll);
    // No monitor after the declined one was connected, and the default EEG monitor stays.
    EXPECT_EQ(user.PromptsShown(kAspectWarningPiece), 0);
    EXPECT_EQ(user.PromptsShown(kAnemonWarningPiece), c.port == kEegPort ? 1 : 0);
    EXPECT_EQ(doc->GetEegMonitor(), defaultEeg);
    return;
  }
  EXPECT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
  EXPECT_NE(testing_support::ReadFileBytes(dir.File("case.err")).find("not opened"),
            std::string::npos);
  for (int port : {kDatexPort, kAnemonPort, kEegPort}) {
    const std::size_t device = port == kDatexPort ? kAnaesthesiaDevice
                               : port == kEegPort ? kEegDevice
                                                  : kAnalgesiaDevice;
    std::string text;
    EXPECT_EQ(doc->GetMonitorStatus(device, text) == SerialError::kInvalidPort, port == c.port)
        << port;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, DocMissingMonitorTest,
    ::testing::Values(MissingPortCase{"DatexGoOn", kDatexPort,
                                      "anaesthesia monitor (Datex AS/3) on Com1", Reply::kButton1},
                      MissingPortCase{"DatexDecline", kDatexPort,
                                      "anaesthesia monitor (Datex AS/3) on Com1", Reply::kButton2},
                      MissingPortCase{"AnemonGoOn", kAnemonPort,
                                      "analgesia-index monitor (ANEMON-I) on Com2",
                                      Reply::kButton1},
                      MissingPortCase{"AnemonDecline", kAnemonPort,
                                      "analgesia-index monitor (ANEMON-I) on Com2",
                                      Reply::kButton2},
                      MissingPortCase{"EegGoOn", kEegPort, "EEG monitor (Aspect A-1000) on Com3",
                                      Reply::kButton1},
                      MissingPortCase{"EegDecline", kEegPort, "EEG monitor (Aspect A-1000) on Com3",
                                      Reply::kButton2}),
    [](const ::testing::TestParamInfo<MissingPortCase>& info) { return info.param.name; });

// A recorded A-2000 data file (title, revision line, two column lines) with BIS 45.3 at second
// 3 and BIS 50 at second 12, SQI 95 in both.
std::string WriteA2000Recording(const std::string& path) {
  const std::string columns = testing_support::kDefaultDataColumns;
  std::string later = columns;
  later.replace(later.find("45.300"), 6, "50.000");
  CDataFile file;
  file.Open(path, false, files::OverwritePolicy::Overwrite(), false, true);
  for (const std::string& line :
       {"PELORAN application A2000 data file. " + std::string(kVersionText) + " .\n",
        std::string("A2000 revision numbers: System rev. 1.00, Host rev. 2.03, Bis eng. rev. "
                    "\t\t\t\t4.05, FPGA rev. 1.06, Boot rev. 6.08, Hardware rev. 9.10, Serial "
                    "ID S12345\r\n"),
        std::string(",,,,,,,,,,,,Ch1,Ch1,Ch2,Ch2,,,,,Ch1,Ch1\n"),
        std::string(",Time,DSC id,DSC legal flag\n"), ",3" + columns, ",12" + later}) {
    file.WriteLine(line);
  }
  return path;
}

// The EEG device switch off with the A-2000 type replays the recording named beforehand: its
// lines become the monitor's values at their own session seconds.
TEST_F(DocDeviceMonitorTest, RecordedA2000FileGivesItsValuesAtTheirSeconds) {
  doc->SetEegRecordingFile(WriteA2000Recording(dir.File("recorded.asp")));
  dialog.edit = [](settings::SessionConfiguration& c) {
    c.devices.eegDeviceSwitch = false;
    c.devices.eegType = settings::device_codes::kEegAspectA2000;
  };
  StartReal(false);
  ASSERT_EQ(doc->GetEegMonitor()->GetMonitorType(), CEegMonitor::kAspectA2000File);
  RunUntilSecond(20);
  doc->StopSession();
  EXPECT_FLOAT_EQ(SampleAt(3, SampleRecord::kBis)[SampleRecord::kBis], 45.3f);
  EXPECT_FLOAT_EQ(SampleAt(12, SampleRecord::kBis)[SampleRecord::kBis], 50.0f);
  const std::vector<std::string> atTen = PumpLineAt(10);
  ASSERT_EQ(atTen.size(), 47u);
  EXPECT_EQ(atTen[9], "45.30");
  EXPECT_EQ(atTen[10], "95.00");
  const std::vector<std::string> atTwenty = PumpLineAt(20);
  ASSERT_EQ(atTwenty.size(), 47u);
  EXPECT_EQ(atTwenty[9], "50.00");
  // No file chooser was needed, and the session's own A-2000 data file has the replayed lines.
  EXPECT_NE(testing_support::ReadFileBytes(dir.File("case.asp")).find("\n,12,"), std::string::npos);
}

TEST_F(DocDeviceMonitorTest, MonitorsConnectAgainAfterAReset) {
  ConfigureMonitors(true, true, false);
  StartReal(false);
  doc->StopSession();
  doc->ResetSession();
  StartReal(false);
  EXPECT_EQ(user.PromptsShown(kDatexWarningPiece), 2);
  EXPECT_EQ(user.PromptsShown(kAnemonWarningPiece), 2);
  for (std::size_t device : {kAnaesthesiaDevice, kAnalgesiaDevice}) {
    std::string text;
    EXPECT_EQ(doc->GetMonitorStatus(device, text), 0) << device << " " << text;
  }
}

}  // namespace
}  // namespace doc_testing
