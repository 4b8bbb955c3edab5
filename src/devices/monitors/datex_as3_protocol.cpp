#include "devices/monitors/datex_as3_protocol.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace datex_as3 {

const std::string_view kColumnLine =
    ",Time,ECGStat,ECGLab,ECGHeart,ECGST1,ECGST2,ECGST3,P1Stat,P1Lab,P1Sys,P1Dia,P1Mean,P1Heart,"
    "P2Stat,P2Lab,P2Sys,P2Dia,P2Mean,P2Heart,P3Stat,P3Lab,P3Sys,P3Dia,P3Mean,P3Heart,P4Stat,P4Lab,"
    "P4Sys,P4Dia,P4Mean,P4Heart,NIBPStat,NIBPLab,NIBPSys,NIBPDia,NIBPMean,NIBPHeart,T1Stat,T1Lab,"
    "Temp1,T2Stat,T2Lab,Temp2,T3Stat,T3Lab,Temp3,T4Stat,T4Lab,Temp4,SPO2Stat,SPO2Lab,SPO2,"
    "SPO2PulseRate,SPO2IrAmp,CO2Stat,CO2Lab,CO2Et,CO2Fi,CO2Rr,CO2AmbPress,O2Stat,O2Lab,O2Et,O2Fi,"
    "N2OStat,N2OLab,N2OEt,N2OFi,AgentStat,AgentLab,AgentEt,AgentFi,AgentMacSum,FlowVolStat,"
    "FlowVolLab,RespRate,PeakPress,PExpPress,TidalVolInsp,TidalVolExp,Compliance,CardiacStat,"
    "CardiacLab,CardiacOutput,BloodTemp,PCWedgePressure,NMTStat,NMTLab,NMTT1,NMTTLast,NMTPtc,"
    "ECG2Hr,ECG2HrMax,ECG2HrMin,P5Stat,P5Lab,P5Sys,P5Dia,P5Mean,P5Heart,P6Stat,P6Lab,P6Sys,P6Dia,"
    "P6Mean,P6Heart,Marker,DriSublevel,RDriLevel\n";

const std::string_view kUnitLine =
    ",Seconds,,,1/min,mm,mm,mm,,,mmHg,mmHg,mmHg,1/min,,,mmHg,mmHg,mmHg,1/min,,,mmHg,mmHg,mmHg,"
    "1/min,,,mmHg,mmHg,mmHg,1/min,,,mmHg,mmHg,mmHg,1/min,,,Celsius,,,Celsius,,,Celsius,,,Celsius,"
    ",,%,1/min,%pleth ampli,,,%,%,1/min,mmHg,,,%,%,,,%,%,,,%,%,%,,,1/min,cmH2O,cmH20,ml,ml,"
    "ml/cmH2O,,,ml/min,Celsius,mmHg,,,%,%,,/min,/min,/min,,,mmHg,mmHg,mmHg,1/min,,,mmHg,mmHg,mmHg,"
    "1/min,,sublevel,level\n";

