#include "cli/target_schedule.h"

#include <cstdio>

#include "cli/cli_options.h"

namespace cli {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string ParseEntry(std::string_view entry, TargetChange& change) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos) {
    return "schedule entry '" + std::string(entry) + "' is not SECOND:TARGET";
  }
  long second = 0;
  if (!ParseInteger(Trimmed(entry.substr(0, colon)), second) || second < 1 || second > INT32_MAX) {
    return "schedule entry '" + std::string(entry) + "' needs a whole second of 1 or more";
  }
  double target = 0;
  if (!ParseNumber(Trimmed(entry.substr(colon + 1)), target)) {
    return "schedule entry '" + std::string(entry) + "' needs a target concentration";
  }
  change.second = static_cast<std::int32_t>(second);
  change.target = target;
  return {};
}

}  // namespace

std::string TargetSchedule::Parse(std::string_view text) {
  changes_.clear();
  std::vector<TargetChange> changes;
  while (true) {
    const std::size_t comma = text.find(',');
    TargetChange change;
    const std::string problem = ParseEntry(text.substr(0, comma), change);
    if (!problem.empty()) {
      return problem;
    }
    if (!changes.empty() && change.second <= changes.back().second) {
      return "schedule seconds must increase (" + std::to_string(change.second) + " after " +
             std::to_string(changes.back().second) + ")";
    }
    changes.push_back(change);
    if (comma == std::string_view::npos) {
      break;
    }
    text.remove_prefix(comma + 1);
  }
  changes_ = std::move(changes);
  return {};
}

std::string TargetSchedule::CheckLimits(double maxConcentration, std::int32_t lastSecond) const {
  for (const TargetChange& change : changes_) {
    if (!(change.target >= 0 && change.target <= maxConcentration)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "schedule target %g at second %d is outside 0 to %g, the drug's range",
                    change.target, change.second, maxConcentration);
      return text;
    }
    if (change.second > lastSecond) {
      return "schedule second " + std::to_string(change.second) +
             " lies after the end of the session (" + std::to_string(lastSecond) + " s)";
    }
  }
  return {};
}

}  // namespace cli
