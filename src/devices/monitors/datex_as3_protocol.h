// The wire protocol of the Datex AS/3 anaesthesia monitor's computer interface: framing, the
// record layout, the request the computer sends and the physiological values it reads back.
// Pure functions over bytes: no I/O, no clock.
//
// Implementor's notes
//
// Line: 19200 baud, even parity, 8 data bits, 1 stop bit (11 bit times a byte, about 1745
// bytes/s). The computer sends a request about once a second; the monitor answers with records
// of about 320 bytes on the wire, so a record takes some 180 ms to arrive and often comes in
// several reads.
//
// Frame: flag 0x7E, the record bytes and one checksum byte, both escaped, flag 0x7E. Inside the
// frame 0x7E and 0x7D travel as 0x7D followed by the byte with bit 5 cleared (0x7E -> 7D 5E,
// 0x7D -> 7D 5D); the receiver sets bit 5 of the byte after a 0x7D. The checksum is the 8-bit
// sum of the unescaped record bytes (the checksum byte itself not included). The closing flag of
// one frame may open the next one, and runs of flags stand for one.
//
// Record (little-endian): a 40-byte header
//   0  2  record length, header included      3  1  interface level ("DriLevel"; 2 or 3 read)
//   6  4  record time, seconds                 16 24 eight subrecord descriptors of 3 bytes:
//   2-byte offset of the subrecord counted from the end of the header, 1-byte type (1 =
//   physiological; 0xFF ends the list); the other header bytes are 0 in requests and not read.
// Requests are 49 bytes: the header (length 49, level 0, descriptors (0, 0) and (0, 0xFF)),
// then request type 1, the 2-byte value -1, and 6 bytes 0.
//
// The request time counts local seconds from 1 January 1970 01:01:00 on the local calendar:
// the local date and time as seconds since 1970-01-01 00:00:00 read as if it were UTC, less
// 3660 s. That is the value the installed set-ups put into this field (the epoch is one that a
// date class that cannot hold local midnight of 1 January 1970 east of Greenwich can still
// represent), so the bytes on the wire stay what the monitor has always been sent. It is taken
// from the broken-down local time rather than from a time-zone conversion, so it never depends
// on the machine's time-zone tables; a date before that epoch (a clock set wrong) gives 0.
//
// Example, a request made at 12:00:00 local time on 19 October 2001 (time 1003489140 =
// 0x3BD00774), 52 bytes on the wire:
//   7E 31 00 00 00 00 00 74 07 D0 3B 00 00 00 00 00 00 00 00 00 00 00 FF 00 00 00 00 00 00
//   00 00 00 00 00 00 00 00 00 00 00 00 01 FF FF 00 00 00 00 00 00 B5 7E
//
// Physiological subrecord (type 1, 278 bytes): 4 bytes, the basic record (270 bytes), marker
// (1 byte), 1 byte, level subtype (2 bytes). The basic record is a row of groups; a group starts
// with a 6-byte header, a 4-byte status (bits 0 and 1 both set: the values exist and are valid)
// and a 2-byte label info, followed by 16-bit signed values. -32000 and below mark a value that
// is not valid. Values travel in hundredths unless a column says otherwise.
//
// Threads: every function is pure and safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/monitors/monitor_driver.h"
#include "platform/clock.h"

namespace datex_as3 {

// --- Framing.
inline constexpr std::uint8_t kFlag = 0x7E;
inline constexpr std::uint8_t kEscape = 0x7D;
inline constexpr std::uint8_t kEscapeBit = 0x20;

// --- Record header.
inline constexpr std::size_t kHeaderSize = 40;
inline constexpr std::size_t kLengthOffset = 0;
inline constexpr std::size_t kLevelOffset = 3;
inline constexpr std::size_t kTimeOffset = 6;
inline constexpr std::size_t kDescriptorsOffset = 16;
inline constexpr std::size_t kDescriptorSize = 3;
inline constexpr std::size_t kDescriptorCount = 8;
inline constexpr std::uint8_t kEndOfDescriptors = 0xFF;
inline constexpr std::uint8_t kPhysiologicalType = 1;
// Interface levels this driver reads.
inline constexpr int kFirstSupportedLevel = 2;
inline constexpr int kLastSupportedLevel = 3;
// The driver's record area: no longer record is accepted.
inline constexpr std::size_t kRecordAreaSize = 1491;

// --- Request.
inline constexpr std::size_t kRequestSize = 49;
inline constexpr std::uint8_t kDisplayedValuesRequest = 1;
// Seconds from 1970-01-01 00:00:00 to the request-time epoch, 1970-01-01 01:01:00.
inline constexpr std::int64_t kRequestEpochShift_s = 3660;

// --- Physiological subrecord.
inline constexpr std::size_t kPhysiologicalSize = 278;
inline constexpr std::size_t kBasicRecordOffset = 4;
inline constexpr std::size_t kMarkerOffset = 274;
inline constexpr std::size_t kSublevelOffset = 276;
inline constexpr std::size_t kGroupHeaderSize = 6;
// Offsets of the groups within the basic record.
inline constexpr std::size_t kEcgGroup = 0;
inline constexpr std::size_t kNibpGroup = 72;
inline constexpr std::size_t kSpO2Group = 118;
inline constexpr std::size_t kCo2Group = 132;
// Both status bits set: the group's values exist and are valid.
inline constexpr std::uint32_t kGroupValidBits = 0x3;
// A value at or below this is not valid.
inline constexpr std::int16_t kInvalidValueLimit = -32000;
// NIBP label info: bit 5 is set by the monitor while a measurement runs; bit 15 is set by this
// program in the recorded subrecord when the measurement has ended (new NIBP values).
inline constexpr std::uint16_t kNibpMeasuringBit = 1u << 5;
inline constexpr std::uint16_t kNibpNewDataBit = 1u << 15;

using RecordArea = std::array<std::uint8_t, kRecordAreaSize>;
using PhysiologicalSubrecord = std::array<std::uint8_t, kPhysiologicalSize>;

// The 8-bit sum of `bytes`.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes);

// Flag, the escaped record and its escaped checksum, flag.
std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> record);

