#include "devsim/datex_as3_emulator.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "devices/monitors/datex_as3_protocol.h"

namespace devsim {
namespace {

constexpr std::array<ValueSpec, 16> kValues = {{
    {"level", "2", "interface level of the records (2 and 3 are read)"},
    {"answer_every", "1", "the monitor answers one request in this many (1: every request)"},
    {"hr", "72", "heart rate, 1/min (ECG, NIBP, SpO2 pulse and second ECG)"},
    {"nibp_sys", "120", "NIBP systolic, mmHg"},
    {"nibp_dia", "70", "NIBP diastolic, mmHg"},
    {"nibp_mean", "87", "NIBP mean, mmHg"},
    {"nibp_interval", "120", "seconds from one NIBP measurement to the next"},
    {"nibp_duration", "30", "seconds an NIBP measurement takes"},
    {"spo2", "98", "SpO2, %"},
    {"etco2", "5", "end-tidal CO2, %"},
    {"fico2", "0.2", "inspired CO2, %"},
    {"rr", "12", "respiration rate, 1/min"},
    {"ambient", "760", "ambient pressure, mmHg"},
    {"temp", "36.5", "temperature T1, Celsius"},
    {"eto2", "45", "end-tidal O2, %"},
    {"fio2", "50", "inspired O2, %"},
}};

constexpr std::array<FaultKind, 6> kFaults = {FaultKind::kSilence,  FaultKind::kGarbage,
                                              FaultKind::kChecksum, FaultKind::kSplit,
                                              FaultKind::kCutOff,   FaultKind::kRevision};

constexpr std::uint32_t kValid = datex_as3::kGroupValidBits;
constexpr std::int16_t kNotMeasured = -32767;
constexpr std::uint8_t kUnsupportedLevel = 1;
constexpr std::size_t kSubrecordOffset = datex_as3::kHeaderSize;
constexpr std::size_t kBasic = kSubrecordOffset + datex_as3::kBasicRecordOffset;
constexpr std::size_t kRequestTypeOffset = datex_as3::kHeaderSize;
constexpr std::int64_t kShortestCycle_ms = 1000;

// Group offsets within the basic record and how many values follow each header.
struct Group {
  std::size_t offset;
  std::size_t values;
};
constexpr Group kEcg{0, 5};
constexpr std::array<Group, 4> kPressures14 = {{{16, 4}, {30, 4}, {44, 4}, {58, 4}}};
constexpr Group kNibp{72, 4};
constexpr std::array<Group, 4> kTemperatures = {{{86, 1}, {94, 1}, {102, 1}, {110, 1}}};
constexpr Group kSpO2{118, 4};
constexpr Group kCo2{132, 4};
constexpr Group kO2{146, 2};
constexpr std::array<Group, 6> kUnmodelled = {
    {{156, 2}, {166, 3}, {178, 8}, {200, 4}, {214, 3}, {240, 4}}};
constexpr Group kP6{254, 4};
constexpr std::size_t kSecondEcg = 226;

std::int16_t Wire(double value, double scale) {
  const double scaled = std::round(value * scale);
  return static_cast<std::int16_t>(std::clamp(scaled, -31999.0, 32767.0));
}

class CRecordWriter {
 public:
  explicit CRecordWriter(std::span<std::uint8_t> record) : record_(record) {}

  void Put(std::size_t offset, std::uint64_t value, std::size_t size) {
    PutLittleEndian(record_, offset, value, size);
  }
  void PutValue(std::size_t offset, std::int16_t value) {
    Put(offset, static_cast<std::uint16_t>(value), 2);
  }
  void PutGroup(const Group& group, std::uint32_t status, std::uint16_t label,
                std::initializer_list<std::int16_t> values) {
    Put(kBasic + group.offset, status, 4);
    Put(kBasic + group.offset + 4, label, 2);
    std::size_t index = 0;
    for (const std::int16_t value : values) {
      PutValue(kBasic + group.offset + datex_as3::kGroupHeaderSize + 2 * index++, value);
    }
    for (; index < group.values; ++index) {
      PutValue(kBasic + group.offset + datex_as3::kGroupHeaderSize + 2 * index, kNotMeasured);
    }
  }
  void PutAbsent(const Group& group) { PutGroup(group, 0, 0, {}); }

