// A table of device values over time, read from a text file:
//
//   # comment lines and blank lines are skipped
//   # SECONDS  NAME=VALUE ...
//   0      bis=95  sef=24.5
//   120    bis=60
//   300    bis=45  event=INTB
//
// Times are device seconds (decimals allowed), in ascending order. Between two rows that both
// name a value, a number changes linearly; a value that is not a number (a text) holds from its
// row on. After the last row that names a value, that value holds; before the first, the
// device's own value applies (its --set constant or default). A step is two rows close together
// ("59.9 bis=60" then "60 bis=45").
//
// Threads: read-only after parsing; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

class CValueScript {
 public:
  // Bounds: a script is a hand-written table, not a recording.
  static constexpr std::size_t kLongestScript_bytes = 4 * 1024 * 1024;
  static constexpr std::size_t kLongestLine = 4096;

  // Reads the text of a script. False with the line number and the reason in `error`.
  bool Parse(std::string_view text, std::string& error);
  // Reads the script file `path`.
  bool Load(const std::string& path, std::string& error);

  // The value of `name` at `time_ms`; none before its first row (or when no row names it).
  std::optional<std::string> Text(std::string_view name, std::int64_t time_ms) const;
  std::optional<double> Number(std::string_view name, std::int64_t time_ms) const;

  // Every name the rows use, for checking them against a device's values.
  std::vector<std::string> Names() const;

 private:
  struct Point {
    std::int64_t time_ms;
    std::string text;
  };
  bool ParseLine(std::string_view line, std::size_t lineNumber, std::string& error);
  const std::vector<Point>* PointsOf(std::string_view name) const;

  std::map<std::string, std::vector<Point>, std::less<>> points_;
  std::int64_t lastTime_ms_ = -1;
};

// `text` read whole as a finite number.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace devsim
