// CRecordedTrend: the trend samples of a recorded session data file, for pictures of a
// recording. Every "Pump" and "CL" line becomes one sample, as a Track replay takes one for
// each record it applies: the recorded concentrations, monitor values and targets at the
// recorded second. Message lines carry no values of their own and add none.
//
// Lines that fail their checksum (damaged, or cut short when the recording stopped) and lines
// that hold no usable record are skipped and counted; everything intact is kept.
//
// Threads: no lock; one thread loads and then reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/replay/track_file_reader.h"
#include "ui/trend_graph/trend_session.h"

class CRecordedTrend : public CTrendSession {
 public:
  // The concentration unit when the units line names none.
  static constexpr std::string_view kDefaultUnit = "ug";

  // Reads the recording at `path`, keeping the samples up to second `until_s` when one is
  // given: TrackFileReader::kOk, or the reader's code why the file cannot be read
  // (kCannotOpen, kNotChecksummed, kNotPlrData). A second load replaces the first.
  int Load(std::string_view path, std::optional<std::int32_t> until_s = std::nullopt);

  const std::vector<SampleRecord>& Samples() const { return samples_; }
  // Lines that failed their checksum, and intact lines that held no usable record.
  std::int64_t DamagedLineCount() const { return damagedLines_; }
  std::int64_t UnusableLineCount() const { return unusableLines_; }
  std::int64_t SkippedLineCount() const { return damagedLines_ + unusableLines_; }

  std::optional<std::int32_t> NewestSampleTime() const override;
  void CopySamplesFrom(std::int64_t start_s, std::vector<SampleRecord>& samples) const override;
  std::string ConcentrationUnit() const override { return unit_; }

  // The sample a Track replay takes for `record`.
  static SampleRecord SampleOf(const TrackRecord& record);
  // The unit before "/ml" in the concentration column of a units line; empty without one.
  static std::string UnitOfUnitsLine(std::string_view unitsLine);

 private:
  std::vector<SampleRecord> samples_;
  std::int64_t damagedLines_ = 0;
  std::int64_t unusableLines_ = 0;
  std::string unit_{kDefaultUnit};
};
