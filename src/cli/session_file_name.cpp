#include "cli/session_file_name.h"

#include <cstdio>

namespace cli {

namespace {

constexpr std::size_t kMaxPatientNameChars = 99;
constexpr std::string_view kRemoved = " \t\n\r!&()+,-/:;=?\\^{|}~@";

}  // namespace

std::string CleanFileName(std::string_view name) {
  name = name.substr(0, name.find('.'));
  std::string cleaned;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (kRemoved.find(c) != std::string_view::npos) {
      continue;
    }
    if (byte == 0xB5 || byte == 0xF9) {
      cleaned.push_back('u');
    } else if (byte == 0xE8 || byte == 0xE9) {
      cleaned.push_back('e');
    } else {
      cleaned.push_back(c);
    }
  }
  return cleaned;
}

// The name is cleaned before the date is appended, so that a name cut at its "." keeps the
// date and a name with nothing usable ("../x") leaves the date alone: never an empty name,
// never a hidden file, never a path.
std::string ProposeFileName(std::string_view patientName, const platform::LocalDateTime& date) {
  char day[32];
  std::snprintf(day, sizeof day, "%04d%02d%02d", date.year, date.month, date.day);
  return CleanFileName(patientName.substr(0, kMaxPatientNameChars)) + CleanFileName(day);
}

}  // namespace cli
