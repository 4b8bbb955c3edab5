// The session start of the replay modes: the recorded session data file and its PK report.
#include <cstdio>
#include <cstring>

#include "session/peloran_doc.h"

namespace {

constexpr std::string_view kTrackFileTitle = "YourFileToTrack";
constexpr std::string_view kTrackFileFilter =
    "Peloran Files (*.plr) | *.plr | All Files (*.*) | *.*||";
constexpr std::string_view kCannotOpenText = "PLR File cannot be opened";
constexpr std::string_view kNotPlrText = "File data is not valid PLR data";
constexpr std::string_view kNoReportText = "Related PK file not found. ";
constexpr std::string_view kVersionWord = "Version ";
constexpr std::size_t kTrackLineSize = 1001;

// The number after "Version " in the column line; 0 when the line names no version.
float VersionOf(const char* line) {
  const char* found = std::strstr(line, kVersionWord.data());
  if (std::strlen(line) <= kVersionWord.size() || found == nullptr) {
    return 0.0f;
  }
  float version = 0.0f;
  if (std::sscanf(found + kVersionWord.size(), "%f", &version) != 1) {
    return 0.0f;
  }
  return version;
}

// The path up to its last "."; the whole path when it has none.
std::string WithoutExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

}  // namespace

int CPeloranDoc::RunReplayFileSteps() {
  const int opened = OpenTrackFile();
  if (opened != kStarted) {
    return opened;
  }
  const int header = ReadTrackHeader();
  if (header != kStarted) {
    return header;
  }
  const int report = ReadTrackReport();
  if (report != kStarted) {
    return report;
  }
  if (tables_.bayesSwitch == 0) {
    AddTrackHillHistory();
  }
  return kStarted;
}

int CPeloranDoc::OpenTrackFile() {
  if (!trackPath_) {
    std::optional<std::string> chosen = ui_.ChooseFileToOpen(kTrackFileTitle, kTrackFileFilter);
    if (!chosen) {
      PostViewCode(kViewRefreshAll);
      ClearStateBits(system_mode::kStarting);
      return kDeclined;
    }
    trackPathInUse_ = *chosen;
  } else {
    trackPathInUse_ = *trackPath_;
  }
  trackFile_.Close();
  if (trackFile_.Open(trackPathInUse_, true, false, false, true) != CDataFile::kOk ||
      !trackFile_.IsOpen()) {
    platform::ShowWarning(ui_, kCannotOpenText);
    return Abandon(kTrackFileRejected);
  }
  return kStarted;
}

int CPeloranDoc::ReadTrackHeader() {
  char line[kTrackLineSize] = "";
  if (trackFile_.ReadLine(line, sizeof line) != CDataFile::kOk) {
    platform::ShowWarning(ui_, kNotPlrText);
    return Abandon(kTrackFileRejected);
  }
  trackVersion_.store(VersionOf(line));
  if (trackFile_.ReadLine(line, sizeof line) != CDataFile::kOk) {
    platform::ShowWarning(ui_, kNotPlrText);
    return Abandon(kTrackFileRejected);
  }
  return kStarted;
}

int CPeloranDoc::ReadTrackReport() {
  if (model_.ReadReport(WithoutExtension(trackPathInUse_), tables_) != CPkModel::kOk) {
    platform::ShowWarning(ui_, kNoReportText);
    return Abandon(kTrackFileRejected);
  }
  return kStarted;
}
