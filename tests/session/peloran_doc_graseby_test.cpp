// A Real session with the Graseby 3400 driver: the configured pump is created, connected
// through its dialogs, steered for a minute of session time and read back, over a scripted
// pump that integrates the rate it was given on the session's virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/graseby_pump.h"
#include "files/record_layout.h"
#include "pk/drug_catalogue.h"
#include "session/doc_session_fixture.h"
#include "session/peloran_doc.h"
#include "session/pump_status_watch.h"
#include "testing/fake_serial_line.h"

namespace doc_testing {
namespace {

constexpr int kPumpPort = 2;
// Propofol at 10 mg/ml: the rates of a steering are a good part of the pump's range.
constexpr std::int32_t kPropofol = 7;
constexpr std::int32_t kPropofolSet = 8;
constexpr std::size_t kVolumeColumn = record_layout::IndexOf("VolumeInfused");
constexpr std::size_t kRateColumn = record_layout::IndexOf("InfRate");

// The pump on its computer interface: it answers every framed command as a Graseby does and
// delivers the rate it runs at, as time passes on the session's clock. Its total is reported
// in tenths of a millilitre, rounded.
class IntegratingGraseby {
 public:
  explicit IntegratingGraseby(platform::Clock& clock) : clock_(clock) {}

  void Answer(platform::FakeSerialLine& line, std::string_view written) {
    std::lock_guard lock(mutex_);
    Deliver();
    const std::size_t close = written.find('>');
    if (written.empty() || written.front() != '<' || close == std::string_view::npos || silent_) {
      return;
    }
    const std::string content(written.substr(1, close - 1));
    const std::string name = content.substr(0, 4);
    const double value = content.size() > 4 ? std::atof(content.c_str() + 4) / 10.0 : 0.0;
    std::string body = (Act(name, value) ? "OK" : "CE") + name + (infusing_ ? "INFS" : "STBY");
    if (name == "TOTL") {
      lastReported_ml_ = total_ml_;
      body += std::to_string(std::lround(total_ml_ * 10));
    }
    const std::string reply = "<" + body + ">";
    unsigned sum = 0;
    for (const char c : reply) {
      sum += static_cast<unsigned char>(c);
    }
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFFu);
    line.QueueInput(reply + digits + "\r");
  }

  void SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
  }
  // The volume delivered since the last zeroing, when the pump last reported it.
  double LastReportedTotal() {
    std::lock_guard lock(mutex_);
    return lastReported_ml_;
  }
  bool Infusing() {
    std::lock_guard lock(mutex_);
    return infusing_;
  }

 private:
  bool Act(const std::string& name, double value) {
    if (name == "STRT") {
      infusing_ = true;
    } else if (name == "STOP") {
      infusing_ = false;
    } else if (name == "CHGR") {
      rate_ml_h_ = value;
    } else if (name == "CHKR") {
      return !infusing_ || rate_ml_h_ == value;
    } else if (name == "ZTOT") {
      total_ml_ = 0;
    }
    return true;
  }

  // A silent pump still infuses: only its interface is gone.
  void Deliver() {
    const std::uint32_t now = clock_.TickCountMs();
    if (infusing_) {
      total_ml_ += rate_ml_h_ * platform::TickElapsedMs(lastTick_, now) / 3'600'000.0;
    }
    lastTick_ = now;
  }

  platform::Clock& clock_;
  std::mutex mutex_;
  std::uint32_t lastTick_ = clock_.TickCountMs();
  bool infusing_ = false;
  bool silent_ = false;
  double rate_ml_h_ = 0;
  double total_ml_ = 0;
  double lastReported_ml_ = 0;
};

class DocGrasebyTest : public DocSessionTest {
 protected:
  DocGrasebyTest() {
    CloseDocument();
    doc = std::make_unique<CPeloranDoc>(clock, user, store, &lines, dialog, help);
    user.Attach(doc.get());
    user.AlignStartOn(&clock);
    dialog.edit = [](settings::SessionConfiguration& c) {
      c.drugIndex = kPropofol;
      c.setIndex = kPropofolSet;
      c.devices.pumpType = settings::device_codes::kPumpGraseby;
      c.devices.pumpPort = kPumpPort;
    };
    lines.Line(kPumpPort).SetResponder(
        [this](platform::FakeSerialLine& line, std::string_view written) {
          pump.Answer(line, written);
        });
  }
  ~DocGrasebyTest() override { CloseDocument(); }

