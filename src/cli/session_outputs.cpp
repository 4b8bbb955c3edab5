#include "cli/session_outputs.h"

#include <array>
#include <filesystem>
#include <string_view>

#include "cli/recording_read_lock.h"

namespace cli {

namespace {

// The session files, then the data and dump files of the EEG, anaesthesia and analgesia-index
// monitors.
constexpr std::array<std::string_view, 9> kExtensions = {".plr", ".err", ".pk",  ".asp", ".aaa",
                                                         ".dtx", ".ddd", ".anm", ".mmm"};

}  // namespace

std::string RecordingBase(const std::string& recordingPath) {
  return std::filesystem::path(recordingPath).replace_extension().string();
}

std::vector<std::string> SessionOutputFiles(const std::string& base) {
  std::vector<std::string> files;
  for (const std::string_view extension : kExtensions) {
    files.push_back(base + std::string(extension));
  }
  return files;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
    return std::filesystem::equivalent(a, b, error);
  }
  std::error_code leftError;
  std::error_code rightError;
  const std::filesystem::path left = std::filesystem::weakly_canonical(a, leftError);
  const std::filesystem::path right = std::filesystem::weakly_canonical(b, rightError);
  return !leftError && !rightError && left == right;
}

std::string OutputRefusal(const std::string& base, std::span<const std::string> inputs) {
  for (const std::string& output : SessionOutputFiles(base)) {
    for (const std::string& input : inputs) {
      if (SameFile(output, input)) {
        return "the output " + output + " would replace the input " + input +
               " (give another --name or --out)";
      }
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(output, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      // A pipe, a device, a folder or a link in the place of a session file.
      return "the output " + output + " is not a plain file (give another --name or --out)";
    }
    if (RecordingReadLock::IsReadByReplay(output)) {
      return "the output " + output +
             " is in use by another session or read by a running replay (give another --name or "
             "--out)";
    }
  }
  return "";
}

}  // namespace cli