// Where the frame search starts in received bytes: at the last flag of the first run of flags.
// Everything before it can be thrown away; bytes.size() when no flag was received.
std::size_t FrameStart(std::span<const std::uint8_t> bytes);

// The framer, for bytes that start with a flag. Frame(n): the first n bytes are the opening
// flag and a well-formed record with its checksum; byte n is the closing flag, which may open
// the next frame. Invalid: no record starts at the first byte — not a flag, a checksum that does
// not add up, an escape cut off by the flag, fewer bytes than a record header, or more than the
// record area holds. NeedMore: the closing flag has not arrived yet.
FrameScan ScanFrame(std::span<const std::uint8_t> bytes);

// The record of a frame that ScanFrame accepted, unescaped into `record`, checksum dropped;
// its length.
std::size_t UnescapeFrame(std::span<const std::uint8_t> frame, RecordArea& record);

// The request time of local date and time `local` (see the notes), 0 before the epoch and at
// most 2^32 - 1.
std::uint32_t RequestTime(const platform::LocalDateTime& local);
// The 49-byte request record and its frame.
std::array<std::uint8_t, kRequestSize> BuildRequestRecord(std::uint32_t requestTime);
std::vector<std::uint8_t> BuildRequestFrame(std::uint32_t requestTime);

// The interface level of a record (at least kHeaderSize bytes).
int InterfaceLevel(std::span<const std::uint8_t> record);
constexpr bool IsSupportedLevel(int level) {
  return level >= kFirstSupportedLevel && level <= kLastSupportedLevel;
}

enum class SubrecordSearch {
  kNone,          // the record carries no physiological subrecord
  kFound,         // copied; the last one listed when there are several
  kBeyondRecord,  // a physiological descriptor points past the end of the record: refused
};
// Walks the descriptors of `record` (at least kHeaderSize bytes) until the end mark or the
// eighth, and copies each physiological subrecord into `found`. Nothing is copied when any
// physiological descriptor points past the record.
SubrecordSearch FindPhysiological(std::span<const std::uint8_t> record,
                                  PhysiologicalSubrecord& found);

// Group fields of a subrecord; `group` is a group offset within the basic record, `index`
// counts the 16-bit values after the group header.
std::uint32_t GroupStatus(const PhysiologicalSubrecord& subrecord, std::size_t group);
std::uint16_t GroupLabel(const PhysiologicalSubrecord& subrecord, std::size_t group);
std::int16_t GroupValue(const PhysiologicalSubrecord& subrecord, std::size_t group,
                        std::size_t index);
void SetGroupLabel(PhysiologicalSubrecord& subrecord, std::size_t group, std::uint16_t label);

// The values the session takes from a physiological subrecord, each group with its validity.
// A group is valid when both status bits are set and each value read is above -32000 and within
// the range the monitor measures (heart rate 0..300 1/min, pressures 0..300 mmHg, SpO2 and CO2
// 0..100 %): a value outside it cannot be a measurement, and it never reaches a sample.
struct VitalSigns {
  bool ecgValid = false;
  float heartRate_per_min = 0.0f;
  bool nibpValid = false;
  float nibpSystolic_mmHg = 0.0f;
  float nibpDiastolic_mmHg = 0.0f;
  float nibpMean_mmHg = 0.0f;
  bool nibpMeasuring = false;  // label bit 5
  bool spo2Valid = false;
  float spo2_percent = 0.0f;
  bool co2Valid = false;
  float endTidalCo2_percent = 0.0f;
};
VitalSigns ReadVitalSigns(const PhysiologicalSubrecord& subrecord);

// --- The data file.
inline constexpr std::string_view kDataExtension = ".dtx";
inline constexpr std::string_view kDumpExtension = ".ddd";
inline constexpr std::string_view kDataTitleFormat = "PELORAN application Datex data file. %s \n";
inline constexpr std::string_view kDumpTitleFormat =
    "PELORAN application Datex dump data file. %s \n";
inline constexpr std::string_view kRemarkLine =
    "REMARK: bit 15 of NIBP.Header.Labelinfo is set by PELORAN when new data is assumed!\n";
extern const std::string_view kColumnLine;
extern const std::string_view kUnitLine;
inline constexpr std::size_t kDataColumnCount = 108;

// The 108 columns of a data line (each with its leading comma, no line end) from the subrecord
// and the interface level of the last record.
std::string FormatDataColumns(const PhysiologicalSubrecord& subrecord, int interfaceLevel);

}  // namespace datex_as3
