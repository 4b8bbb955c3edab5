// The A-2000 data file (".asp"): the record of one processed-variables message, its data line
// and the lines around it (title, revision line, the three column lines), and the reading the
// EEG monitor takes from a record. The monitor driver writes these files and the recorded-file
// replay reads them back, so both go through the formats here.
//
// A data line, after "," and the session second, holds 48 columns: the 18 header fields of the
// message (decimal or hexadecimal as the column line names them), then three channel blocks of
// ten columns (channel 1, channel 2, channel 1-2) with the scaled values to three decimals and
// their bit fields in hexadecimal, and ends with ",\n". Hexadecimal fields are padded with
// blanks to their width; readers drop every blank.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/monitors/aspect_a2000_protocol.h"
#include "devices/monitors/eeg_monitor.h"

namespace a2000 {

inline constexpr std::string_view kDataTitleFormat = "PELORAN application A2000 data file. %s .\n";
inline constexpr std::string_view kDumpTitleFormat =
    "PELORAN application A2000 dump data file. %s .\n";
// What the first line of a recorded data file must hold.
inline constexpr std::string_view kDataTitleMark = "PELORAN application A2000 data file.";
// How a revision line begins, and where its serial-port revision stands.
inline constexpr std::string_view kRevisionLineMark = "A2000 revision numbers:";
inline constexpr std::string_view kFpgaRevisionMark = "FPGA rev.";

inline constexpr std::size_t kDataColumns = 48;

// The values of one data line: the message's header fields as sent, its channel blocks scaled.
struct Record {
  PayloadHeader header;
  std::array<ScaledChannel, kChannelCount> channels{};

  bool operator==(const Record&) const = default;
};

Record RecordOf(const ProcessedVariables& variables);

// The data line's columns after the session second: ",%d,%2X,..." through the closing ",\n".
std::string FormatDataColumns(const Record& record);

// The session second of a data line whose first character is its separator: the decimal number
// right after it. None when no digit follows or the number is too large.
std::optional<std::int32_t> DataLineTime(std::string_view line);

// Reads a whole data line (separator, time, 48 columns; any further columns are ignored): blanks
// are dropped and `separator` counts as a comma. None when a column is missing or does not hold
// a number of its kind and size.
std::optional<Record> ParseDataLine(std::string_view line, char separator);

// The three column lines that follow the title (and revision line) of a data file.
std::string GroupLabelLine();
std::string ColumnNameLine();
std::string ColumnUnitLine();

// "A2000 revision numbers: System rev. ..., Serial ID %C%d\r\n". A serial letter that is no
// printable character is written as '?', so that the line stays one line of text.
std::string FormatRevisionLine(const RevisionNumbers& revision);
// The serial-port revision of a revision line: the "%d.%02d" one character after "FPGA rev.".
struct RevisionPair {
  int major = 0;
  int minor = 0;
};
std::optional<RevisionPair> ParseFpgaRevision(std::string_view line);

// Processed values leave the monitor only within these ranges; anything else is no value.
inline constexpr float kHighestBis = 100.0f;
inline constexpr float kHighestSef_Hz = 30.0f;
inline constexpr float kHighestEmg_dB = 100.0f;
inline constexpr float kHighestPercent = 100.0f;

// What the EEG monitor keeps of a record: BIS (from "BIS Alt2" at revision index 0, else from
// "BIS"), SEF, suppression ratio, SQI and EMG of channel 1. A value outside its range is
// CEegMonitor::kNoValue.
struct Reading {
  EegValues values;
  float emg_dB = 0.0f;
};
Reading ReadingOf(const Record& record, std::int16_t revisionIndex);

}  // namespace a2000
