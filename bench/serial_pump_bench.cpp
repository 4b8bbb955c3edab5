// One supervision pass of a serial pump driver that is due to act (KeepPumping with every reply
// framed and parsed), over a scripted line that answers at once: the Harvard 22's renewal of
// its target (diameter, volume, target, rate, rate read back), the Graseby 3400's check of the
// running rate (CHKR, and the total when it is due) and the Alaris TIVA's check of the
// running rate (status, rate read back). The Fresenius pumps are supervised through their
// base's link thread and are not part of this single-threaded bench.
// Goal: at most 20 us of CPU per exchange, so that the 10 ms loop spends under 0.2 % of a core
// on the pump. The pass runs on the driver's line thread, handed over by the calling thread as
// the control thread hands it over: the CPU time counted is that of the whole process, the
// hand-over included.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench_session.h"
#include "devices/pumps/alaris_pump.h"
#include "devices/pumps/graseby_protocol.h"
#include "devices/pumps/graseby_pump.h"
#include "devices/pumps/harvard_pump.h"
#include "pk/pk_model.h"
#include "platform/virtual_clock.h"
#include "testing/fake_serial_line.h"

namespace {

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

// A Graseby 3400 that does what it is told and keeps its run state; a total of 2.5 ml.
struct GrasebyDevice {
  void Answer(platform::FakeSerialLine& line, std::string_view written) {
    line.TakeWritten();
    ++exchanges;
    const std::string_view name = written.substr(1, 4);
    if (name == "STRT") {
      state = "INFS";
    } else if (name == "STOP") {
      state = "STBY";
    }
    std::string frame = "<OK" + std::string(name) + state;
    if (name == "TOTL") {
      frame += "25";
    }
    frame += ">";
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", graseby::Checksum(frame));
    line.QueueInput(frame + digits + "\r");
  }

  std::string state = "STBY";
  std::int64_t exchanges = 0;
};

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
void RunSupervision(benchmark::State& state, Pump& pump, bench::BenchSession& session,
                    CPkModel& model, std::uint32_t interval_ms) {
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
  bench::BenchSession session;
  CPkModel model;
  CHarvardPump pump(&lines, nullptr, &session, &model, 1, platform::kParityNone, 0, 2);
  RunSupervision(state, pump, session, model, CHarvardPump::kRenewInterval_ms + 1);
}

void BM_GrasebyRateCheck(benchmark::State& state) {
  platform::FakeSerialLineProvider lines;
  GrasebyDevice device;
  lines.Line(1).SetResponder([&device](platform::FakeSerialLine& line, std::string_view written) {
    device.Answer(line, written);
  });
  bench::BenchSession session;
  CPkModel model;
  CGrasebyPump pump(&lines, nullptr, &session, &model, 1, platform::kParityNone, 0);
  const std::int64_t before = device.exchanges;
  RunSupervision(state, pump, session, model, CGrasebyPump::kCheckInterval_ms + 1);
  state.counters["exchanges_per_pass"] = benchmark::Counter(
      static_cast<double>(device.exchanges - before) / static_cast<double>(state.iterations()));
}

void BM_AlarisRateSupervision(benchmark::State& state) {
  platform::FakeSerialLineProvider lines;
  lines.Line(1).SetResponder(AnswerAsAlaris);
  bench::BenchSession session;
  CPkModel model;
  CAlarisPump pump(&lines, nullptr, &session, &model, 1, platform::kParityNone, 0, 1, 0);
  RunSupervision(state, pump, session, model, CAlarisPump::kSuperviseInterval_ms);
}

}  // namespace

BENCHMARK(BM_HarvardTargetRenewal)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GrasebyRateCheck)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AlarisRateSupervision)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
