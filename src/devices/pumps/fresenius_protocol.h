// The wire protocol of a Fresenius base station and the pumps seated on it: link frames, the
// byte-by-byte decoder of what the base sends, the pump commands and the fields of their
// replies. Pure functions and one small state machine; no I/O, no clock.
//
// Implementor's notes
//
// Line: 19200 baud, 7 data bits, one stop bit, parity as configured. Control characters:
// STX 02, ETX 03, ENQ 05, ACK 06, DC4 14, NAK 15.
//
// Frame: STX, the address character ("0" + slot; slot 0 is the base itself, 1..7 the pumps),
// the text, the checksum as two upper-case hexadecimal digits, ETX. The checksum is the sum of
// the address character and the text bytes modulo 256, XOR FF; so a receiver accepts a frame
// when the sum of every character before the checksum plus the checksum's value is FF modulo
// 256. Frames of 40 bytes or more are never sent; a frame that has gathered 300 bytes without
// its ETX is dropped. Examples, byte for byte:
//   address 0, "DC;2"     02 30 44 43 3B 32 44 42 03            STX "0DC;2DB" ETX
//   address 1, "LE;ceab"  02 31 4C 45 3B 63 65 61 62 37 37 03   STX "1LE;ceab77" ETX
//   from pump 1, "C"      02 31 43 38 42 03                     STX "1C8B" ETX
//
// Link: the base polls with ENQ; a PC that is connected (or connecting) answers DC4. Every
// frame is answered with ACK when its checksum is right and with NAK and a space otherwise;
// a NAK is always followed by one character, its reason. A sender waits 1000 ms for the ACK
// and sends a frame at most three times. The PC connects with "DC;2" to address 0 (the base
// answers "C", in full "C" + one character + its 16-character identity + two characters) and
// disconnects with "FC".
//
// Pump commands (the text of a frame to the pump's address) and the keyword their reply holds:
//   "PR;hhhh" set rate, hhhh = tenths of ml/h    C     "PO" stop                   C
//   "LE;r" volume total                          r     "RV" reset the volume total  C
//   "LE;ceab" status, alarms, pre-alarms         c     "LE;dceab" rate and status   d
//   "MO;1" local mode, "MO;2" remote mode        C     "DC" / "FC" take / release   C
// Reply fields, upper-case hexadecimal digits after a lower-case tag:
//   "c" SS ";" CC   status byte SS and the control field CC (01: the pump wants its syringe
//                   acknowledged before the computer may control it)
//   "a" AAAA alarm word, "b" BB pre-alarm byte, "d" RRRR rate in 0.1 ml/h,
//   "r" VVVVVV volume total in microlitres.
//   Example: "LE;dceab" of a pump infusing 12.5 ml/h under remote control, no alarms:
//   "d007Dc50;00a0000b00".
// An information reply "I;hh" replaces the answer when the pump does not carry the command
// out: 02 the pump is not in remote mode, 08 the rate is refused (above the pump's highest),
// 1E the pump is not connected (after a restart of the pump).
//
// Two points the pumps' documentation leaves open, settled here:
// - The two fields after "c" are separated by one character, ";" as everywhere else in this
//   protocol. The parser takes any one character there that is not a hexadecimal digit.
// - The status byte's PC_CONTROL bit (40) is set while the pump is in remote mode and clear in
//   local mode (after "MO;1", in a pause). It is no alarm and no error: a reply with it maps
//   exactly as one without it, so 50 is plain "infusing". A pump that has dropped out of
//   remote mode answers the next rate command with information 02, and the driver takes it
//   back then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fresenius {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kEnq = 0x05;
inline constexpr char kAck = 0x06;
inline constexpr char kDc4 = 0x14;
inline constexpr char kNak = 0x15;

// Addresses on a base: 0 is the base itself; pumps sit at 1..7 (address 0 may hold a pump too).
inline constexpr int kBaseAddress = 0;
inline constexpr int kHighestAddress = 7;
inline constexpr int kSlotCount = 8;

// A frame of this many bytes or more is never sent.
inline constexpr std::size_t kUnsendableFrameSize = 40;
// A received frame is dropped when its buffer reaches this many bytes.
inline constexpr std::size_t kReceiveBufferSize = 300;
// A pump command text longer than this is never sent.
inline constexpr std::size_t kLongestCommandText = 199;

// NAK and the space that stands for "checksum wrong".
inline constexpr std::string_view kNakAnswer = "\x15 ";

// The checksum byte of a frame over `addressAndText` (the address character and the text).
std::uint8_t FrameChecksum(std::string_view addressAndText);