namespace {

constexpr std::int16_t kRequestValue = -1;
constexpr std::int64_t kSecondsPerDay = 86400;

// Measuring ranges of the values the session takes.
constexpr float kHighestHeartRate_per_min = 300.0f;
constexpr float kHighestPressure_mmHg = 300.0f;
constexpr float kHighestPercent = 100.0f;

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

void WriteU16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteU32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

void AppendEscaped(std::vector<std::uint8_t>& frame, std::uint8_t byte) {
  if (byte == kFlag || byte == kEscape) {
    frame.push_back(kEscape);
    frame.push_back(static_cast<std::uint8_t>(byte & ~kEscapeBit));
  } else {
    frame.push_back(byte);
  }
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

std::size_t BasicRecordAt(std::size_t group) {
  return kBasicRecordOffset + group;
}

bool IsGroupValid(const PhysiologicalSubrecord& subrecord, std::size_t group) {
  return (GroupStatus(subrecord, group) & kGroupValidBits) == kGroupValidBits;
}

// A value read as a measurement: above the invalid mark and within 0..highest after scaling.
bool ReadMeasurement(const PhysiologicalSubrecord& subrecord, std::size_t group, std::size_t index,
                     float scale, float highest, float& value) {
  const std::int16_t raw = GroupValue(subrecord, group, index);
  if (raw <= kInvalidValueLimit) {
    return false;
  }
  const float scaled = static_cast<float>(raw) * scale;
  if (scaled < 0.0f || scaled > highest) {
    return false;
  }
  value = scaled;
  return true;
}

// --- Data-line columns.

enum class Column : std::uint8_t { kSkip, kUnscaled, kHundredths, kTenths, kHex };

struct GroupColumns {
  std::size_t offset;
  bool hasHeader;
  std::array<Column, 8> values;
  std::size_t valueCount;
};

constexpr Column S = Column::kSkip;
constexpr Column U = Column::kUnscaled;
constexpr Column H = Column::kHundredths;
constexpr Column T = Column::kTenths;
constexpr Column X = Column::kHex;

constexpr GroupColumns Pressure(std::size_t offset) {
  return {offset, true, {H, H, H, U}, 4};
}
constexpr GroupColumns Temperature(std::size_t offset) {
  return {offset, true, {H}, 1};
}

// The groups of the basic record in column order, with the form of each value; the values that
// are not recorded are skipped.
constexpr std::array<GroupColumns, 21> kGroupColumns = {{
    {0, true, {U, H, H, H, S}, 5},             // ECG
    Pressure(16),                              // P1
    Pressure(30),                              // P2
    Pressure(44),                              // P3
    Pressure(58),                              // P4
    Pressure(72),                              // NIBP
    Temperature(86),                           // T1
    Temperature(94),                           // T2
    Temperature(102),                          // T3
    Temperature(110),                          // T4
    {118, true, {H, U, U, S}, 4},              // SpO2
    {132, true, {H, H, U, T}, 4},              // CO2
    {146, true, {H, H}, 2},                    // O2
    {156, true, {H, H}, 2},                    // N2O
    {166, true, {H, H, H}, 3},                 // anaesthetic agent
    {178, true, {U, H, H, S, T, T, H, S}, 8},  // flow and volume
    {200, true, {U, H, S, H}, 4},              // cardiac output
    {214, true, {T, T, X}, 3},                 // NMT
    {226, false, {U, U, U}, 3},                // second ECG
    Pressure(240),                             // P5
    Pressure(254),                             // P6
}};

void AppendFormatted(std::string& line, const char* format, auto value) {
  char text[32];
  const int written = std::snprintf(text, sizeof text, format, value);
  if (written > 0) {
    line.append(text, std::min(static_cast<std::size_t>(written), sizeof text - 1));
  }
}

void AppendValue(std::string& line, Column form, std::int16_t raw) {
  switch (form) {
    case Column::kUnscaled:
      AppendFormatted(line, ",%5.2f", static_cast<double>(raw));
      break;
    case Column::kHundredths:
      AppendFormatted(line, ",%5.2f", raw * 0.01);
      break;
    case Column::kTenths:
      AppendFormatted(line, ",%5.2f", raw * 0.1);
      break;
    case Column::kHex:
      AppendFormatted(line, ",%2X", static_cast<unsigned>(static_cast<std::uint16_t>(raw)));
      break;
    case Column::kSkip:
      break;
  }
}

void AppendGroup(std::string& line, const PhysiologicalSubrecord& subrecord,
                 const GroupColumns& group) {
  std::size_t valuesAt = BasicRecordAt(group.offset);
  if (group.hasHeader) {
    AppendFormatted(line, ",%4X", static_cast<unsigned>(GroupStatus(subrecord, group.offset)));
    AppendFormatted(line, ",%2X", static_cast<unsigned>(GroupLabel(subrecord, group.offset)));
    valuesAt += kGroupHeaderSize;
  }
  for (std::size_t i = 0; i < group.valueCount; ++i) {
    const auto raw = static_cast<std::int16_t>(ReadU16(subrecord, valuesAt + 2 * i));
    AppendValue(line, group.values[i], raw);
  }
}

}  // namespace

std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t byte : bytes) {
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  return sum;
}

