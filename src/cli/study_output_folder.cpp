#include "cli/study_output_folder.h"

#include <filesystem>

#include "cli/command.h"
#include "cli/study_table.h"

namespace cli {

int PrepareStudyFolder(const std::string& folder, bool overwrite, std::string_view prefix,
                       std::ostream& err) {
  std::error_code error;
  if (std::filesystem::exists(folder, error)) {
    if (!std::filesystem::is_directory(folder, error)) {
      err << prefix << "--out '" << folder << "' is not a folder\n";
      return kExitUsage;
    }
    if (!overwrite && study_table::HoldsStudyFiles(folder)) {
      err << prefix << folder << " holds the files of a study (--overwrite replaces them)\n";
      return kExitFailed;
    }
    return -1;
  }
  if (!std::filesystem::create_directory(folder, error)) {
    err << prefix << "--out '" << folder << "' cannot be made"
        << (error ? ": " + error.message() : std::string()) << "\n";
    return kExitFailed;
  }
  return -1;
}

}  // namespace cli
