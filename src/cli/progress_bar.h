// ProgressBar: how far a headless session has come, drawn on one line of stderr and redrawn in
// place. It appears once the run has taken longer than a second (a quick run shows nothing) or
// at once when asked for, and only where the caller allows it: stderr is a terminal, or
// --progress was given.
//
// Threads: one thread (the command's main thread).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace cli {

class ProgressBar {
 public:
  static constexpr std::uint32_t kQuietMs = 1000;
  static constexpr std::size_t kBarWidth = 30;

  // `allowed`: the bar may be drawn at all; `atOnce`: without waiting for kQuietMs.
  ProgressBar(std::ostream& err, bool allowed, bool atOnce);

  // `elapsedMs` of real time since the run began; the session has processed `second` of
  // `lastSecond`.
  void Show(std::uint32_t elapsedMs, std::int32_t second, std::int32_t lastSecond);
  // Ends the line of the bar, if one was drawn.
  void Finish();

  // "[#######-----------------------]  25%  900/3600 s"
  static std::string Format(std::int32_t second, std::int32_t lastSecond);

 private:
  std::ostream& err_;
  const bool allowed_;
  const bool atOnce_;
  std::string shown_;
};

}  // namespace cli
