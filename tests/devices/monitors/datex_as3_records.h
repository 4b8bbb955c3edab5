// Records of the AS/3 monitor for the tests, laid out by hand from the byte layout of its
// computer interface (little-endian; a 40-byte header with eight 3-byte subrecord descriptors;
// the 278-byte physiological subrecord holds its basic record from byte 4, the marker at 274 and
// the level subtype at 276; each group of the basic record starts with a 4-byte status and a
// 2-byte label info). Independent of the protocol code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace datex_test {

using Bytes = std::vector<std::uint8_t>;

// Group offsets within the basic record.
inline constexpr std::size_t kEcg = 0;
inline constexpr std::size_t kNibp = 72;
inline constexpr std::size_t kSpO2 = 118;
inline constexpr std::size_t kCo2 = 132;
inline constexpr std::size_t kSubrecordSize = 278;
inline constexpr std::size_t kHeaderSize = 40;

inline void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  PutU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// 16-bit values from byte `at` of the basic record of `subrecord`.
inline void PutValues(Bytes& subrecord, std::size_t at, std::initializer_list<int> values) {
  std::size_t offset = 4 + at;
  for (int value : values) {
    PutU16(subrecord, offset, static_cast<std::uint16_t>(value));
    offset += 2;
  }
}

// A group at `group` of the basic record: status, label info and the values after them.
inline void PutGroup(Bytes& subrecord, std::size_t group, std::uint32_t status, std::uint16_t label,
                     std::initializer_list<int> values) {
  PutU32(subrecord, 4 + group, status);
  PutU16(subrecord, 4 + group + 4, label);
  PutValues(subrecord, group + 6, values);
}

// The four groups the session reads.
struct Vitals {
  std::uint32_t ecgStatus = 3;
  int heartRate = 72;
  std::uint32_t nibpStatus = 3;
  std::uint16_t nibpLabel = 0;
  int systolic = 12000;
  int diastolic = 8000;
  int mean = 9300;
  std::uint32_t spo2Status = 3;
  int spo2 = 9800;
  std::uint32_t co2Status = 3;
  int endTidalCo2 = 510;
};

inline Bytes Subrecord(const Vitals& v) {
  Bytes sub(kSubrecordSize, 0);
  PutGroup(sub, kEcg, v.ecgStatus, 0, {v.heartRate, 0, 0, 0, 0});
  PutGroup(sub, kNibp, v.nibpStatus, v.nibpLabel, {v.systolic, v.diastolic, v.mean, 70});
  PutGroup(sub, kSpO2, v.spo2Status, 0, {v.spo2, 70, 50, 0});
  PutGroup(sub, kCo2, v.co2Status, 0, {v.endTidalCo2, 0, 12, 7600});
  sub[276] = 1;  // level subtype
  return sub;
}

// A record of interface level `level` whose descriptors are `descriptors` (offset, type) pairs,
// followed by the end mark when fewer than eight, and whose body is `body`.
struct Descriptor {
  std::uint16_t offset;
  std::uint8_t type;
};

inline Bytes Record(int level, std::initializer_list<Descriptor> descriptors, const Bytes& body) {
  Bytes record(kHeaderSize + body.size(), 0);
  for (std::size_t i = 0; i < body.size(); ++i) {
    record[kHeaderSize + i] = body[i];
  }
  PutU16(record, 0, static_cast<std::uint16_t>(record.size()));
  record[3] = static_cast<std::uint8_t>(level);
  PutU32(record, 6, 1003489140u);
  std::size_t at = 16;
  for (const Descriptor& d : descriptors) {
    PutU16(record, at, d.offset);
    record[at + 2] = d.type;
    at += 3;
  }
  if (at < kHeaderSize) {
    record[at + 2] = 0xFF;
  }
  return record;
}

inline Bytes PhysiologicalRecord(const Vitals& v, int level = 2) {
  return Record(level, {{0, 1}}, Subrecord(v));
}

// The record on the wire: flag, record and checksum (the 8-bit sum of the record bytes) with
// 0x7E and 0x7D sent as 0x7D and the byte less bit 5, flag.
inline std::string Frame(const Bytes& record) {
  std::string wire(1, '\x7E');
  std::uint8_t sum = 0;
  auto put = [&wire](std::uint8_t byte) {
    if (byte == 0x7E || byte == 0x7D) {
      wire.push_back('\x7D');
      byte = static_cast<std::uint8_t>(byte ^ 0x20);
    }
    wire.push_back(static_cast<char>(byte));
  };
  for (std::uint8_t byte : record) {
    sum = static_cast<std::uint8_t>(sum + byte);
    put(byte);
  }
  put(sum);
  wire.push_back('\x7E');
  return wire;
}

inline Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace datex_test
