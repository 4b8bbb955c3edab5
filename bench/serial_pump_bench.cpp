// One supervision pass of a serial pump driver that is due to act (KeepPumping with every reply
// framed and parsed), over a scripted line that answers at once: the Harvard 22's renewal of
// its target (diameter, volume, target, rate, rate read back) and the Alaris TIVA's check of
// the running rate (status, rate read back).
// Goal: at most 20 us of CPU per exchange, so that the 10 ms loop spends under 0.2 % of a core
// on the pump.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "devices/pumps/alaris_pump.h"
#include "devices/pumps/harvard_pump.h"
#include "pk/pk_model.h"
#include "platform/fake_serial_line.h"
#include "platform/virtual_clock.h"
#include "session/session_interface.h"
#include "session/system_mode.h"

namespace {

constexpr double kSyringe_ml = 50;

// A Real session whose user says Yes and Stop at once and enters a full syringe.
class BenchSession final : public SessionInterface {
 public:
  std::int32_t GetRelativeTime() const override { return 0; }
  void WriteErrorText(std::string_view) override {}
  platform::UserInterface* GetUserInterface() override { return nullptr; }
  int GetPumpType() const override { return 0; }
  int GetSyringeType() const override { return 0; }
  platform::Clock& GetClock() override { return clock; }
  std::uint32_t GetSystemMode() const override {
    return system_mode::kReal | system_mode::kRunning;
  }
  bool IsRunning() const override { return true; }
  std::int32_t GetInfusionRateUnits() const override { return 0; }
  std::int32_t GetBolusDoseUnits() const override { return 0; }
  std::uint16_t SetUserString(std::string_view, int, bool, bool, double, double, double) override {
    return prompt_result::kShown;
  }
  void ReleaseUserString() override {}
  int GetButton1Code() const override { return 1; }
  int GetButton2Code() const override { return 0; }
  double GetEnteredValue() const override { return kSyringe_ml; }
  float GetTargetConcentration() const override { return 0; }
  void SetDisplayConcentrations(float, float) override {}
  std::int16_t GetTimeIncrement() const override { return 10; }
  void StoreData(std::int32_t) override {}
  void TakeSample(std::int32_t) override {}
  void PostViewCode(int) override {}
  float GetRecordedBolusToGo() const override { return 0; }
  float GetRecordedVolume() const override { return 0; }

  platform::VirtualClock clock;
};

// A Harvard 22 that is infusing and answers every query with the same figures.
void AnswerAsHarvard(platform::FakeSerialLine& line, std::string_view written) {
  line.TakeWritten();  // the bench writes for ever; the fake need not keep it
  const std::string_view head = written.substr(0, 3);
  if (head == "DIA") {
    line.QueueInput("\r\n 19.1300\r\n>");
  } else if (head == "VOL") {
    line.QueueInput("\r\n  2.5000\r\n>");
  } else if (head == "RAT") {
    line.QueueInput("\r\n  60.000\r\n>");
  } else {
    line.QueueInput("\r\n>");
  }
}

// An Alaris TIVA that is infusing at 60 ml/h and accepts everything.
void AnswerAsAlaris(platform::FakeSerialLine& line, std::string_view written) {
  line.TakeWritten();
  const alaris::ScanResult frame = alaris::ScanFrame(written);
  std::string reply = frame.text + " ACK";
  if (frame.text == "0,ST ?") {
    reply = "0,ST = INFUSING";
  } else if (frame.text == "0,RT ?") {
    reply = "0,RT = 60.0ml/h";
  } else if (frame.text == "0,VI ?") {
    reply = "0,VI = 2.500ml";
  }
  line.QueueInput(alaris::BuildFrame(frame.address, reply));
}

template <class Pump>
void RunSupervision(benchmark::State& state, Pump& pump, BenchSession& session, CPkModel& model,
                    std::uint32_t interval_ms) {
  if (pump.ConnectPump(session, model) != CPumpDriver::kDone) {
    state.SkipWithError("pump not connected");
    return;
  }
  pump.SetInfusionRate(60, 0);
  for (auto _ : state) {
    session.clock.Advance(interval_ms);
    pump.KeepPumping(0);
  }
  benchmark::DoNotOptimize(pump.GetInfusionRate());
}

void BM_HarvardTargetRenewal(benchmark::State& state) {
  platform::FakeSerialLineProvider lines;
  lines.Line(1).SetResponder(AnswerAsHarvard);
  BenchSession session;
  CPkModel model;
  CHarvardPump pump(&lines, nullptr, &session, &model, 1, platform::kParityNone, 0, 2);
  RunSupervision(state, pump, session, model, CHarvardPump::kRenewInterval_ms + 1);
}

void BM_AlarisRateSupervision(benchmark::State& state) {
  platform::FakeSerialLineProvider lines;
  lines.Line(1).SetResponder(AnswerAsAlaris);
  BenchSession session;
  CPkModel model;
  CAlarisPump pump(&lines, nullptr, &session, &model, 1, platform::kParityNone, 0, 1, 0);
  RunSupervision(state, pump, session, model, CAlarisPump::kSuperviseInterval_ms);
}

}  // namespace

BENCHMARK(BM_HarvardTargetRenewal)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AlarisRateSupervision)->Repetitions(5)->ReportAggregatesOnly(true);
