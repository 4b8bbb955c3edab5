#include "cli/settings_file_check.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/ini_settings_store.h"
#include "platform/text_format.h"

namespace cli {

namespace {

std::string_view Trimmed(std::string_view line) {
  return text_format::Trimmed(line, " \t\r");
}

// A blank line, a comment, a section header or a "name=value" line.
bool IsSettingsLine(std::string_view line) {
  const std::string_view text = Trimmed(line);
  return text.empty() || text.front() == ';' || text.front() == '#' ||
         (text.front() == '[' && text.back() == ']') || text.find('=') != std::string_view::npos;
}

}  // namespace

std::string SettingsFileProblem(const std::string& path, bool mayBeMissing) {
  const std::string named = "--settings " + path;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return mayBeMissing ? ""
                        : named +
                              " does not exist (give --drug, --mode and the targets, or "
                              "--save-settings to create it)";
  }
  if (status.type() != std::filesystem::file_type::regular) {
    return named + " is not a file";
  }
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    return named + " cannot be read";
  }
  if (std::filesystem::file_size(path, error) > platform::IniSettingsStore::kMaxFileBytes) {
    return named + " is not a settings file (too large)";
  }
  std::string line;
  for (std::size_t number = 1; std::getline(file, line); ++number) {
    if (line.find('\0') != std::string::npos || !IsSettingsLine(line)) {
      return named + " is not a settings file (line " + std::to_string(number) +
             " is no section, value or comment)";
    }
  }
  return file.bad() ? named + " cannot be read" : "";
}

}  // namespace cli