 private:
  std::span<std::uint8_t> record_;
};

}  // namespace

CDatexAS3Emulator::CDatexAS3Emulator(EmulatorSetup setup)
    : CDeviceEmulator(std::move(setup), DeviceLine{19200, 11}) {}

std::span<const ValueSpec> CDatexAS3Emulator::Values() const {
  return kValues;
}

std::span<const FaultKind> CDatexAS3Emulator::Faults() const {
  return kFaults;
}

bool CDatexAS3Emulator::NibpMeasuring(std::int64_t now_ms) const {
  const auto cycle_ms = std::max(
      static_cast<std::int64_t>(Number("nibp_interval", now_ms) * 1000.0), kShortestCycle_ms);
  const auto duration_ms = static_cast<std::int64_t>(Number("nibp_duration", now_ms) * 1000.0);
  return now_ms % cycle_ms < std::min(duration_ms, cycle_ms - 1);
}

// Counted in requests, not in seconds: each record then stays the newest for a whole number
// of the computer's request periods, whatever the moment the monitor's time began.
bool CDatexAS3Emulator::TakeAnswerTurn(std::int64_t now_ms) {
  const auto every = static_cast<std::uint32_t>(
      std::clamp(std::round(Number("answer_every", now_ms)), 1.0, 3600.0));
  const bool answer = requestsSinceAnswer_ == 0 || requestsSinceAnswer_ >= every;
  requestsSinceAnswer_ = answer ? 1 : requestsSinceAnswer_ + 1;
  return answer;
}

CDatexAS3Emulator::Nibp CDatexAS3Emulator::MeasureNibp(std::int64_t now_ms) const {
  return {Number("nibp_sys", now_ms), Number("nibp_dia", now_ms), Number("nibp_mean", now_ms)};
}

void CDatexAS3Emulator::Tick(std::int64_t now_ms) {
  if (!measured_) {
    shownNibp_ = MeasureNibp(0);
    measured_ = true;
  }
  const bool measuring = NibpMeasuring(now_ms);
  if (wasMeasuring_ && !measuring) {
    shownNibp_ = MeasureNibp(now_ms);
  }
  wasMeasuring_ = measuring;
}

void CDatexAS3Emulator::Receive(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
  Tick(now_ms);
  // The closing flag goes with the frame and stays: it may open the next frame.
  input_.Feed(
      bytes, [](std::span<const std::uint8_t> held) { return datex_as3::FrameStart(held); },
      [](std::span<const std::uint8_t> held) { return datex_as3::ScanFrame(held); },
      [this, now_ms](std::span<const std::uint8_t> frame) {
        datex_as3::RecordArea record{};
        const std::size_t length = datex_as3::UnescapeFrame(frame, record);
        HandleRecord(std::span<const std::uint8_t>(record).first(length), now_ms);
      },
      1);
}

void CDatexAS3Emulator::HandleRecord(std::span<const std::uint8_t> record, std::int64_t now_ms) {
  if (record.size() != datex_as3::kRequestSize ||
      record[kRequestTypeOffset] != datex_as3::kDisplayedValuesRequest) {
    return;
  }
  if (!TakeAnswerTurn(now_ms)) {
    return;
  }
  const std::uint32_t requestTime =
      static_cast<std::uint32_t>(record[6]) | static_cast<std::uint32_t>(record[7]) << 8 |
      static_cast<std::uint32_t>(record[8]) << 16 | static_cast<std::uint32_t>(record[9]) << 24;
  const std::array<std::uint8_t, kRecordSize> answer = BuildRecord(requestTime, now_ms);
  std::vector<std::uint8_t> frame = datex_as3::BuildFrame(answer);
  if (FaultActive(FaultKind::kChecksum, now_ms)) {
    // Byte 2 of the record is not read and never escaped: changing it leaves only the
    // checksum wrong.
    frame[3] = 0x01;
  }
  SendFrame(std::move(frame), now_ms);
}

std::array<std::uint8_t, CDatexAS3Emulator::kRecordSize> CDatexAS3Emulator::BuildRecord(
    std::uint32_t recordTime, std::int64_t now_ms) const {
  std::array<std::uint8_t, kRecordSize> record{};
  CRecordWriter out(record);
  out.Put(datex_as3::kLengthOffset, kRecordSize, 2);
  const double level = Number("level", now_ms);
  record[datex_as3::kLevelOffset] = FaultActive(FaultKind::kRevision, now_ms)
                                        ? kUnsupportedLevel
                                        : static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
  out.Put(datex_as3::kTimeOffset, recordTime, 4);
  out.Put(datex_as3::kDescriptorsOffset, 0, 2);
  record[datex_as3::kDescriptorsOffset + 2] = datex_as3::kPhysiologicalType;
  out.Put(datex_as3::kDescriptorsOffset + 3, 0, 2);
  record[datex_as3::kDescriptorsOffset + 5] = datex_as3::kEndOfDescriptors;

  const std::int16_t hr = Wire(Number("hr", now_ms), 1.0);
  out.PutGroup(kEcg, kValid, 0, {hr, 0, 0, 0});
  for (const Group& pressure : kPressures14) {
    out.PutAbsent(pressure);
  }
  const std::uint16_t nibpLabel = NibpMeasuring(now_ms) ? datex_as3::kNibpMeasuringBit : 0;
  out.PutGroup(kNibp, kValid, nibpLabel,
               {Wire(shownNibp_.systolic, 100.0), Wire(shownNibp_.diastolic, 100.0),
                Wire(shownNibp_.mean, 100.0), hr});
  out.PutGroup(kTemperatures[0], kValid, 0, {Wire(Number("temp", now_ms), 100.0)});
  for (std::size_t i = 1; i < kTemperatures.size(); ++i) {
    out.PutAbsent(kTemperatures[i]);
  }
  out.PutGroup(kSpO2, kValid, 0, {Wire(Number("spo2", now_ms), 100.0), hr, 100});
  out.PutGroup(kCo2, kValid, 0,
               {Wire(Number("etco2", now_ms), 100.0), Wire(Number("fico2", now_ms), 100.0),
                Wire(Number("rr", now_ms), 1.0), Wire(Number("ambient", now_ms), 10.0)});
  out.PutGroup(kO2, kValid, 0,
               {Wire(Number("eto2", now_ms), 100.0), Wire(Number("fio2", now_ms), 100.0)});
  for (const Group& group : kUnmodelled) {
    out.PutAbsent(group);
  }
  out.PutAbsent(kP6);
  out.PutValue(kBasic + kSecondEcg, hr);
  out.PutValue(kBasic + kSecondEcg + 2, hr);
  out.PutValue(kBasic + kSecondEcg + 4, hr);
  return record;
}

}  // namespace devsim
