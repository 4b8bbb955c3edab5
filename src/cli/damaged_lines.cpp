#include "cli/damaged_lines.h"

#include <fstream>

#include "files/data_file.h"

namespace cli {

namespace {

// A line as the file holds it, without its line end: text, TAB, checksum byte.
bool PassesChecksum(std::string line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  if (line.size() < 2 || line[line.size() - 2] != '\t') {
    return false;
  }
  const auto checksum = static_cast<unsigned char>(line.back());
  line.resize(line.size() - 2);
  line.push_back('\n');
  return CDataFile::Checksum(line) == checksum;
}

}  // namespace

std::optional<std::size_t> CountDamagedLines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    return std::nullopt;
  }
  std::string line;
  std::size_t damaged = 0;
  bool header = true;
  while (std::getline(file, line)) {
    if (!header && !PassesChecksum(line)) {
      ++damaged;
    }
    header = false;
  }
  return damaged;
}

}  // namespace cli
