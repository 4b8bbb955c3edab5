#include "cli/study_merge.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <vector>

#include "cli/cli_options.h"
#include "cli/command_options.h"
#include "cli/study_output_folder.h"
#include "cli/study_table.h"

namespace cli {

namespace {

constexpr std::string_view kPrefix = "peloran-cli study merge: ";
constexpr std::string_view kUsage = "peloran-cli study merge DIR... --out DIR";
constexpr std::string_view kDescription =
    "Combines the folders that the shards of one study wrote (--shard I/N, every I from 0 to\n"
    "N-1 once) into DIR: the same patients.csv, summary.csv and study.txt as one run of the\n"
    "whole study. The recordings kept by the shards stay where they are.";
constexpr std::string_view kPatientsLabel = "patients: ";

constexpr std::array<OptionSpec, 3> kOptions = {{
    {"out", "DIR", "folder of the merged study (made if missing)"},
    {"overwrite", "", "replace the study files of an earlier run in DIR"},
    {"quiet", "", "print only errors, not the summary"},
}};

struct MergeArguments {
  std::vector<std::string> options;
  std::vector<std::string> folders;
};

MergeArguments SplitArguments(std::span<const std::string> arguments) {
  MergeArguments split;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0 && argument != "-h") {
      split.folders.push_back(argument);
      continue;
    }
    split.options.push_back(argument);
    if (argument == "--out" && i + 1 < arguments.size()) {
      split.options.push_back(arguments[++i]);
    }
  }
  return split;
}

std::optional<std::int64_t> PatientsOf(const std::string& description) {
  const std::size_t at = description.find(kPatientsLabel);
  long patients = 0;
  if (at == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t begin = at + kPatientsLabel.size();
  if (!ParseInteger(description.substr(begin, description.find('\n', begin) - begin), patients)) {
    return std::nullopt;
  }
  return patients;
}

std::string FirstDifferentLine(const std::string& a, const std::string& b) {
  std::size_t begin = 0;
  while (begin < a.size() && begin < b.size()) {
    const std::size_t endA = a.find('\n', begin);
    const std::size_t endB = b.find('\n', begin);
    if (a.substr(begin, endA - begin) != b.substr(begin, endB - begin) || endA != endB) {
      return "'" + b.substr(begin, endB - begin) + "' against '" + a.substr(begin, endA - begin) +
             "'";
    }
    begin = endA + 1;
  }
  return "their lengths";
}

// The shards' files, checked to be every shard of one study once. False after a message.
bool CheckShards(const std::vector<std::string>& folders, const std::vector<StudyFiles>& shards,
                 std::ostream& err) {
  const StudyFiles& first = shards.front();
  std::map<std::int64_t, std::string> seen;
  for (std::size_t s = 0; s < shards.size(); ++s) {
    const StudyFiles& shard = shards[s];
    if (shard.description != first.description || shard.header != first.header) {
      err << kPrefix << folders[s] << " holds another study than " << folders[0]
          << " (it differs in "
          << FirstDifferentLine(first.description + first.header, shard.description + shard.header)
          << ")\n";
      return false;
    }
    if (shard.shardCount != first.shardCount) {
      err << kPrefix << folders[s] << " is shard " << shard.shardIndex << "/" << shard.shardCount
          << ", " << folders[0] << " one of " << first.shardCount << " shards\n";
      return false;
    }
    if (const auto [at, fresh] = seen.emplace(shard.shardIndex, folders[s]); !fresh) {
      err << kPrefix << "shard " << shard.shardIndex << "/" << shard.shardCount
          << " is given twice: " << at->second << " and " << folders[s] << "\n";
      return false;
    }
  }
  for (std::int64_t i = 0; i < first.shardCount; ++i) {
    if (seen.count(i) == 0) {
      err << kPrefix << "shard " << i << "/" << first.shardCount << " is missing\n";
      return false;
    }
  }
  return true;
}

// Every patient of the study once, in the order of the patients. False after a message.
bool MergeRows(const std::vector<StudyFiles>& shards, std::vector<std::string>& rows,
               std::ostream& err) {
  const std::optional<std::int64_t> patients = PatientsOf(shards.front().description);
  if (!patients) {
    err << kPrefix << "the study description gives no number of patients\n";
    return false;
  }
  std::vector<std::pair<std::int64_t, const std::string*>> indexed;
  for (const StudyFiles& shard : shards) {
    for (const std::string& row : shard.rows) {
      indexed.emplace_back(*study_table::RowIndex(row), &row);
    }
  }
  std::sort(indexed.begin(), indexed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::int64_t i = 0; i < *patients; ++i) {
    if (static_cast<std::size_t>(i) >= indexed.size() || indexed[i].first != i) {
      err << kPrefix << "patient " << i << " of " << *patients
          << " is missing or given twice in the shards' rows\n";
      return false;
    }
    rows.push_back(*indexed[i].second);
  }
  if (indexed.size() != static_cast<std::size_t>(*patients)) {
    err << kPrefix << "the shards hold " << indexed.size() << " rows for " << *patients
        << " patients\n";
    return false;
  }
  return true;
}

bool IsAnInput(const std::string& out, const std::vector<std::string>& folders) {
  std::error_code error;
  for (const std::string& folder : folders) {
    if (std::filesystem::equivalent(out, folder, error)) {
      return true;
    }
  }
  return false;
}

}  // namespace

int RunStudyMerge(std::span<const std::string> arguments, CommandContext& context) {
  const MergeArguments split = SplitArguments(arguments);
  ParsedOptions options;
  if (const std::optional<int> ended = ReadCommandOptions(
          options, kOptions, split.options, {kUsage, kDescription}, kPrefix, context)) {
    return *ended;
  }
  const std::optional<std::string> out = options.Value("out");
  if (split.folders.empty() || !out) {
    context.err << kPrefix << "needs the shards' folders and --out DIR\n";
    return kExitUsage;
  }
  if (IsAnInput(*out, split.folders)) {
    context.err << kPrefix << "--out " << *out << " is one of the shards' folders\n";
    return kExitUsage;
  }
  std::vector<StudyFiles> shards(split.folders.size());
  for (std::size_t s = 0; s < split.folders.size(); ++s) {
    std::string problem;
    if (!study_table::Read(split.folders[s], shards[s], problem)) {
      context.err << kPrefix << problem << "\n";
      return kExitFailed;
    }
  }
  StudyFiles merged;
  if (!CheckShards(split.folders, shards, context.err) ||
      !MergeRows(shards, merged.rows, context.err)) {
    return kExitFailed;
  }
  if (const int exit = PrepareStudyFolder(*out, options.Has("overwrite"), kPrefix, context.err);
      exit >= 0) {
    return exit;
  }
  merged.description = shards.front().description;
  merged.header = shards.front().header;
  std::string problem;
  if (!study_table::Write(*out, merged, problem)) {
    context.err << kPrefix << problem << "\n";
    return kExitFailed;
  }
  if (!options.Has("quiet")) {
    context.out << study_table::SummaryForReader(merged.header, merged.rows);
  }
  return kExitOk;
}

}  // namespace cli