std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> record) {
  std::vector<std::uint8_t> frame;
  frame.reserve(2 * record.size() + 4);
  frame.push_back(kFlag);
  for (std::uint8_t byte : record) {
    AppendEscaped(frame, byte);
  }
  AppendEscaped(frame, Checksum(record));
  frame.push_back(kFlag);
  return frame;
}

std::size_t FrameStart(std::span<const std::uint8_t> bytes) {
  const auto first = std::find(bytes.begin(), bytes.end(), kFlag);
  if (first == bytes.end()) {
    return bytes.size();
  }
  std::size_t at = static_cast<std::size_t>(first - bytes.begin());
  while (at + 1 < bytes.size() && bytes[at + 1] == kFlag) {
    ++at;
  }
  return at;
}

FrameScan ScanFrame(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return FrameScan::NeedMore();
  }
  if (bytes.front() != kFlag) {
    return FrameScan::Invalid();
  }
  std::uint8_t sum = 0;
  std::uint8_t last = 0;
  std::size_t unescaped = 0;
  bool escaped = false;
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    const std::uint8_t byte = bytes[at];
    if (byte == kFlag) {
      const bool wellFormed =
          !escaped && unescaped > kHeaderSize && static_cast<std::uint8_t>(sum - last) == last;
      return wellFormed ? FrameScan::Frame(at) : FrameScan::Invalid();
    }
    if (byte == kEscape && !escaped) {
      escaped = true;
      continue;
    }
    last = escaped ? static_cast<std::uint8_t>(byte | kEscapeBit) : byte;
    escaped = false;
    sum = static_cast<std::uint8_t>(sum + last);
    // The record and its checksum byte.
    if (++unescaped > kRecordAreaSize + 1) {
      return FrameScan::Invalid();
    }
  }
  return FrameScan::NeedMore();
}

std::size_t UnescapeFrame(std::span<const std::uint8_t> frame, RecordArea& record) {
  std::size_t length = 0;
  bool escaped = false;
  // Each byte is stored once the next one has come, so that the last one, the checksum, is
  // never stored.
  std::uint8_t pending = 0;
  bool hasPending = false;
  for (std::size_t at = 1; at < frame.size(); ++at) {
    const std::uint8_t byte = frame[at];
    if (byte == kFlag) {
      break;
    }
    if (byte == kEscape && !escaped) {
      escaped = true;
      continue;
    }
    const std::uint8_t value = escaped ? static_cast<std::uint8_t>(byte | kEscapeBit) : byte;
    escaped = false;
    if (hasPending && length < record.size()) {
      record[length++] = pending;
    }
    pending = value;
    hasPending = true;
  }
  return length;
}

std::uint32_t RequestTime(const platform::LocalDateTime& local) {
  const std::int64_t seconds = DaysFromCivil(local.year, local.month, local.day) * kSecondsPerDay +
                               std::int64_t{local.hour} * 3600 + std::int64_t{local.minute} * 60 +
                               local.second - kRequestEpochShift_s;
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::array<std::uint8_t, kRequestSize> BuildRequestRecord(std::uint32_t requestTime) {
  std::array<std::uint8_t, kRequestSize> record{};
  WriteU16(record, kLengthOffset, static_cast<std::uint16_t>(kRequestSize));
  WriteU32(record, kTimeOffset, requestTime);
  // Descriptor 1 (offset 0, type 0) is all zero; descriptor 2 ends the list.
  record[kDescriptorsOffset + kDescriptorSize + 2] = kEndOfDescriptors;
  record[kHeaderSize] = kDisplayedValuesRequest;
  WriteU16(record, kHeaderSize + 1, static_cast<std::uint16_t>(kRequestValue));
  return record;
}

std::vector<std::uint8_t> BuildRequestFrame(std::uint32_t requestTime) {
  return BuildFrame(BuildRequestRecord(requestTime));
}

int InterfaceLevel(std::span<const std::uint8_t> record) {
  return record[kLevelOffset];
}

SubrecordSearch FindPhysiological(std::span<const std::uint8_t> record,
                                  PhysiologicalSubrecord& found) {
  std::size_t start = 0;
  bool any = false;
  for (std::size_t i = 0; i < kDescriptorCount; ++i) {
    const std::size_t at = kDescriptorsOffset + i * kDescriptorSize;
    const std::uint8_t type = record[at + 2];
    if (type == kEndOfDescriptors) {
      break;
    }
    if (type != kPhysiologicalType) {
      continue;
    }
    const std::size_t offset = kHeaderSize + ReadU16(record, at);
    if (offset + kPhysiologicalSize > record.size()) {
      return SubrecordSearch::kBeyondRecord;
    }
    start = offset;
    any = true;
  }
  if (!any) {
    return SubrecordSearch::kNone;
  }
  std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(start), kPhysiologicalSize,
              found.begin());
  return SubrecordSearch::kFound;
}

