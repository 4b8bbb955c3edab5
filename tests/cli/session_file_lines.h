// Reading a session data file back as a replay does: every line that passes the checksum, and
// the columns of a line.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "testing/temp_dir.h"

namespace cli_test {

// The lines after the checksummed-file header line that pass the checksum (line ends
// stripped); empty when the file is not a checksummed file.
inline std::vector<std::string> ReadCheckedLines(const std::string& path) {
  std::vector<std::string> lines;
  CDataFile file;
  if (file.Open(path, true, files::OverwritePolicy::Overwrite(), false, true) != CDataFile::kOk) {
    return lines;
  }
  std::string line;
  while (file.ReadLine(line) == CDataFile::kOk) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// Every line on disk, the header line included.
inline std::size_t CountLinesOnDisk(const std::string& path) {
  std::size_t count = 0;
  for (const char c : testing_support::ReadFileBytes(path)) {
    count += c == '\n' ? 1 : 0;
  }
  return count;
}

inline std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  std::stringstream stream(line);
  std::string column;
  while (std::getline(stream, column, ',')) {
    columns.push_back(column);
  }
  if (!line.empty() && line.back() == ',') {
    columns.emplace_back();
  }
  return columns;
}

// The number after `label` in the summary on stdout, or -1.
inline double SummaryValue(const std::string& out, const std::string& label) {
  const std::size_t at = out.find(label);
  return at == std::string::npos ? -1 : std::stod(out.substr(at + label.size()));
}

}  // namespace cli_test
