#include "devices/monitors/scenario_file.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>

namespace scenario_file {
namespace {

// What an event takes after its name: nothing, a duration (with its default when the line
// gives none; 0: it must be given), a BIS target; and whether a device may be named.
enum class Argument { kNone, kDuration, kBisTarget };

struct EventRule {
  ScenarioEventKind kind;
  std::string_view name;
  Argument argument;
  double defaultValue;
  bool namesDevice;
};

constexpr std::array<EventRule, 11> kRules = {{
    {ScenarioEventKind::kIntubation, "intubation", Argument::kNone, 0.0, false},
    {ScenarioEventKind::kIncision, "incision", Argument::kNone, 0.0, false},
    {ScenarioEventKind::kArtefact, "artefact", Argument::kDuration, 0.0, false},
    {ScenarioEventKind::kSignalLoss, "signal-loss", Argument::kDuration, 0.0, false},
    {ScenarioEventKind::kBisTarget, "bis-target", Argument::kBisTarget, 0.0, false},
    {ScenarioEventKind::kPumpSilent, "pump-silent", Argument::kDuration, 20.0, false},
    {ScenarioEventKind::kMonitorCableOut, "monitor-cable-out", Argument::kDuration, 0.0, true},
    {ScenarioEventKind::kGarbage, "garbage", Argument::kDuration, 0.0, true},
    {ScenarioEventKind::kPumpReboot, "pump-reboot", Argument::kDuration, 5.0, false},
    {ScenarioEventKind::kOcclusion, "occlusion", Argument::kNone, 0.0, false},
    {ScenarioEventKind::kSyringeEmpty, "syringe-empty", Argument::kDuration, 600.0, false},
}};

constexpr double kLowestBisTarget = 30.0;
constexpr double kHighestBisTarget = 100.0;

const EventRule* FindRule(std::string_view name) {
  for (const EventRule& rule : kRules) {
    if (rule.name == name) {
      return &rule;
    }
  }
  return nullptr;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < line.size()) {
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start])) != 0) {
      ++start;
    }
    std::size_t end = start;
    while (end < line.size() && std::isspace(static_cast<unsigned char>(line[end])) == 0) {
      ++end;
    }
    if (end > start) {
      words.push_back(line.substr(start, end - start));
    }
    start = end;
  }
  return words;
}

std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  if (problem != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> Number(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  if (problem != std::errc() || stop != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string ReadArgument(const EventRule& rule, std::string_view word, ScenarioEvent& event) {
  if (rule.argument == Argument::kBisTarget) {
    const std::optional<double> target = Number(word);
    if (!target || *target < kLowestBisTarget || *target > kHighestBisTarget) {
      return "bis-target needs a BIS target from 30 to 100";
    }
    event.value = *target;
    return {};
  }
  const std::optional<long long> duration = WholeNumber(word);
  if (!duration || *duration < 1 || *duration > kLongestDuration_s) {
    return std::string(rule.name) + " needs a duration of whole seconds from 1 to 86400";
  }
  event.value = static_cast<double>(*duration);
  return {};
}

// One line that is not blank or a comment.
std::string ReadEvent(const std::vector<std::string_view>& words, ScenarioEvent& event) {
  const std::optional<long long> second = WholeNumber(words[0]);
  if (!second || *second < 0 || *second > kLatestSecond) {
    return "the line must start with a whole session second from 0 to 864000";
  }
  event.second = static_cast<std::int32_t>(*second);
  if (words.size() < 2) {
    return "an event must follow the second";
  }
  const EventRule* rule = FindRule(words[1]);
  if (rule == nullptr) {
    return "unknown event \"" + std::string(words[1].substr(0, 40)) + "\"";
  }
  event.kind = rule->kind;
  event.value = rule->defaultValue;
  std::size_t next = 2;
  if (rule->argument != Argument::kNone) {
    if (words.size() > next) {
      if (std::string problem = ReadArgument(*rule, words[next], event); !problem.empty()) {
        return problem;
      }
      ++next;
    } else if (rule->defaultValue == 0.0) {
      return std::string(rule->name) + " needs its " +
             (rule->argument == Argument::kBisTarget ? "target" : "duration in seconds");
    }
  }
  if (rule->namesDevice && words.size() > next) {
    event.device = std::string(words[next]);
    ++next;
  }
  if (words.size() > next) {
    return "unexpected \"" + std::string(words[next].substr(0, 40)) + "\" after the event";
  }
  return {};
}

}  // namespace

std::string_view EventName(ScenarioEventKind kind) {
  for (const EventRule& rule : kRules) {
    if (rule.kind == kind) {
      return rule.name;
    }
  }
  return "";
}

bool IsPatientEvent(ScenarioEventKind kind) {
  return kind == ScenarioEventKind::kIntubation || kind == ScenarioEventKind::kIncision ||
         kind == ScenarioEventKind::kArtefact || kind == ScenarioEventKind::kSignalLoss;
}

bool IsDeviceFault(ScenarioEventKind kind) {
  return !IsPatientEvent(kind) && kind != ScenarioEventKind::kBisTarget;
}

int Parse(std::string_view text, std::vector<ScenarioEvent>& events, std::string& error) {
  std::vector<ScenarioEvent> read;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line.size() > kLongestLine) {
      error = where + "longer than " + std::to_string(kLongestLine) + " characters";
      return kInvalid;
    }
    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0].front() == '#') {
      continue;
    }
    ScenarioEvent event;
    if (std::string problem = ReadEvent(words, event); !problem.empty()) {
      error = where + problem;
      return kInvalid;
    }
    if (!read.empty() && event.second < read.back().second) {
      error = where + "second " + std::to_string(event.second) + " comes after second " +
              std::to_string(read.back().second);
      return kInvalid;
    }
    read.push_back(std::move(event));
  }
  events = std::move(read);
  error.clear();
  return kRead;
}

int Read(const std::string& path, std::vector<ScenarioEvent>& events, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": the scenario file cannot be opened";
    return kCannotOpen;
  }
  std::string text(kLongestFile + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) {
    error = path + ": the scenario file cannot be read";
    return kCannotOpen;
  }
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kLongestFile) {
    error = path + ": the scenario file is longer than " + std::to_string(kLongestFile) + " bytes";
    return kInvalid;
  }
  const int result = Parse(text, events, error);
  if (result != kRead) {
    error = path + ": " + error;
  }
  return result;
}

}  // namespace scenario_file
