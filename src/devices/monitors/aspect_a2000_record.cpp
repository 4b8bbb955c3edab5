#include "devices/monitors/aspect_a2000_record.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace a2000 {

namespace {

constexpr std::array<std::string_view, 18> kHeaderColumnNames = {
    "DSC id",          "DSC legal flag",   "PIC id",       "PIC legal flag", "DSC NumOfChan",
    "TestRes",         "DSC Gain Num",     "DSC Gain Div", "DSC Offset Num", "DSC Offset Div",
    "Imped val",       "Imped test",       "Imped val",    "Imped Test",     "Host Filt Set",
    "Host smooth Set", "Host Spectr mask", "Host Bis Mask"};
constexpr std::array<std::string_view, 18> kHeaderColumnUnits = {
    "Number", "FLAG",     "Number",    "FLAG",      "Number",   "BITFIELD",
    "uV",     "ADC",      "uV",        "ADC",       "Number",   "BITFIELD",
    "Number", "BITFIELD", "BYTEFIELD", "BYTEFIELD", "BITFIELD", "BITFIELD"};
constexpr std::array<std::string_view, 10> kChannelColumnNames = {
    "Burst-sup ratio", "SEF 95",  "BIS-Bits", "BIS",         "BIS Alt",
    "BIS Alt2",        "Tot Pow", "EMG_Low",  "BIS Quality", "ARTIFACT"};
constexpr std::array<std::string_view, 10> kChannelColumnUnits = {
    "%", "Hz", "DEBUG", "", "", "", "dB vs. .01uV rms", "dB vs. .01uV rms", "%", "BITFIELD"};

// Group labels of the 48 columns, in runs: 10 without, Ch1 x2, Ch2 x2, 4 without, then ten
// columns each of Ch1, Ch2 and Ch12.
struct LabelRun {
  std::size_t columns;
  std::string_view label;
};
constexpr std::array<LabelRun, 7> kGroupLabels = {
    {{10, ""}, {2, "Ch1"}, {2, "Ch2"}, {4, ""}, {10, "Ch1"}, {10, "Ch2"}, {10, "Ch12"}}};

// The columns before the channel blocks in a split line: the empty one before the separator
// and the time.
constexpr std::size_t kLeadingFields = 2;

// The longest hexadecimal field written, and the widths of the narrower ones.
constexpr std::size_t kByteHexDigits = 2;
constexpr std::size_t kWordHexDigits = 4;
constexpr std::size_t kLongHexDigits = 8;
// BIS-Bits is a signed word; lines that carry it sign-extended to 32 bits read back as well.
constexpr std::uint32_t kSignExtendedWordLow = 0xFFFF8000u;

template <typename Columns>
std::string ColumnLine(std::string_view first, const std::array<std::string_view, 18>& header,
                       const Columns& channel) {
  std::string line(first);
  for (std::string_view text : header) {
    line.append(",").append(text);
  }
  for (std::size_t block = 0; block < kChannelCount; ++block) {
    for (std::string_view text : channel) {
      line.append(",").append(text);
    }
  }
  return line + "\n";
}

// The data line is written for every processed-variables message, so its columns are put
// together with to_chars rather than printf (which costs most of the driver's time per
// frame). The text is the one of the printf formats named beside each writer.

// `text` right-aligned in a field of `width` blanks, then the column's comma.
void AppendColumn(std::string& line, const char* first, const char* last, std::size_t width) {
  const auto length = static_cast<std::size_t>(last - first);
  if (length < width) {
    line.append(width - length, ' ');
  }
  line.append(first, length).push_back(',');
}

// "%d,"
void AppendDecimal(std::string& line, std::int64_t value) {
  char text[24];
  const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), value);
  AppendColumn(line, text, written.ptr, 0);
}

// "%<width>X,"
void AppendHex(std::string& line, std::uint32_t value, std::size_t width) {
  char text[16];
  const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), value, 16);
  for (char* c = text; c != written.ptr; ++c) {
    if (*c >= 'a' && *c <= 'f') {
      *c = static_cast<char>(*c - 'a' + 'A');
    }
  }
  AppendColumn(line, text, written.ptr, width);
}

