// What the recording's PK report says about the session, for the export: drug, set, patient,
// infusate and the concentration unit every concentration column is in. Written as a
// `# key: value` comment block or as a JSON object.
//
// Threads: plain values and functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

struct RecordingMetadata {
  std::string reportPath;
  std::string subject;  // up to its first blank, as the report keeps it
  double weightKg = 0;
  double heightCm = 0;
  double ageYears = 0;
  bool female = false;
  bool heartFailure = false;
  std::int32_t drugIndex = -1;
  std::string drugName;
  std::int32_t setIndex = -1;
  std::string setLabel;
  std::optional<double> infusate;  // amount per ml
  std::string amountUnit;          // "mg", "ug"
  std::string concentrationUnit;   // "ug", "ng": the unit per ml of every concentration
};

enum class MetadataResult { kRead, kNoReport, kNotReport };

// Reads the PK report that lies beside `recordingPath` (same name, ".pk").
MetadataResult ReadRecordingMetadata(const std::string& recordingPath, RecordingMetadata& meta);

// "# key: value" lines, each with a line feed.
std::string MetadataComments(const RecordingMetadata& meta);
// One JSON object with a final line feed.
std::string MetadataJson(const RecordingMetadata& meta);

}  // namespace cli
