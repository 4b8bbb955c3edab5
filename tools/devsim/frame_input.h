// The bytes the computer sent to an emulated monitor, worked into frames by the device's own
// framer, as its driver works the bytes it receives: the search skips to where a frame may
// start, an invalid start loses one byte, a frame that has not fully arrived waits for more
// bytes (and a wait beyond the bound throws them all away: nobody sends frames that long),
// and each complete frame is handed on and leaves the input.
//
// Threads: one thread (the emulator's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/monitors/monitor_driver.h"

namespace devsim {

class CFrameInput {
 public:
  explicit CFrameInput(std::size_t longest) : longest_(longest) {}

  // Appends `bytes` and hands every complete frame to `handle(std::span<const std::uint8_t>)`.
  // `start(held)` gives the offset of the first possible frame start, `scan(held)` the
  // FrameScan of the bytes from there. The frame handed on carries `sharedTail` bytes beyond
  // its length that stay in the input (a closing flag that may open the next frame).
  template <typename Start, typename Scan, typename Handle>
  void Feed(std::span<const std::uint8_t> bytes, Start&& start, Scan&& scan, Handle&& handle,
            std::size_t sharedTail = 0) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    while (!held_.empty()) {
      Consume(start(std::span<const std::uint8_t>(held_)));
      const FrameScan found = scan(std::span<const std::uint8_t>(held_));
      if (found.verdict == FrameVerdict::kNeedMore) {
        if (held_.size() > longest_) {
          held_.clear();
        }
        return;
      }
      if (found.verdict == FrameVerdict::kInvalid || found.length == 0 ||
          found.length + sharedTail > held_.size()) {
        Consume(1);
        continue;
      }
      const std::vector<std::uint8_t> frame(
          held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(found.length + sharedTail));
      Consume(found.length);
      handle(std::span<const std::uint8_t>(frame));
    }
  }

  void Clear() { held_.clear(); }

 private:
  void Consume(std::size_t count) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(
                                                   count < held_.size() ? count : held_.size()));
  }

  const std::size_t longest_;
  std::vector<std::uint8_t> held_;
};

}  // namespace devsim
