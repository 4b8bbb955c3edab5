#include "ui/trend_graph/recorded_trend.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

// The header lines every recording opens with: the checksummed-file header, the column names
// and the units.
constexpr std::int64_t kHeaderLines = 3;

// The lines of the file as the line reader sees them: every line feed ends one, and bytes
// after the last line feed make one more.
std::int64_t CountFileLines(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  std::array<char, 1 << 16> buffer{};
  std::int64_t lines = 0;
  bool open = false;
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    const auto read = static_cast<std::size_t>(in.gcount());
    lines += std::count(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read), '\n');
    open = buffer[read - 1] != '\n';
  }
  return lines + (open ? 1 : 0);
}

}  // namespace

SampleRecord CRecordedTrend::SampleOf(const TrackRecord& record) {
  const SessionLineValues& v = record.values;
  SampleRecord sample;
  sample.time = record.time_s;
  sample[SampleRecord::kPlasma] = v.plasmaConcentration;
  sample[SampleRecord::kNibpMean] = v.nibpMean;
  sample[SampleRecord::kBis] = v.bis;
  sample[SampleRecord::kSef] = v.sef;
  sample[SampleRecord::kMef] = v.mef;
  sample[SampleRecord::kNibpDiastolic] = v.nibpDia;
  sample[SampleRecord::kNibpSystolic] = v.nibpSys;
  sample[SampleRecord::kEffectSite] = v.effectConcentration;
  sample[SampleRecord::kEmg] = v.emg;
  sample[SampleRecord::kAnalgesiaTrend] = v.anemonTrend;
  sample[SampleRecord::kAnalgesiaIndex] = v.anemonIndex;
  sample[SampleRecord::kTarget] = record.TargetConcentration();
  sample[SampleRecord::kBpTarget] = v.bpTarget;
  sample[SampleRecord::kBisTarget] = v.bisTarget;
  return sample;
}

std::string CRecordedTrend::UnitOfUnitsLine(std::string_view unitsLine) {
  // Column 2 holds the plasma concentration's unit, "ug/ml" in this system's recordings.
  std::size_t start = 0;
  for (int column = 0; column < 2; ++column) {
    start = unitsLine.find(',', start);
    if (start == std::string_view::npos) {
      return {};
    }
    ++start;
  }
  const std::string_view field = unitsLine.substr(start, unitsLine.find(',', start) - start);
  const std::size_t perMl = field.find("/ml");
  return perMl == std::string_view::npos ? std::string() : std::string(field.substr(0, perMl));
}

int CRecordedTrend::Load(std::string_view path, std::optional<std::int32_t> until_s) {
  samples_.clear();
  damagedLines_ = 0;
  unusableLines_ = 0;
  unit_ = kDefaultUnit;
  TrackFileReader reader;
  if (const int opened = reader.Open(path); opened != TrackFileReader::kOk) {
    return opened;
  }
  if (const std::string unit = UnitOfUnitsLine(reader.UnitsLine()); !unit.empty()) {
    unit_ = unit;
  }
  std::int64_t records = 0;
  TrackRecord record;
  while (reader.ReadRecord(record) == TrackFileReader::kOk) {
    ++records;
    if (record.IsData() && (!until_s || record.time_s <= *until_s)) {
      samples_.push_back(SampleOf(record));
    }
  }
  unusableLines_ = reader.SkippedLineCount();
  damagedLines_ =
      std::max<std::int64_t>(CountFileLines(path) - kHeaderLines - records - unusableLines_, 0);
  return TrackFileReader::kOk;
}

std::optional<std::int32_t> CRecordedTrend::NewestSampleTime() const {
  if (samples_.empty()) {
    return std::nullopt;
  }
  return samples_.back().time;
}

void CRecordedTrend::CopySamplesFrom(std::int64_t start_s,
                                     std::vector<SampleRecord>& samples) const {
  auto first = samples_.end();
  while (first != samples_.begin()) {
    --first;
    if (first->time < start_s) {
      break;
    }
  }
  samples.assign(first, samples_.end());
}