  void StartReal() {
    user.AgreeToEverything();
    user.SetReply(PromptId::kPutNewSyringe, Reply::kButton1);
    user.SetReply(PromptId::kPurgeDialog, Reply::kButton1);
    user.SetReply(PromptId::kPurgeQuestion, Reply::kButton2);
    user.SetValueReplies(PromptId::kSyringeVolume, {50});
    doc->StartSession(system_mode::kReal);
    ASSERT_TRUE(doc->JoinSessionStart(kPatienceMs));
    ASSERT_EQ(doc->GetSessionStartResult(), CPeloranDoc::kStarted);
  }

  // The user-interface thread's part: a look at the pump every 250 ms of session time, as the
  // window's timer does, until session second `second`.
  void WatchUntilSecond(std::int32_t second) {
    while (doc->GetRelativeTime() < second) {
      clock.SleepMs(250);
      if (const auto change = watch.Look(*doc)) {
        changes.push_back(CPumpStatusWatch::Describe(*change));
      }
    }
  }

  platform::FakeSerialLineProvider lines;
  IntegratingGraseby pump{clock};
  CPumpStatusWatch watch;
  std::vector<std::string> changes;
};

TEST_F(DocGrasebyTest, PlasmaSteeringForAMinuteRecordsWhatThePumpDelivered) {
  ASSERT_EQ(drug_catalogue::ListText(kPropofol), "Propofol");
  StartReal();
  ASSERT_NE(dynamic_cast<CGrasebyPump*>(&doc->GetPump()), nullptr);
  WatchUntilSecond(30);
  pump.SetSilent(true);
  WatchUntilSecond(40);
  pump.SetSilent(false);
  WatchUntilSecond(60);
  doc->StopSession();

  EXPECT_EQ(changes, (std::vector<std::string>{
                         "OK (code 0) at second 0",
                         "No response: check power and cable (code 5) at second 33",
                         "OK (code 0) at second 42",
                     }));

  const std::vector<std::string> lines = ReadDataLines();
  ASSERT_GE(lines.size(), 12u);
  std::vector<std::string> last;
  std::vector<int> seconds;
  double highestRate = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> columns = Columns(line);
    if (columns[record_layout::kKindColumn] == "Pump") {
      last = columns;
      seconds.push_back(std::atoi(columns[1].c_str()));
      highestRate = std::max(highestRate, std::atof(columns[kRateColumn].c_str()));
    }
  }
  ASSERT_FALSE(last.empty());
  // The silent pump holds up only the pump's own line: every step and every store of the minute
  // comes at its second (a step and a store 6 s later, every 10 s).
  EXPECT_EQ(seconds, (std::vector<int>{0, 6, 10, 16, 20, 26, 30, 36, 40, 46, 50, 56}));
  EXPECT_EQ(highestRate, 1200.0);  // the rise to the target runs at the pump's highest rate
  // What the pump integrated of the rates it was given, when it last reported it, is what the
  // session recorded.
  EXPECT_GT(pump.LastReportedTotal(), 5.0);
  EXPECT_NEAR(std::atof(last[kVolumeColumn].c_str()), pump.LastReportedTotal(), 0.05);
  EXPECT_NEAR(doc->GetPump().GetTotalVolume(), pump.LastReportedTotal(), 0.05);
  EXPECT_GT(doc->GetPlasmaConcentration(), 2.5f);
}

// The control thread is held up for 30 s during the rise to the target, where the pump runs at
// its highest rate: the step watch tells of it at once and stops the pump once it has run
// unwatched for longer than one time increment; when the control thread runs again, the step
// commands a rate computed anew from what the pump delivered.
TEST_F(DocGrasebyTest, APumpLeftUnwatchedTooLongIsStoppedWhileTheStepIsOverdue) {
  bool stalled = false;
  user.OnViewCode([&](int code) {
    if (code == CPeloranDoc::kViewInfusionStep && doc->GetRelativeTime() == 20 && !stalled) {
      stalled = true;
      clock.SleepMs(30000);
    }
  });
  StartReal();
  WatchUntilSecond(25);
  EXPECT_TRUE(pump.Infusing());
  WatchUntilSecond(40);
  EXPECT_FALSE(pump.Infusing());
  WatchUntilSecond(70);
  EXPECT_TRUE(pump.Infusing());
  doc->StopSession();
  const std::string log = testing_support::ReadFileBytes(dir.File("case.err"));
  for (const char* line :
       {"Infusion step overdue by 2 s: the session is held up. Time 22\r\n",
        "Pump stopped: the control step came 11 s late, longer than the pump may run unwatched "
        "(10 s). Time 31\r\n",
        "Infusion step late by 29 s: the session was held up and the pump was stopped. 29 s of "
        "control lost. Time 50\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_NEAR(doc->GetPump().GetTotalVolume(), pump.LastReportedTotal(), 0.05);
}

}  // namespace
}  // namespace doc_testing
