#include "devices/serial_port.h"

#include <algorithm>
#include <climits>

namespace {

constexpr std::array<std::string_view, SerialError::kInvalidPort + 1> kErrorTexts = {
    "OK   \t",
    "not-assigned noncritical",
    "not-assigned noncritical",
    "not-assigned noncritical",
    "not-assigned noncritical",
    "No response: check power and cable",
    "Checksum error",
    "String protocol error",
    "Communications error",
    "No transmission. Check cable or turn off RtsCts",
    "Overrun error",
    "Parity Error",
    "Framing Error",
    "Invalid Port: check configuration",
};

// Every error code above any real one: ClearErrorBelow of it clears whatever is stored.
constexpr int kAboveEveryError = SerialError::kInvalidPort + 1;

int WriteTimeoutFor(std::size_t count) {
  constexpr std::size_t kLongestCount =
      (INT_MAX - CSerialPort::kWriteTimeoutBase_ms) / CSerialPort::kWriteTimeoutPerByte_ms;
  if (count > kLongestCount) {
    return INT_MAX;
  }
  return CSerialPort::kWriteTimeoutBase_ms +
         static_cast<int>(count) * CSerialPort::kWriteTimeoutPerByte_ms;
}

}  // namespace

CSerialPort::CSerialPort(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                         int portNumber, long baud, int parity, int dataBits, int stopBits,
                         int rtsCts)
    : lines_(lines), ui_(ui) {
  OpenPortByNumber(portNumber, baud, parity, dataBits, stopBits, rtsCts);
}

CSerialPort::~CSerialPort() {
  ClosePort();
}

std::string CSerialPort::StatusText(int code) {
  if (code < 0 || code > SerialError::kInvalidPort) {
    return {};
  }
  std::string text(kErrorTexts[static_cast<std::size_t>(code)]);
  text.resize(code == SerialError::kOk ? kOkTextWidth : kStatusTextWidth, ' ');
  return text;
}

bool CSerialPort::IsAcceptedBaudRate(long baud) {
  return std::find(kBaudRates.begin(), kBaudRates.end(), baud) != kBaudRates.end();
}

bool CSerialPort::AreAcceptedSettings(long baud, int parity, int dataBits, int stopBits) {
  return IsAcceptedBaudRate(baud) && parity >= platform::kParityNone &&
         parity <= platform::kParityMark && dataBits >= kLowestDataBits &&
         dataBits <= kHighestDataBits && stopBits >= platform::kStopBitsOne &&
         stopBits <= platform::kStopBitsTwo;
}

int CSerialPort::PortNumberOf(std::string_view name) {
  for (int number = 0; number < kPortCount; ++number) {
    if (kPortNames[static_cast<std::size_t>(number)] == name) {
      return number;
    }
  }
  return -1;
}

void CSerialPort::Show(std::string_view text) {
  if (ui_ != nullptr) {
    platform::ShowWarning(*ui_, text);
  }
}

std::int16_t CSerialPort::GetStatus(std::string& text) {
  std::int16_t code = errorCode_.load();
  if (code != SerialError::kInvalidPort) {
    const std::uint32_t flags = lineErrors_.load();
    if ((flags & platform::kLineErrorFraming) != 0) {
      code = SerialError::kFramingError;
    } else if ((flags & platform::kLineErrorParity) != 0) {
      code = SerialError::kParityError;
    } else if ((flags & platform::kLineErrorOverrun) != 0) {
      code = SerialError::kOverrunError;
    }
  }
  text = StatusText(code);
  return code;
}

int CSerialPort::OpenPortByNumber(int portNumber, long baud, int parity, int dataBits, int stopBits,
                                  int rtsCts) {
  // An unknown number gets a name no port has, so OpenPort reports it as invalid.
  const std::string_view name = portNumber >= 0 && portNumber < kPortCount
                                    ? kPortNames[static_cast<std::size_t>(portNumber)]
                                    : std::string_view();
  return OpenPort(name, baud, parity, dataBits, stopBits, rtsCts);
}

int CSerialPort::OpenPort(std::string_view name, long baud, int parity, int dataBits, int stopBits,
                          int rtsCts) {
  ClosePort();
  const int portNumber = PortNumberOf(name);
  if (portNumber < 0 || !AreAcceptedSettings(baud, parity, dataBits, stopBits)) {
    Show(kInvalidParametersMessage);
    RaiseError(SerialError::kInvalidPort);
    return kNotOpened;
  }
  if (portNumber == kPortOff) {
    RaiseError(SerialError::kInvalidPort);
    return kNotOpened;
  }
  const platform::LineSettings settings{baud, parity, dataBits, stopBits, rtsCts != 0};
  if (!OpenLine(portNumber, settings)) {
    RaiseError(SerialError::kInvalidPort);
    Show(kOpenFailedMessage);
    return kNotOpened;
  }
  line_->PurgeOutput();
  line_->PurgeInput();
  ClearLineErrors();
  ClearErrorBelow(kAboveEveryError);
  return kOpened;
}