// "%6.3f,"
constexpr std::size_t kScaledWidth = 6;
constexpr int kScaledDecimals = 3;
void AppendScaled(std::string& line, float value) {
  char text[64];
  const std::to_chars_result written =
      std::to_chars(std::begin(text), std::end(text), static_cast<double>(value),
                    std::chars_format::fixed, kScaledDecimals);
  AppendColumn(line, text, written.ptr, kScaledWidth);
}

// ",%d,%2X,%d,%2X,%d,%4X,%d,%d,%d,%d,%d,%4X,%d,%4X,%8X,%8X,%8X,%8X,"
void AppendHeaderColumns(std::string& line, const PayloadHeader& h) {
  line.push_back(',');
  AppendDecimal(line, h.dscId);
  AppendHex(line, h.dscLegal, kByteHexDigits);
  AppendDecimal(line, h.picId);
  AppendHex(line, h.picLegal, kByteHexDigits);
  AppendDecimal(line, h.dscChannels);
  AppendHex(line, h.testResult, kWordHexDigits);
  AppendDecimal(line, h.gainNumerator_uV);
  AppendDecimal(line, h.gainDivisor_adc);
  AppendDecimal(line, h.offsetNumerator_uV);
  AppendDecimal(line, h.offsetDivisor_adc);
  AppendDecimal(line, h.impedance1);
  AppendHex(line, h.impedanceTest1, kWordHexDigits);
  AppendDecimal(line, h.impedance2);
  AppendHex(line, h.impedanceTest2, kWordHexDigits);
  AppendHex(line, h.hostFilter, kLongHexDigits);
  AppendHex(line, h.hostSmoothing, kLongHexDigits);
  AppendHex(line, h.hostSpectrumMask, kLongHexDigits);
  AppendHex(line, h.hostBisMask, kLongHexDigits);
}

// "%6.3f,%6.3f,%4X,%6.3f,%6.3f,%6.3f,%6.3f,%6.3f,%6.3f,%8X,"
void AppendChannelColumns(std::string& line, const ScaledChannel& c) {
  AppendScaled(line, c.burstSuppression_percent);
  AppendScaled(line, c.sef95_Hz);
  // BIS-Bits goes out as its 16 bits, so that the four hexadecimal digits read back.
  AppendHex(line, static_cast<std::uint16_t>(c.bisBits), kWordHexDigits);
  AppendScaled(line, c.bis);
  AppendScaled(line, c.bisAlt);
  AppendScaled(line, c.bisAlt2);
  AppendScaled(line, c.totalPower_dB);
  AppendScaled(line, c.emgLow_dB);
  AppendScaled(line, c.bisQuality_percent);
  AppendHex(line, c.artifact, kLongHexDigits);
}

