// libFuzzer target for the AS/3 protocol: the input is a received byte stream, worked through
// as the driver works through its receive buffer. Every frame the framer accepts is unescaped,
// its subrecord searched and its values read and formatted; none of it may read outside its
// buffers, and no value read as valid may lie outside its measuring range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/monitors/datex_as3_protocol.h"
#include "fuzz_check.h"

namespace {

bool InRange(float value, float highest) {
  return value >= 0.0f && value <= highest;
}

void CheckRecord(std::span<const std::uint8_t> record) {
  datex_as3::InterfaceLevel(record);
  datex_as3::PhysiologicalSubrecord sub{};
  if (datex_as3::FindPhysiological(record, sub) != datex_as3::SubrecordSearch::kFound) {
    return;
  }
  const datex_as3::VitalSigns v = datex_as3::ReadVitalSigns(sub);
  const bool inRange = (!v.ecgValid || InRange(v.heartRate_per_min, 300.0f)) &&
                       (!v.nibpValid || (InRange(v.nibpSystolic_mmHg, 300.0f) &&
                                         InRange(v.nibpDiastolic_mmHg, 300.0f) &&
                                         InRange(v.nibpMean_mmHg, 300.0f))) &&
                       (!v.spo2Valid || InRange(v.spo2_percent, 100.0f)) &&
                       (!v.co2Valid || InRange(v.endTidalCo2_percent, 100.0f));
  fuzz::Require(inRange);
  datex_as3::FormatDataColumns(sub, datex_as3::InterfaceLevel(record));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  datex_as3::RecordArea area{};
  while (!bytes.empty()) {
    bytes = bytes.subspan(datex_as3::FrameStart(bytes));
    if (bytes.empty()) {
      break;
    }
    const FrameScan scan = datex_as3::ScanFrame(bytes);
    if (scan.verdict == FrameVerdict::kNeedMore) {
      break;
    }
    if (scan.verdict == FrameVerdict::kFrame) {
      fuzz::Require(scan.length < bytes.size() && bytes[scan.length] == datex_as3::kFlag);
      const std::size_t length = datex_as3::UnescapeFrame(bytes.first(scan.length), area);
      fuzz::Require(length >= datex_as3::kHeaderSize && length <= area.size());
      CheckRecord(std::span<const std::uint8_t>(area.data(), length));
      bytes = bytes.subspan(scan.length);
    } else {
      bytes = bytes.subspan(1);
    }
  }
  return 0;
}