bool CSerialPort::OpenLine(int portNumber, const platform::LineSettings& settings) {
  std::unique_ptr<platform::SerialLine> line =
      lines_ != nullptr ? lines_->CreateLine(portNumber) : nullptr;
  if (line == nullptr || line->Open(settings) != platform::SerialLine::kOk) {
    return false;
  }
  line_ = std::move(line);
  portNumber_.store(portNumber);
  return true;
}

int CSerialPort::ClosePort() {
  if (line_ == nullptr) {
    return 0;
  }
  line_->PurgeOutput();
  line_->PurgeInput();
  line_->Close();
  line_.reset();
  portNumber_.store(kPortOff);
  RaiseError(SerialError::kInvalidPort);
  return 0;
}

std::size_t CSerialPort::WriteBytes(const void* bytes, std::size_t count) {
  if (line_ == nullptr || bytes == nullptr || count == 0) {
    return 0;
  }
  return line_->Write(static_cast<const std::uint8_t*>(bytes), count, WriteTimeoutFor(count));
}

std::size_t CSerialPort::WriteBytes(std::string_view bytes) {
  return WriteBytes(bytes.data(), bytes.size());
}

std::size_t CSerialPort::ReadBytes(void* buffer, std::size_t maximum) {
  if (line_ == nullptr || buffer == nullptr) {
    return 0;
  }
  const platform::LineState state = line_->FetchAndClearErrors();
  AddLineErrors(state.errorFlags);
  const std::size_t count = std::min(maximum, state.bytesQueued);
  if (count == 0) {
    return 0;
  }
  return line_->Read(static_cast<std::uint8_t*>(buffer), count);
}

int CSerialPort::WaitForReceive(int timeout_ms) {
  if (line_ == nullptr) {
    return platform::SerialLine::kWaitLineGone;
  }
  return line_->WaitForReceive(timeout_ms);
}

void CSerialPort::WakeReceiveWait() {
  if (line_ != nullptr) {
    line_->WakeWaiter();
  }
}

void CSerialPort::PurgeInput() {
  if (line_ == nullptr) {
    Show(kCannotAccessPortMessage);
    return;
  }
  line_->PurgeInput();
}

void CSerialPort::PurgeOutput() {
  if (line_ == nullptr) {
    Show(kCannotAccessPortMessage);
    return;
  }
  line_->PurgeOutput();
}

void CSerialPort::ClearLineErrors() {
  if (line_ == nullptr) {
    Show(kCannotAccessPortMessage);
    return;
  }
  line_->FetchAndClearErrors();
  lineErrors_.store(0);
}

void CSerialPort::AddLineErrors(std::uint32_t flags) {
  if (flags != 0) {
    lineErrors_.fetch_or(flags);
  }
}

bool CSerialPort::TestLineError(std::uint32_t flag, std::string_view closedMessage) {
  if (line_ == nullptr) {
    Show(closedMessage);
    return true;
  }
  const std::uint32_t reported = line_->FetchAndClearErrors().errorFlags;
  if (reported == 0) {
    lineErrors_.fetch_and(~flag);
    return false;
  }
  return ((lineErrors_.fetch_or(reported) | reported) & flag) != 0;
}

bool CSerialPort::HasOverrun() {
  return TestLineError(platform::kLineErrorOverrun, kCannotAccessPortMessage);
}

bool CSerialPort::HasParityError() {
  return TestLineError(platform::kLineErrorParity, kCannotExecuteFunctionMessage);
}

bool CSerialPort::HasFramingError() {
  return TestLineError(platform::kLineErrorFraming, kCannotAccessPortMessage);
}

void CSerialPort::RaiseError(int code) {
  if (code < SerialError::kOk || code > SerialError::kInvalidPort) {
    return;
  }
  const auto raised = static_cast<std::int16_t>(code);
  std::int16_t present = errorCode_.load();
  while (raised > present && !errorCode_.compare_exchange_weak(present, raised)) {
  }
}

void CSerialPort::ClearErrorBelow(int limit) {
  std::int16_t present = errorCode_.load();
  while (present < limit && present != SerialError::kOk &&
         !errorCode_.compare_exchange_weak(present, SerialError::kOk)) {
  }
}
