// CAspectA2000File: a recorded A-2000 data file (".asp") played back as if the monitor were
// connected. Each recorded data line becomes current when the session's relative time reaches
// the line's second, so a closed-loop or display session can run against recorded EEG values.
// It uses no serial port.
//
// Connecting: the user picks the file (or the session names it beforehand); a file that cannot
// be opened as a checksummed file or whose first line is not the A-2000 data-file title is
// refused (kUnusable, after a message). Then the output data file (base name + ".asp") gets
// its title, and the recording is read until its revision line names a supported serial-port
// revision (the revision check of the A-2000, at most 30 polls); without one the file is
// refused as well. An output file that would be the recording itself is not written, so that
// the replay never destroys its input.
//
// Replaying (CheckForData): lines are taken in file order up to the session second; a data
// line later than it waits for a later call. Separators may be commas or TABs. A data line
// without a readable second is dropped; one whose columns cannot be read is dropped as well
// and raises status 39, so a damaged recording shows, and the next good line clears it.
//
// BIS: the recorded BIS plus the BIS offset, at most 100, and 0.1 when the sum is negative;
// it needs neither valid data nor signal quality (the recording is shown as it was), but a
// line without a BIS value in range gives no BIS (-1) rather than an invented one. The other
// getters gate as the A-2000 does.
//
// Threads: Connect runs on the session-start thread; CheckForData and WriteDataLine on the
// session's worker thread. The getters, GetStatus, IsDataValid, SetBisOffset and GetBisOffset
// are safe from any thread (single atomic values).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "devices/monitors/aspect_a2000_record.h"
#include "devices/monitors/eeg_monitor.h"
#include "files/data_file.h"
#include "platform/user_interface_warnings.h"

class CAspectA2000File final : public CEegMonitor {
 public:
  static constexpr std::string_view kProposedFileName = "Aspect data input file.asp";
  static constexpr std::string_view kFileFilter =
      "Aspect data Files (*.asp)|*.asp|All Files (*.*)|*.*||";
  static constexpr std::string_view kNotRecordedText =
      "The selected file is not a Peloran recorded A-2000 data file.The program has to be "
      "restarted if you want to use your A-2000 monitor file.";
  static constexpr std::string_view kFoundText = "A-2000 sim file found.";
  static constexpr std::string_view kOutputIsInputText =
      "A-2000 replay: the output data file would replace the recording; no output data file is "
      "written.\n";
  static constexpr std::string_view kOutputExtension = ".asp";
  // Lines longer than this are not A-2000 lines and are skipped.
  static constexpr std::size_t kLongestLine = 800;
  static constexpr std::uint32_t kNoData_ms = 1000;
  // Values up to this SQI raise status 37.
  static constexpr float kLowSqi_percent = 15.0f;
  // GetBIS answers this for a recorded BIS that the offset takes below 0.
  static constexpr float kLowestOffsetBis = 0.1f;

  // `ui` receives the messages of the files and the file chooser when the session has none;
  // `clock` gives the tick counts. Both must outlive the monitor.
  CAspectA2000File(platform::UserInterface* ui, platform::Clock& clock);

  // The recording to play, chosen beforehand; Connect then asks for no file.
  void SetInputFileName(std::string path) { inputFileName_ = std::move(path); }

  // kConnected (also at once when connected before), kConnectStopped, or kUnusable after the
  // message that the file is not a recording of an A-2000.
  int Connect(SessionInterface& session) override;
  // kNewValues when values of one or more lines were taken over, or the BIS offset changed
  // while the next line is not due yet; kNothingNew when lines came without values (no
  // revision yet, a damaged line); kNotSetUp otherwise.
  std::uint16_t CheckForData(bool checkTimeouts, std::int32_t now) override;
  // The A-2000 data line of the current record, when IsDataValid.
  void WriteDataLine(std::int32_t now) override;
  bool IsDataValid() const override;
  // The monitor status: there is no port to report.
  std::int16_t GetStatus(std::string& text) override;

  float GetBIS() const override;
  float GetEMG() const override;
  float GetSQI() const override;
  // A number that is not finite is ignored.
  void SetBisOffset(float offset) override;
  float GetBisOffset() const override { return bisOffset_.load(); }
  std::int16_t GetMonitorType() const override { return kAspectA2000File; }

 private:
  int OpenRecording(SessionInterface& session);
  bool HasRecordingTitle();
  void OpenOutputFile(SessionInterface& session);
  int CheckRevision(SessionInterface& session);

  bool ReadNextLine();
  std::uint16_t TakeOverDataLine();
  void TakeOverRevisionLine();

  platform::UserInterface* ui_;
  // The recording's own messages on opening go to the monitor's user interface.
  platform::UserInterfaceWarnings inputWarnings_;
  CDataFile input_;
  std::string inputFileName_;
  std::string inputPathInUse_;
  std::string currentLine_;
  char separator_ = ',';
  a2000::Record record_;

  std::atomic<float> emg_dB_{0.0f};
  std::atomic<float> bisOffset_{0.0f};
  std::atomic<bool> offsetChanged_{false};
  std::atomic<bool> hasValues_{false};
};
