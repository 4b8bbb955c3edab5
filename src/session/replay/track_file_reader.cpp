#include "session/replay/track_file_reader.h"

#include <utility>

namespace {

constexpr std::string_view kTimeColumnName = ",RelativeTime";

void RemoveLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
}

}  // namespace

TrackFileReader::TrackFileReader(platform::UserInterface* ui) : file_(ui) {}

int TrackFileReader::Open(std::string_view path) {
  Close();
  if (path.empty()) {
    return kCannotOpen;
  }
  const int opened = file_.Open(path, true, false, false, true);
  if (opened != CDataFile::kOk) {
    return opened;
  }
  // Every layout's column line names the time column; another checksummed file of the
  // system (a PK report) has no such line and is no recording.
  if (ReadHeaderLine(columnLine_) != kOk ||
      columnLine_.find(kTimeColumnName) == std::string::npos || ReadHeaderLine(unitsLine_) != kOk) {
    Close();
    return kNotPlrData;
  }
  version_ = track_record::TrackVersionOf(columnLine_);
  return kOk;
}

void TrackFileReader::Close() {
  file_.Close();
  version_ = -1;
  columnLine_.clear();
  unitsLine_.clear();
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

int TrackFileReader::ReadNextRecord(TrackRecord& record) {
  while (file_.ReadLine(line_) == CDataFile::kOk) {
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
  if (file_.ReadLine(text) != CDataFile::kOk) {
    text.clear();
    return kEndOfFile;
  }
  RemoveLineEnd(text);
  return kOk;
}