// STX, address character, text, checksum digits, ETX; empty when the address is outside 0..7
// or the frame would be 40 bytes or longer.
std::string BuildLinkFrame(int address, std::string_view text);

// A frame from the base, without its checksum.
struct LinkFrame {
  int address = 0;  // the address character minus "0"; may lie outside 0..7
  std::string text;
};

// What lies between STX and ETX: the frame when it holds at least four characters and its
// checksum (two hexadecimal digits, either case) is right; nothing otherwise.
std::optional<LinkFrame> CheckFrame(std::string_view body);

// The receiving side of the link, fed one byte at a time. Control characters act wherever they
// come: STX starts a frame (dropping one begun before), ETX ends it, ACK and NAK end it too,
// ENQ is a poll even inside a frame. After NAK the next byte is its reason.
class LinkDecoder {
 public:
  // Receive states.
  static constexpr int kIdle = 0;
  static constexpr int kAfterNak = 3;
  static constexpr int kInFrame = 4;

  enum class Kind { kNothing, kFrame, kBadFrame, kPoll, kAck, kNak };
  struct Event {
    Kind kind = Kind::kNothing;
    LinkFrame frame;          // kFrame
    std::uint8_t reason = 0;  // kNak: the character after the NAK
  };

  Event Feed(std::uint8_t byte);
  int State() const { return state_; }
  std::size_t Buffered() const { return buffer_.size(); }

 private:
  Event EndFrame();

  int state_ = kIdle;
  std::string buffer_;
};

// --- Pump commands ---

enum PumpCommandIndex : int {
  kSetRate = 0,         // "PR;" + rate
  kStop = 1,            // "PO"
  kStopAtRate = 2,      // "PO;" + rate
  kReadRate = 3,        // "LE;d"
  kReadVolume = 4,      // "LE;r"
  kResetVolume = 5,     // "RV"
  kReadStatusByte = 6,  // "LE;c"
  kReadStatus = 7,      // "LE;ceab"
  kReadRateAndStatus = 8,
  kReadE = 9,
  kReadAlarms = 10,
  kReadPreAlarms = 11,
  kLocalMode = 12,   // "MO;1"
  kRemoteMode = 13,  // "MO;2"
  kConnect = 14,     // "DC"
  kDisconnect = 15,  // "FC"
  kEnterText = 16,   // "EP;" + text
  kAp = 17,          // "AP"
  kPumpCommandCount = 18
};

// Status byte bits.
inline constexpr int kStatusPreAlarm = 0x01;
inline constexpr int kStatusAlarm = 0x06;
inline constexpr int kStatusError = 0x08;
inline constexpr int kStatusInfusing = 0x10;
inline constexpr int kStatusBatteryOperation = 0x20;
inline constexpr int kStatusPcControl = 0x40;

// Information codes.
inline constexpr int kInfoNotRemote = 0x02;
inline constexpr int kInfoRateRefused = 0x08;
inline constexpr int kInfoNotConnected = 0x1E;

// The rate parameter: (rate * 10) truncated, as four upper-case hexadecimal digits. A rate that
// is not a number or below 0 counts as 0; nothing for a rate that four digits cannot hold.
std::optional<std::string> RateParameter(double rate_ml_h);

// The text of command `index` with its parameter (a rate for 0 and 2, `text` for 16); nothing
// for an unknown index, a rate that cannot be written or a text longer than 199 characters.
std::optional<std::string> BuildPumpCommand(int index, double rate_ml_h = 0.0,
                                            std::string_view text = {});

// The keyword a reply to command `index` must hold; 0 for an unknown index.
char ReplyKeyword(int index);
// Whether `reply` answers command `index`: it holds the keyword, or it is an information reply.
bool AnswersCommand(std::string_view reply, int index);

bool IsInformationReply(std::string_view reply);
// The two hexadecimal digits after "I;"; nothing when they are not there.
std::optional<int> InformationCode(std::string_view reply);

// The fields of a reply: the digits after the first occurrence of the tag; nothing when the tag
// is missing or not followed by enough upper-case hexadecimal digits.
std::optional<int> StatusByte(std::string_view reply);
std::optional<int> ControlField(std::string_view reply);
std::optional<int> AlarmWord(std::string_view reply);
std::optional<int> PreAlarmByte(std::string_view reply);
std::optional<int> RateTenths(std::string_view reply);
std::optional<long> VolumeMicrolitres(std::string_view reply);

// A status reply read into the driver's terms.
struct StatusReading {
  int statusByte = 0;
  std::int16_t pumpError = 0;
};

// The status byte and the pump error a status reply stands for; nothing for an empty reply,
// an information reply or a reply without a readable status byte.
std::optional<StatusReading> ParseStatus(std::string_view reply);

}  // namespace fresenius