// The fields of a line without blanks, split at its separators.
std::vector<std::string_view> SplitFields(std::string_view line, char separator,
                                          std::string& storage) {
  storage.clear();
  for (char c : line) {
    if (c == ' ' || c == '\r' || c == '\n') {
      continue;
    }
    storage.push_back(c == separator ? ',' : c);
  }
  std::vector<std::string_view> fields;
  std::string_view rest(storage);
  for (;;) {
    const std::size_t comma = rest.find(',');
    fields.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  return fields;
}

// Whole-field number readers: the field must be the number and nothing else.
template <typename Integer>
std::optional<Integer> Decimal(std::string_view field) {
  Integer value{};
  const char* end = field.data() + field.size();
  const std::from_chars_result read = std::from_chars(field.data(), end, value);
  if (field.empty() || read.ec != std::errc() || read.ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> Hex(std::string_view field, std::size_t mostDigits) {
  if (field.size() > mostDigits) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const char* end = field.data() + field.size();
  const std::from_chars_result read = std::from_chars(field.data(), end, value, 16);
  if (field.empty() || read.ec != std::errc() || read.ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<float> Float(std::string_view field) {
  float value = 0.0f;
  const char* end = field.data() + field.size();
  const std::from_chars_result read = std::from_chars(field.data(), end, value);
  if (field.empty() || read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int16_t> SignedWordHex(std::string_view field) {
  const std::optional<std::uint32_t> value = Hex(field, kLongHexDigits);
  if (!value || (*value > 0xFFFFu && *value < kSignExtendedWordLow)) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(*value & 0xFFFFu));
}

// Reads the columns of a split line in order; the first failure sticks.
class ColumnReader {
 public:
  ColumnReader(const std::vector<std::string_view>& fields, std::size_t first)
      : fields_(fields), next_(first) {}

  bool Ok() const { return ok_; }

  template <typename Integer>
  void Decimal(Integer& out) {
    if (std::optional<Integer> value = Take(a2000::Decimal<Integer>)) {
      out = *value;
    }
  }
  template <typename Unsigned>
  void Hex(Unsigned& out, std::size_t digits) {
    const std::optional<std::uint32_t> value =
        Take([digits](std::string_view field) { return a2000::Hex(field, digits); });
    if (value && *value <= std::numeric_limits<Unsigned>::max()) {
      out = static_cast<Unsigned>(*value);
    } else {
      ok_ = false;
    }
  }
  void Float(float& out) {
    if (std::optional<float> value = Take(a2000::Float)) {
      out = *value;
    }
  }
  void SignedWordHex(std::int16_t& out) {
    if (std::optional<std::int16_t> value = Take(a2000::SignedWordHex)) {
      out = *value;
    }
  }

 private:
  template <typename Read>
  auto Take(Read&& read) -> decltype(read(std::string_view())) {
    if (!ok_ || next_ >= fields_.size()) {
      ok_ = false;
      return std::nullopt;
    }
    auto value = read(fields_[next_++]);
    ok_ = ok_ && value.has_value();
    return value;
  }

  const std::vector<std::string_view>& fields_;
  std::size_t next_;
  bool ok_ = true;
};

void ReadHeaderColumns(ColumnReader& in, PayloadHeader& h) {
  in.Decimal(h.dscId);
  in.Hex(h.dscLegal, kByteHexDigits);
  in.Decimal(h.picId);
  in.Hex(h.picLegal, kByteHexDigits);
  in.Decimal(h.dscChannels);
  in.Hex(h.testResult, kWordHexDigits);
  in.Decimal(h.gainNumerator_uV);
  in.Decimal(h.gainDivisor_adc);
  in.Decimal(h.offsetNumerator_uV);
  in.Decimal(h.offsetDivisor_adc);
  in.Decimal(h.impedance1);
  in.Hex(h.impedanceTest1, kWordHexDigits);
  in.Decimal(h.impedance2);
  in.Hex(h.impedanceTest2, kWordHexDigits);
  in.Hex(h.hostFilter, kLongHexDigits);
  in.Hex(h.hostSmoothing, kLongHexDigits);
  in.Hex(h.hostSpectrumMask, kLongHexDigits);
  in.Hex(h.hostBisMask, kLongHexDigits);
}

void ReadChannelColumns(ColumnReader& in, ScaledChannel& c) {
  in.Float(c.burstSuppression_percent);
  in.Float(c.sef95_Hz);
  in.SignedWordHex(c.bisBits);
  in.Float(c.bis);
  in.Float(c.bisAlt);
  in.Float(c.bisAlt2);
  in.Float(c.totalPower_dB);
  in.Float(c.emgLow_dB);
  in.Float(c.bisQuality_percent);
  in.Hex(c.artifact, kLongHexDigits);
}

float WithinRange(float value, float highest) {
  return std::isfinite(value) && value >= 0.0f && value <= highest ? value : CEegMonitor::kNoValue;
}

char PrintableLetter(std::uint8_t letter) {
  return letter >= 0x20 && letter < 0x7F ? static_cast<char>(letter) : '?';
}

}  // namespace

Record RecordOf(const ProcessedVariables& variables) {
  Record record;
  record.header = variables.header;
  for (std::size_t k = 0; k < kChannelCount; ++k) {
    record.channels[k] = ScaleChannel(variables.channels[k]);
  }
  return record;
}

std::string FormatDataColumns(const Record& record) {
  constexpr std::size_t kLongestLine = 512;
  std::string line;
  line.reserve(kLongestLine);
  AppendHeaderColumns(line, record.header);
  for (const ScaledChannel& channel : record.channels) {
    AppendChannelColumns(line, channel);
  }
  line.push_back('\n');
  return line;
}

std::optional<std::int32_t> DataLineTime(std::string_view line) {
  if (line.size() < 2 || line[1] < '0' || line[1] > '9') {
    return std::nullopt;
  }
  std::int32_t time = 0;
  const std::from_chars_result read =
      std::from_chars(line.data() + 1, line.data() + line.size(), time);
  if (read.ec != std::errc()) {
    return std::nullopt;
  }
  return time;
}

std::optional<Record> ParseDataLine(std::string_view line, char separator) {
  std::string storage;
  const std::vector<std::string_view> fields = SplitFields(line, separator, storage);
  ColumnReader in(fields, kLeadingFields);
  Record record;
  ReadHeaderColumns(in, record.header);
  for (ScaledChannel& channel : record.channels) {
    ReadChannelColumns(in, channel);
  }
  if (!in.Ok()) {
    return std::nullopt;
  }
  return record;
}

std::string GroupLabelLine() {
  std::string line = ",";
  for (const LabelRun& run : kGroupLabels) {
    for (std::size_t i = 0; i < run.columns; ++i) {
      line.append(",").append(run.label);
    }
  }
  return line + "\n";
}

std::string ColumnNameLine() {
  return ColumnLine(",Time", kHeaderColumnNames, kChannelColumnNames);
}

std::string ColumnUnitLine() {
  return ColumnLine(",Seconds", kHeaderColumnUnits, kChannelColumnUnits);
}

std::string FormatRevisionLine(const RevisionNumbers& r) {
  char text[400];
  std::snprintf(text, sizeof text,
                "A2000 revision numbers: System rev. %d.%02d, Host rev. %d.%02d, Bis eng. rev. "
                "\t\t\t\t%d.%02d, FPGA rev. %d.%02d, Boot rev. %d.%02d, Hardware rev. %d.%02d, "
                "Serial ID %c%u\r\n",
                r.system[0], r.system[1], r.host[0], r.host[1], r.bisEngine[0], r.bisEngine[1],
                r.fpga[0], r.fpga[1], r.boot[0], r.boot[1], r.hardware[0], r.hardware[1],
                PrintableLetter(r.serialLetter), r.serialNumber);
  return text;
}

std::optional<RevisionPair> ParseFpgaRevision(std::string_view line) {
  const std::size_t mark = line.find(kFpgaRevisionMark);
  if (mark == std::string_view::npos) {
    return std::nullopt;
  }
  // One character (the blank) after the mark, then major "." and at most two minor digits.
  const std::size_t start = mark + kFpgaRevisionMark.size() + 1;
  if (start >= line.size()) {
    return std::nullopt;
  }
  const char* end = line.data() + line.size();
  RevisionPair pair;
  std::from_chars_result read = std::from_chars(line.data() + start, end, pair.major);
  if (read.ec != std::errc() || read.ptr == end || *read.ptr != '.') {
    return std::nullopt;
  }
  const char* minorStart = read.ptr + 1;
  const char* minorEnd = minorStart + std::min<std::ptrdiff_t>(2, end - minorStart);
  read = std::from_chars(minorStart, minorEnd, pair.minor);
  if (read.ec != std::errc() || pair.minor < 0) {
    return std::nullopt;
  }
  return pair;
}

Reading ReadingOf(const Record& record, std::int16_t revisionIndex) {
  const ScaledChannel& channel1 = record.channels[0];
  Reading reading;
  reading.values.bis =
      WithinRange(revisionIndex == 0 ? channel1.bisAlt2 : channel1.bis, kHighestBis);
  reading.values.sef_Hz = WithinRange(channel1.sef95_Hz, kHighestSef_Hz);
  reading.values.suppressionRatio_percent =
      WithinRange(channel1.burstSuppression_percent, kHighestPercent);
  reading.values.sqi_percent = WithinRange(channel1.bisQuality_percent, kHighestPercent);
  reading.emg_dB = WithinRange(channel1.emgLow_dB, kHighestEmg_dB);
  return reading;
}

}  // namespace a2000
