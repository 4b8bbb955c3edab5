// TrackFileReader: a recorded session data file read back one record at a time.
//
// The file is a checksummed CDataFile: a damaged line (wrong checksum, or cut short by a
// crash while it was written) never reaches this class. Opening reads the column-name line,
// whose "Version " number picks the record layout (0 when the line names no version), and the
// units line, and checks both against the layouts this system knows (track_header.h): a
// damaged or lost header line is reported and the records are read in the known layout of
// the version, or the file is refused when that version cannot be known. Records then come one by
// one; lines without a time, with a column 0 that is no line kind, with missing fields, with values
// that are not numbers or longer than a line buffer are skipped and counted. Nothing is held but
// the line being read and one pending record, so a recording of any length replays in constant
// memory.
//
// A replay reads ahead by one record: the record read but not yet due is pending, its time is
// what the fast replay jumps to, and it is handed out once the replay clock reaches it.
// Records far ahead of the clock are returned as read; the loop decides what to do with them.
//
// Threads: no lock. One thread (the replay loop, or a command) uses one reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/data_file.h"
#include "platform/user_interface.h"
#include "platform/user_interface_warnings.h"
#include "session/replay/track_record.h"

class TrackFileReader {
 public:
  static constexpr int kOk = 0;
  static constexpr int kCannotOpen = CDataFile::kCannotOpen;          // -1
  static constexpr int kNotChecksummed = CDataFile::kNotChecksummed;  // -5
  static constexpr int kEndOfFile = CDataFile::kEndOfFile;            // -8
  // The column-name or the units line is missing.
  static constexpr int kNotPlrData = -9;
  // The column-name line is damaged or lost, and neither it nor the units line tells the
  // version whose layout the records have.
  static constexpr int kVersionUnreadable = -10;
  // TakeDueRecord: the pending record lies ahead of the replay clock.
  static constexpr int kNotDue = 1;

  // A track line, its line break included, fits a buffer of this size with its terminator.
  static constexpr std::size_t kLineBufferSize = 1000;

  // The messages a session start and a replay show for the codes above.
  static constexpr std::string_view kCannotOpenText = "PLR File cannot be opened";
  static constexpr std::string_view kNotPlrDataText = "File data is not valid PLR data";
  static constexpr std::string_view kFinishedText =
      "PLR File finished or invalid data. PLR File track terminated.";

  // `ui` receives the data file's own messages on opening; without one nothing is shown.
  explicit TrackFileReader(platform::UserInterface* ui = nullptr);

  // Opens `path` as a checksummed file and reads its two header lines: kOk, kCannotOpen,
  // kNotChecksummed (no checksummed-file header), kNotPlrData or kVersionUnreadable. A reader
  // opened before is closed first.
  int Open(std::string_view path);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // -1 before a file is open; otherwise the version of the column-name line (0 without one).
  float Version() const { return version_; }
  TrackLayout Layout() const { return track_record::LayoutForVersion(version_); }
  // The two header lines without their line breaks: as written where the version's lines are
  // known (a damaged or lost one restored), else as read.
  const std::string& ColumnLine() const { return columnLine_; }
  const std::string& UnitsLine() const { return unitsLine_; }
  // How many of the two header lines were damaged or lost (0 to 2), and the warning that says
  // so (empty when none was).
  int DamagedHeaderLines() const { return damagedHeaderLines_; }
  const std::string& HeaderDamageText() const { return headerDamageText_; }

  // The next usable record, the pending one first: kOk or kEndOfFile.
  int ReadRecord(TrackRecord& record);

  // The replay's step: reads a record when none is pending; kNotDue while the pending record
  // lies after `relativeTime_s` (it stays pending), kOk with the record once it is due (it is
  // no longer pending), kEndOfFile when the file has no more records.
  int TakeDueRecord(std::int32_t relativeTime_s, TrackRecord& record);

  bool HasPendingRecord() const { return pending_.has_value(); }
  // Where the fast replay moves the clock: the pending record's time, or `relativeTime_s`.
  std::int32_t NextRecordTime(std::int32_t relativeTime_s) const;

  // The next intact line after the header lines, as it stands, without its line break, of
  // any length; for copying a recording. kOk or kEndOfFile. Not to be mixed with the record
  // calls on one open file.
  int ReadDataLine(std::string& text);

  // Lines skipped by the record calls since opening, and the reason of the last one
  // (a track_record code; kOk when none was skipped).
  std::int64_t SkippedLineCount() const { return skippedLines_; }
  int LastSkipReason() const { return lastSkipReason_; }

 private:
  int ReadHeaderLine(std::string& text);
  int ReadHeaderLines();
  bool ReadLine(std::string& text);
  int ReadNextRecord(TrackRecord& record);
  void CountSkipped(int reason);

  platform::UserInterfaceWarnings warnings_;
  CDataFile file_;
  float version_ = -1;
  std::string columnLine_;
  std::string unitsLine_;
  std::string line_;
  // A data line read where the units line should stand (that one was lost), handed out first.
  std::optional<std::string> firstDataLine_;
  int damagedHeaderLines_ = 0;
  std::string headerDamageText_;
  std::optional<TrackRecord> pending_;
  std::int64_t skippedLines_ = 0;
  int lastSkipReason_ = track_record::kOk;
};
