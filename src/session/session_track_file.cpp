// The session start of the replay modes: the recorded session data file and its PK report.
#include <filesystem>

#include "session/peloran_doc.h"
#include "session/replay/track_header.h"

namespace {

constexpr std::string_view kTrackFileTitle = "YourFileToTrack";
constexpr std::string_view kTrackFileFilter =
    "Peloran Files (*.plr) | *.plr | All Files (*.*) | *.*||";
constexpr std::string_view kNoReportText = "Related PK file not found. ";

// The path without the extension of its file name; a "." in a folder's name stays.
std::string WithoutExtension(const std::string& path) {
  return std::filesystem::path(path).replace_extension().string();
}

}  // namespace

int CPeloranDoc::RunReplayFileSteps() {
  const int opened = OpenTrackFile();
  if (opened != kStarted) {
    return opened;
  }
  const int report = ReadTrackReport();
  if (report != kStarted) {
    return report;
  }
  if (tables_.bayesSwitch == 0) {
    // A replayed default-method session: the curves of its report, from the session's start.
    startup_.AddActiveRowsToHistories(0);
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
  switch (GetTrackReader().Open(trackPathInUse_)) {
    case TrackFileReader::kOk:
      trackVersion_.store(GetTrackReader().Version());
      // The records are read in the known layout all the same; the user hears of the damage.
      if (GetTrackReader().DamagedHeaderLines() > 0) {
        platform::ShowWarning(ui_, GetTrackReader().HeaderDamageText());
      }
      return kStarted;
    case TrackFileReader::kVersionUnreadable:
      platform::ShowWarning(ui_, track_header::kUnreadableText);
      return Abandon(kTrackFileRejected);
    case TrackFileReader::kNotPlrData:
      platform::ShowWarning(ui_, TrackFileReader::kNotPlrDataText);
      return Abandon(kTrackFileRejected);
    default:
      platform::ShowWarning(ui_, TrackFileReader::kCannotOpenText);
      return Abandon(kTrackFileRejected);
  }
}

int CPeloranDoc::ReadTrackReport() {
  if (model_.ReadReport(WithoutExtension(trackPathInUse_), tables_) != CPkModel::kOk) {
    platform::ShowWarning(ui_, kNoReportText);
    return Abandon(kTrackFileRejected);
  }
  SetBayesSwitch(tables_.bayesSwitch);
  return kStarted;
}
