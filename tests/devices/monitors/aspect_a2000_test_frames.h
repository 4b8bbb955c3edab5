// Frames of the A-2000 wire protocol for the tests, put together byte by byte from the frame
// layout (sync BA AB, little-endian fields, the sum of bytes 2.. as checksum) without the
// protocol code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// "BA AB 01 00" -> {0xBA, 0xAB, 0x01, 0x00}.
inline Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

inline std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline void PutU16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutU32(Bytes& bytes, std::uint32_t value) {
  PutU16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
  PutU16(bytes, static_cast<std::uint16_t>(value >> 16));
}

inline void PutU16At(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32At(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  PutU16At(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  PutU16At(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Appends the low 16 bits of the sum of bytes 2.. as the checksum.
inline void PutChecksum(Bytes& frame) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < frame.size(); ++i) {
    sum += frame[i];
  }
  PutU16(frame, static_cast<std::uint16_t>(sum & 0xFFFF));
}

inline Bytes ShortFrame(std::uint16_t sequenceId, std::uint16_t type) {
  Bytes frame = {0xBA, 0xAB};
  PutU16(frame, sequenceId);
  PutU16(frame, 0);
  PutU16(frame, type);
  PutChecksum(frame);
  return frame;
}

inline Bytes Ack(std::uint16_t sequenceId) {
  return ShortFrame(sequenceId, 2);
}
inline Bytes Nack(std::uint16_t sequenceId) {
  return ShortFrame(sequenceId, 3);
}

inline Bytes DataFrame(std::uint16_t sequenceId, std::uint32_t group, std::uint32_t id,
                       const Bytes& payload, std::uint16_t messageSequence = 0) {
  Bytes frame = {0xBA, 0xAB};
  PutU16(frame, sequenceId);
  PutU16(frame, static_cast<std::uint16_t>(payload.size() + 12));
  PutU16(frame, 1);
  PutU32(frame, group);
  PutU32(frame, id);
  PutU16(frame, messageSequence);
  PutU16(frame, static_cast<std::uint16_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  PutChecksum(frame);
  return frame;
}

// Message 1102 naming serial-port ("FPGA") revision major.minor; the other revisions are
// system 1.00, host 2.03, BIS engine 4.05, boot 6.08, hardware 9.10, serial S12345.
inline Bytes RevisionPayload(std::uint8_t major, std::uint8_t minor) {
  Bytes payload(28, 0);
  payload[0] = 1;
  payload[4] = 2;
  payload[5] = 3;
  payload[8] = 4;
  payload[9] = 5;
  payload[12] = major;
  payload[13] = minor;
  payload[16] = 6;
  payload[17] = 8;
  payload[20] = 9;
  payload[21] = 10;
  payload[24] = 0x39;  // 12345 = 0x003039
  payload[25] = 0x30;
  payload[26] = 0x00;
  payload[27] = 'S';
  return payload;
}

inline Bytes RevisionFrame(std::uint16_t sequenceId, std::uint8_t major, std::uint8_t minor) {
  return DataFrame(sequenceId, 255, 1102, RevisionPayload(major, minor));
}

// Channel 1 of a processed-variables payload in wire units (tenths, hundredths).
struct Channel1 {
  std::int16_t burstSuppression = 100;  // 10.0 %
  std::int16_t sef95 = 2200;            // 22.00 Hz
  std::uint16_t bisBits = 0x8001;
  std::int16_t bis = 453;          // 45.3
  std::int16_t bisAlt = 500;       // 50.0
  std::int16_t bisAlt2 = 400;      // 40.0
  std::int16_t totalPower = 6666;  // 66.66 dB
  std::int16_t emgLow = 3333;      // 33.33 dB
  std::int32_t bisQuality = 950;   // 95.0 %
  std::uint32_t artifact = 0x11;
};

// A 364-byte processed-variables payload: the header fields below and channel 1 as given;
// channels 2 and 1-2 are 0.
inline Bytes VariablesPayload(const Channel1& c = {}) {
  Bytes p(364, 0);
  p[0] = 7;     // DSC id
  p[1] = 1;     // DSC legal flag
  p[2] = 3;     // PIC id
  p[3] = 0x0A;  // PIC legal flag
  PutU16At(p, 4, 2);
  PutU16At(p, 6, 0x00F0);
  PutU32At(p, 8, 0x12345678);   // 305419896
  PutU32At(p, 12, 0xFFFFFFFF);  // -1
  PutU32At(p, 16, 100);
  PutU32At(p, 20, 0);
  PutU16At(p, 24, 3000);
  PutU16At(p, 26, 3);
  PutU16At(p, 28, 4000);
  PutU16At(p, 30, 0);
  PutU32At(p, 32, 0x01020304);
  PutU32At(p, 36, 0xAABBCCDD);
  PutU32At(p, 40, 0x0000FFFF);
  PutU32At(p, 44, 0x80000000);
  PutU16At(p, 48, static_cast<std::uint16_t>(c.burstSuppression));
  PutU16At(p, 50, static_cast<std::uint16_t>(c.sef95));
  PutU16At(p, 52, c.bisBits);
  PutU16At(p, 54, static_cast<std::uint16_t>(c.bis));
  PutU16At(p, 56, static_cast<std::uint16_t>(c.bisAlt));
  PutU16At(p, 58, static_cast<std::uint16_t>(c.bisAlt2));
  PutU16At(p, 60, static_cast<std::uint16_t>(c.totalPower));
  PutU16At(p, 62, static_cast<std::uint16_t>(c.emgLow));
  PutU32At(p, 64, static_cast<std::uint32_t>(c.bisQuality));
  PutU32At(p, 68, c.artifact);
  return p;
}

inline Bytes VariablesFrame(std::uint16_t sequenceId, const Channel1& c = {}) {
  return DataFrame(sequenceId, 255, 53, VariablesPayload(c));
}

// The data-line columns of VariablesPayload() with the default channel 1, as printed.
inline const std::string kDefaultDataColumns =
    ",7, 1,3, A,2,  F0,305419896,-1,100,0,3000,   3,4000,   0, 1020304,AABBCCDD,    FFFF,"
    "80000000,"
    "10.000,22.000,8001,45.300,50.000,40.000,66.660,33.330,95.000,      11,"
    " 0.000, 0.000,   0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000,       0,"
    " 0.000, 0.000,   0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000,       0,"
    "\n";

}  // namespace testing_support
