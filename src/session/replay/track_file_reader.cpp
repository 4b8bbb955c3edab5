#include "session/replay/track_file_reader.h"

#include <utility>

#include "session/replay/track_header.h"

namespace {

void RemoveLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
}

}  // namespace

TrackFileReader::TrackFileReader(platform::UserInterface* ui) : warnings_(ui), file_(&warnings_) {}

int TrackFileReader::Open(std::string_view path) {
  Close();
  if (path.empty()) {
    return kCannotOpen;
  }
  const int opened = file_.Open(path, true, files::OverwritePolicy::Overwrite(), false, true);
  if (opened != CDataFile::kOk) {
    return opened;
  }
  const int header = ReadHeaderLines();
  if (header != kOk) {
    Close();
  }
  return header;
}

// Every layout's column line names the time column; another checksummed file of the system
// (a PK report) has no such line and is no recording. A header line lost to its checksum
// leaves the next line in its place: the units line, or the first data line.
int TrackFileReader::ReadHeaderLines() {
  std::string first;
  if (ReadHeaderLine(first) != kOk) {
    return kNotPlrData;
  }
  std::optional<std::string> column;
  std::optional<std::string> units;
  switch (track_header::KindOfLine(first)) {
    case track_header::LineKind::kColumnLine: {
      column = std::move(first);
      std::string second;
      if (ReadHeaderLine(second) != kOk) {
        return kNotPlrData;
      }
      if (track_header::KindOfLine(second) == track_header::LineKind::kDataLine) {
        firstDataLine_ = second + "\n";
      } else {
        units = std::move(second);
      }
      break;
    }
    case track_header::LineKind::kUnitsLine:
      units = std::move(first);
      break;
    case track_header::LineKind::kDataLine:
      return kVersionUnreadable;
    case track_header::LineKind::kOther:
      return kNotPlrData;
  }
  track_header::HeaderReading header = track_header::ReadHeader(column, units);
  if (!header.readable) {
    return kVersionUnreadable;
  }
  version_ = header.version;
  columnLine_ = std::move(header.columnLine);
  unitsLine_ = std::move(header.unitsLine);
  damagedHeaderLines_ = (header.columnLineDamaged ? 1 : 0) + (header.unitsLineDamaged ? 1 : 0);
  headerDamageText_ = track_header::DamageText(header);
  return kOk;
}

void TrackFileReader::Close() {
  file_.Close();
  version_ = -1;
  columnLine_.clear();
  unitsLine_.clear();
  firstDataLine_.reset();
  damagedHeaderLines_ = 0;
  headerDamageText_.clear();
  pending_.reset();
  skippedLines_ = 0;
  lastSkipReason_ = track_record::kOk;
}

int TrackFileReader::ReadHeaderLine(std::string& text) {
  if (file_.ReadLine(text) != CDataFile::kOk) {
    return kEndOfFile;
  }
  RemoveLineEnd(text);
  return kOk;
}

void TrackFileReader::CountSkipped(int reason) {
  ++skippedLines_;
  lastSkipReason_ = reason;
}

bool TrackFileReader::ReadLine(std::string& text) {
  if (firstDataLine_) {
    text = std::move(*firstDataLine_);
    firstDataLine_.reset();
    return true;
  }
  return file_.ReadLine(text) == CDataFile::kOk;
}

int TrackFileReader::ReadNextRecord(TrackRecord& record) {
  while (ReadLine(line_)) {
    // The line break counts, as it did in the fixed line buffer of the recording's reader.
    if (line_.size() > kLineBufferSize - 1) {
      CountSkipped(track_record::kLineTooLong);
      continue;
    }
    const int parsed = track_record::ParseTrackRecord(line_, version_, record);
    if (parsed == track_record::kOk) {
      return kOk;
    }
    CountSkipped(parsed);
  }
  return kEndOfFile;
}

int TrackFileReader::ReadRecord(TrackRecord& record) {
  if (pending_) {
    record = std::move(*pending_);
    pending_.reset();
    return kOk;
  }
  return ReadNextRecord(record);
}

int TrackFileReader::TakeDueRecord(std::int32_t relativeTime_s, TrackRecord& record) {
  if (!pending_) {
    TrackRecord next;
    if (ReadNextRecord(next) != kOk) {
      return kEndOfFile;
    }
    pending_ = std::move(next);
  }
  if (relativeTime_s < pending_->time_s) {
    return kNotDue;
  }
  record = std::move(*pending_);
  pending_.reset();
  return kOk;
}

std::int32_t TrackFileReader::NextRecordTime(std::int32_t relativeTime_s) const {
  return track_record::NextRecordTime(pending_ ? &*pending_ : nullptr, relativeTime_s);
}

int TrackFileReader::ReadDataLine(std::string& text) {
  if (!ReadLine(text)) {
    text.clear();
    return kEndOfFile;
  }
  RemoveLineEnd(text);
  return kOk;
}