std::uint32_t GroupStatus(const PhysiologicalSubrecord& subrecord, std::size_t group) {
  return ReadU32(subrecord, BasicRecordAt(group));
}

std::uint16_t GroupLabel(const PhysiologicalSubrecord& subrecord, std::size_t group) {
  return ReadU16(subrecord, BasicRecordAt(group) + 4);
}

std::int16_t GroupValue(const PhysiologicalSubrecord& subrecord, std::size_t group,
                        std::size_t index) {
  return static_cast<std::int16_t>(
      ReadU16(subrecord, BasicRecordAt(group) + kGroupHeaderSize + 2 * index));
}

void SetGroupLabel(PhysiologicalSubrecord& subrecord, std::size_t group, std::uint16_t label) {
  WriteU16(subrecord, BasicRecordAt(group) + 4, label);
}

VitalSigns ReadVitalSigns(const PhysiologicalSubrecord& s) {
  VitalSigns v;
  v.ecgValid =
      IsGroupValid(s, kEcgGroup) &&
      ReadMeasurement(s, kEcgGroup, 0, 1.0f, kHighestHeartRate_per_min, v.heartRate_per_min);
  VitalSigns nibp;
  v.nibpValid =
      IsGroupValid(s, kNibpGroup) &&
      ReadMeasurement(s, kNibpGroup, 0, 0.01f, kHighestPressure_mmHg, nibp.nibpSystolic_mmHg) &&
      ReadMeasurement(s, kNibpGroup, 1, 0.01f, kHighestPressure_mmHg, nibp.nibpDiastolic_mmHg) &&
      ReadMeasurement(s, kNibpGroup, 2, 0.01f, kHighestPressure_mmHg, nibp.nibpMean_mmHg);
  if (v.nibpValid) {
    v.nibpSystolic_mmHg = nibp.nibpSystolic_mmHg;
    v.nibpDiastolic_mmHg = nibp.nibpDiastolic_mmHg;
    v.nibpMean_mmHg = nibp.nibpMean_mmHg;
    v.nibpMeasuring = (GroupLabel(s, kNibpGroup) & kNibpMeasuringBit) != 0;
  }
  v.spo2Valid = IsGroupValid(s, kSpO2Group) &&
                ReadMeasurement(s, kSpO2Group, 0, 0.01f, kHighestPercent, v.spo2_percent);
  v.co2Valid = IsGroupValid(s, kCo2Group) &&
               ReadMeasurement(s, kCo2Group, 0, 0.01f, kHighestPercent, v.endTidalCo2_percent);
  return v;
}

std::string FormatDataColumns(const PhysiologicalSubrecord& subrecord, int interfaceLevel) {
  std::string line;
  line.reserve(800);
  for (const GroupColumns& group : kGroupColumns) {
    AppendGroup(line, subrecord, group);
  }
  AppendFormatted(line, ",%d", static_cast<int>(subrecord[kMarkerOffset]));
  AppendFormatted(line, ",%2X", static_cast<unsigned>(ReadU16(subrecord, kSublevelOffset)));
  AppendFormatted(line, ",%d", interfaceLevel);
  return line;
}

}  // namespace datex_as3
