// StudyTable: the files of a study and how they are made from the patients' results. A run, a
// shard and a merge of shards all write their files through here, from the rows' texts, so
// that a merge of shards gives byte for byte what one run gives:
//   patients.csv  a header line and one row per patient, in the order of the patients
//   summary.csv   figure,patients,median,p5,p95 for each figure of the rows
//   study.txt     what was studied, and the line "shard: I/N" of the run (0/1 for all)
//
// Threads: pure functions and plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/study_patient_run.h"

namespace cli {

struct StudyFiles {
  std::string description;  // study.txt without its shard line
  std::int64_t shardIndex = 0;
  std::int64_t shardCount = 1;
  std::string header;             // patients.csv's first line, without its line end
  std::vector<std::string> rows;  // without line ends, in the order of the patients
};

namespace study_table {

inline constexpr std::string_view kPatientsFile = "patients.csv";
inline constexpr std::string_view kSummaryFile = "summary.csv";
inline constexpr std::string_view kStudyFile = "study.txt";
inline constexpr std::string_view kShardLabel = "shard: ";

std::string Header(bool pkFactors, std::string_view amountUnit);
std::string Row(const StudyPatientResult& result, bool pkFactors);
// The patient index a row begins with, or nothing.
std::optional<std::int64_t> RowIndex(std::string_view row);

// summary.csv of the rows: for every figure column, the number of patients with a value, the
// median and the 5th and 95th percentiles (linear between the order statistics).
std::string Summary(const std::string& header, const std::vector<std::string>& rows);
// The summary for a reader: a table of the same figures, and for a closed-loop study how many
// patients closed loop went on for.
std::string SummaryForReader(const std::string& header, const std::vector<std::string>& rows);

// Whether `folder` holds any of the study's files.
bool HoldsStudyFiles(const std::string& folder);
// Writes the three files into `folder` (each replaced as a whole). False with `problem` set.
bool Write(const std::string& folder, const StudyFiles& files, std::string& problem);
// Reads the files a run wrote into `folder`. False with `problem` set.
bool Read(const std::string& folder, StudyFiles& files, std::string& problem);

}  // namespace study_table

}  // namespace cli
