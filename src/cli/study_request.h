// StudyRequest: what `peloran-cli study` was asked to do — the drug and set whose population
// is drawn from, how many patients with which seed, how each session is steered (the options
// of a simulated session), which share of the patients this run takes (its shard), how many
// threads, and where the outputs go.
//
// Threads: a plain value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {

struct StudyRequest {
  static constexpr std::int64_t kMostPatients = 10'000'000;
  static constexpr std::int32_t kDefaultDuration_s = 3600;
  static constexpr unsigned kMostJobs = 1024;

  std::int32_t drug = 0;
  std::int32_t pkSet = 0;
  std::int64_t patients = 0;
  std::uint64_t seed = 0;
  std::string mode;  // "closed-loop", "plasma" or "effect"
  double target = 0;
  double bisTarget = 0;
  std::int32_t duration_s = kDefaultDuration_s;
  // The figures count the BIS values from this session second on.
  std::int32_t assessFrom_s = 0;
  // The steering options each patient's session gets, as `simulate` takes them.
  std::vector<std::string> steering;

  std::int64_t shardIndex = 0;
  std::int64_t shardCount = 1;
  unsigned jobs = 1;
  bool keepRecordings = false;
  bool overwrite = false;
  bool quiet = false;
  bool progress = false;         // show the patients done on stderr
  bool progressInPlace = false;  // on a terminal: each count over the last one
  std::string out;

  // The patients of this shard: shardIndex, shardIndex + shardCount, ... below patients.
  std::vector<std::int64_t> ShardPatients() const;
  // The lines that say what the study is, the same in every shard but for the shard line.
  std::string DescribeStudy() const;
};

// Reads the options of `study` into `request`. -1 when the study is to run, otherwise the exit
// status (help printed: kExitOk; a problem printed: kExitUsage).
int ReadStudyRequest(std::span<const std::string> arguments, CommandContext& context,
                     StudyRequest& request);

}  // namespace cli
