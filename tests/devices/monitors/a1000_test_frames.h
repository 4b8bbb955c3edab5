// A-1000 frames for tests, put together byte by byte from the frame layout (sync 0xAB, type,
// two unread bytes, four revision characters, six little-endian artefact words, six blocks of
// 25 little-endian IEEE floats, then the low 16 bits of the byte sum, little-endian), without
// the protocol code under test.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

inline constexpr std::size_t kA1000Channel12 = 4;
inline constexpr std::size_t kA1000Channel34 = 5;

struct A1000TestFrame {
  std::string revision = "3.12";
  std::array<std::uint32_t, 6> artefacts{};
  std::array<float, 150> values{};

  // Variable `variable` of channel `channel` (0 Channel1 .. 4 Channel12, 5 Channel34).
  float& At(std::size_t channel, std::size_t variable) { return values[channel * 25 + variable]; }
  // The same value in both bipolar sums.
  void SetBoth(std::size_t variable, float value) {
    At(kA1000Channel12, variable) = value;
    At(kA1000Channel34, variable) = value;
  }

  std::string Bytes() const {
    std::string bytes;
    bytes += static_cast<char>(0xAB);
    bytes += static_cast<char>(0x05);
    bytes += std::string(2, '\0');
    bytes += revision.substr(0, 4);
    for (const std::uint32_t word : artefacts) {
      AppendLittleEndian(bytes, word);
    }
    for (const float value : values) {
      AppendLittleEndian(bytes, std::bit_cast<std::uint32_t>(value));
    }
    AppendSum(bytes);
    return bytes;
  }

  static void AppendLittleEndian(std::string& bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
      bytes += static_cast<char>((word >> (8 * i)) & 0xFF);
    }
  }

  // The sender's checksum: the low 16 bits of the byte sum.
  static void AppendSum(std::string& bytes) {
    unsigned sum = 0;
    for (const char c : bytes) {
      sum += static_cast<unsigned char>(c);
    }
    bytes += static_cast<char>(sum & 0xFF);
    bytes += static_cast<char>((sum >> 8) & 0xFF);
  }
};

// A settings frame: sync, type 7, 22 zero bytes, checksum 0xB2 0x00.
inline std::string A1000SettingsFrame() {
  std::string bytes = {static_cast<char>(0xAB), 0x07};
  bytes += std::string(22, '\0');
  bytes += static_cast<char>(0xB2);
  bytes += '\0';
  return bytes;
}

}  // namespace testing_support
