#include "devsim/device_emulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace devsim {

CDeviceEmulator::CDeviceEmulator(EmulatorSetup&& setup, DeviceLine line)
    : setup_(std::move(setup)), line_(line), random_(setup_.seed) {}

bool CDeviceEmulator::CheckSetup(std::string& error) const {
  if (const std::string unknown = setup_.values.UnknownName(Values()); !unknown.empty()) {
    error = std::string(TypeName()) + " has no value '" + unknown + "'";
    return false;
  }
  for (const Fault& fault : setup_.faults.Faults()) {
    const std::span<const FaultKind> known = Faults();
    if (std::find(known.begin(), known.end(), fault.kind) == known.end()) {
      error =
          std::string(TypeName()) + " cannot inject '" + std::string(FaultName(fault.kind)) + "'";
      return false;
    }
  }
  return true;
}

void CDeviceEmulator::SendFrame(std::vector<std::uint8_t> frame, std::int64_t now_ms) {
  if (frame.empty() || FaultActive(FaultKind::kSilence, now_ms)) {
    return;
  }
  if (FaultActive(FaultKind::kGarbage, now_ms)) {
    frame = Garbage(frame.size());
  }
  if (FaultActive(FaultKind::kCutOff, now_ms) && frame.size() > 1) {
    frame.resize(RandomBetween(1, frame.size() - 1));
  }
  if (FaultActive(FaultKind::kSplit, now_ms) && frame.size() >= kSplitPieces) {
    const std::size_t piece = frame.size() / kSplitPieces;
    for (std::size_t i = 0; i < kSplitPieces; ++i) {
      const auto first = frame.begin() + static_cast<std::ptrdiff_t>(i * piece);
      const auto last =
          i + 1 == kSplitPieces ? frame.end() : first + static_cast<std::ptrdiff_t>(piece);
      Queue(now_ms + static_cast<std::int64_t>(i) * kSplitGap_ms, {first, last});
    }
    return;
  }
  Queue(now_ms, std::move(frame));
}

void CDeviceEmulator::Queue(std::int64_t due_ms, std::vector<std::uint8_t> bytes) {
  queued_ += bytes.size();
  output_.push_back({due_ms, std::move(bytes)});
  while (queued_ > kLongestOutputQueue && !output_.empty()) {
    queued_ -= output_.front().bytes.size();
    output_.pop_front();
  }
}

std::vector<std::uint8_t> CDeviceEmulator::TakeOutput(std::int64_t now_ms) {
  std::vector<std::uint8_t> out;
  const double byte_ms = 1000.0 * line_.bitsPerByte / static_cast<double>(line_.baud);
  while (!output_.empty() && output_.front().due_ms <= now_ms) {
    Chunk& chunk = output_.front();
    const double start = std::max(lineFree_ms_, static_cast<double>(chunk.due_ms));
    const double room = (static_cast<double>(now_ms) - start) / byte_ms;
    const std::size_t count =
        room <= 0.0 ? 0 : std::min(chunk.bytes.size(), static_cast<std::size_t>(room));
    if (count == 0) {
      break;
    }
    out.insert(out.end(), chunk.bytes.begin(),
               chunk.bytes.begin() + static_cast<std::ptrdiff_t>(count));
    lineFree_ms_ = start + static_cast<double>(count) * byte_ms;
    queued_ -= count;
    if (count == chunk.bytes.size()) {
      output_.pop_front();
    } else {
      chunk.bytes.erase(chunk.bytes.begin(),
                        chunk.bytes.begin() + static_cast<std::ptrdiff_t>(count));
      break;
    }
  }
  return out;
}

std::size_t CDeviceEmulator::QueuedBytes() const {
  return queued_;
}

std::size_t CDeviceEmulator::RandomBetween(std::size_t low, std::size_t high) {
  return std::uniform_int_distribution<std::size_t>(low, high)(random_);
}

std::vector<std::uint8_t> CDeviceEmulator::Garbage(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(RandomBetween(0, 255));
  }
  return bytes;
}

std::string DeliveredSummary(std::string_view name, double volume_ml) {
  char value[48];
  std::snprintf(value, sizeof value, "=%.4f", volume_ml);
  return std::string(name) + value;
}

void PutLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value,
                     std::size_t size) {
  for (std::size_t i = 0; i < size && offset + i < bytes.size(); ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace devsim
