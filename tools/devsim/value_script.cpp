#include "devsim/value_script.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace devsim {
namespace {

constexpr double kLongestScript_s = 864000.0;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The next blank-separated word of `line` from `position`; empty at the end.
std::string_view NextWord(std::string_view line, std::size_t& position) {
  while (position < line.size() && IsBlank(line[position])) {
    ++position;
  }
  const std::size_t start = position;
  while (position < line.size() && !IsBlank(line[position])) {
    ++position;
  }
  return line.substr(start, position - start);
}

bool IsValidName(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, result] = std::from_chars(text.data(), end, value);
  if (text.empty() || result != std::errc() || stop != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool CValueScript::Load(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  std::string text;
  text.resize(kLongestScript_bytes + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kLongestScript_bytes) {
    error = path + " is longer than a script may be";
    return false;
  }
  if (!Parse(text, error)) {
    error = path + ":" + error;
    return false;
  }
  return true;
}

bool CValueScript::Parse(std::string_view text, std::string& error) {
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.size() > kLongestLine) {
      error = std::to_string(lineNumber) + ": line too long";
      return false;
    }
    if (!ParseLine(line, lineNumber, error)) {
      return false;
    }
  }
  return true;
}

bool CValueScript::ParseLine(std::string_view line, std::size_t lineNumber, std::string& error) {
  const std::string where = std::to_string(lineNumber) + ": ";
  std::size_t position = 0;
  const std::string_view first = NextWord(line, position);
  if (first.empty() || first.front() == '#') {
    return true;
  }
  const std::optional<double> seconds = ParseNumber(first);
  if (!seconds || *seconds < 0.0 || *seconds > kLongestScript_s) {
    error = where + "'" + std::string(first) + "' is not a time in seconds";
    return false;
  }
  const auto time_ms = static_cast<std::int64_t>(std::llround(*seconds * 1000.0));
  if (time_ms < lastTime_ms_) {
    error = where + "times must not go back";
    return false;
  }
  lastTime_ms_ = time_ms;
  for (std::string_view word = NextWord(line, position); !word.empty();
       word = NextWord(line, position)) {
    if (word.front() == '#') {
      break;
    }
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    if (equals == std::string_view::npos || !IsValidName(name) || equals + 1 == word.size()) {
      error = where + "'" + std::string(word) + "' is not NAME=VALUE";
      return false;
    }
    auto [entry, added] = points_.try_emplace(std::string(name));
    entry->second.push_back({time_ms, std::string(word.substr(equals + 1))});
  }
  return true;
}

const std::vector<CValueScript::Point>* CValueScript::PointsOf(std::string_view name) const {
  const auto found = points_.find(name);
  return found == points_.end() ? nullptr : &found->second;
}

std::optional<std::string> CValueScript::Text(std::string_view name, std::int64_t time_ms) const {
  const std::vector<Point>* points = PointsOf(name);
  if (points == nullptr || time_ms < points->front().time_ms) {
    return std::nullopt;
  }
  const Point* latest = &points->front();
  for (const Point& point : *points) {
    if (point.time_ms <= time_ms) {
      latest = &point;
    }
  }
  return latest->text;
}

std::optional<double> CValueScript::Number(std::string_view name, std::int64_t time_ms) const {
  const std::vector<Point>* points = PointsOf(name);
  if (points == nullptr || time_ms < points->front().time_ms) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i + 1 < points->size(); ++i) {
    const Point& from = (*points)[i];
    const Point& to = (*points)[i + 1];
    if (time_ms >= to.time_ms) {
      continue;
    }
    const std::optional<double> a = ParseNumber(from.text);
    const std::optional<double> b = ParseNumber(to.text);
    if (!a || !b || to.time_ms == from.time_ms) {
      return a;
    }
    const double share = static_cast<double>(time_ms - from.time_ms) /
                         static_cast<double>(to.time_ms - from.time_ms);
    return *a + (*b - *a) * share;
  }
  return ParseNumber(points->back().text);
}

std::vector<std::string> CValueScript::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, points] : points_) {
    names.push_back(name);
  }
  return names;
}

}  // namespace devsim
