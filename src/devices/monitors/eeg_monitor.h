// CEegMonitor: the second abstract level for the EEG (BIS) monitors. It keeps the values the
// closed-loop controller and the sampler read (BIS, SEF, suppression ratio, SQI) and gates
// them: a value is given only while the data are valid, and BIS, SEF and suppression ratio
// also need a signal quality of at least 15 %; otherwise the getters answer -1.
//
// Threads: the getters, IsSQIOk, GetRevisionIndex and GetBisOffset are safe from any thread
// (every value is a single atomic float; the view reads them without a lock). StoreEegValues
// and SetRevisionIndex belong to the worker thread (and to Connect before the loop runs). The
// two events may be set, reset and waited for from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "devices/monitors/monitor_driver.h"
#include "platform/event.h"

// The values one EEG message leaves behind.
struct EegValues {
  float bis = 0.0f;
  float sef_Hz = 0.0f;
  float suppressionRatio_percent = 0.0f;
  float sqi_percent = 100.0f;
};

class CEegMonitor : public CMonitorDriver {
 public:
  // What the Aspect A-1000 and A-2000 show before they connect: one text for both monitors.
  static constexpr std::string_view kAspectWarningText =
      "WARNING, regarding ASPECT A-1000/2000 monitor: this is an experimental set-up. Since part "
      "of the decisions are made based upon ARTEFACT flags, the user should not change artefact "
      "flag settings. Since it is not possible to display detailed monitor errors and warnings "
      "you should check monitor display for DETAILED information.";
  static constexpr std::string_view kAspectCheckingText =
      "Checking for your Aspect A-1000/2000 monitor... \r\n Please wait. This can take some "
      "seconds";

  // What a getter answers for a value that is not valid.
  static constexpr float kNoValue = -1.0f;
  static constexpr float kMinimumSqi_percent = 15.0f;
  static constexpr std::int16_t kRevisionUnknown = -1;

  // GetMonitorType.
  static constexpr std::int16_t kAspectA1000 = 1;
  static constexpr std::int16_t kAspectA2000 = 2;
  static constexpr std::int16_t kAspectA2000File = 3;

  // As CMonitorDriver; revision unknown, SQI 100, both events reset.
  CEegMonitor(platform::SerialLineProvider* lines, platform::UserInterface* ui,
              platform::Clock& clock);

  virtual float GetSEF() const;
  virtual float GetBIS() const;
  // Only the A-1000 measures MEF; -1 here.
  virtual float GetMEF() const;
  // Only the A-2000 drivers measure EMG; -1 here.
  virtual float GetEMG() const;
  // Monitors without a quality measure report full quality.
  virtual float GetSQI() const;
  virtual void SetBisOffset(float offset);
  virtual float GetBisOffset() const;
  virtual std::int16_t GetMonitorType() const = 0;

  float GetSuppressionRatio() const;
  // SQI at least 15 % and the data valid.
  bool IsSQIOk() const;

  std::int16_t GetRevisionIndex() const { return revisionIndex_.load(); }
  // Set once the device's revision is known (Connect waits for it).
  platform::Event& RevisionKnownEvent() { return revisionKnown_; }
  // Set when auxiliary data have been received.
  platform::Event& AuxiliaryDataEvent() { return auxiliaryData_; }

 protected:
  void StoreEegValues(const EegValues& values);
  // A new processed reading: its values stored, the low-signal-quality status ended while the
  // SQI is above `lowSqi_percent` and raised at or below it, then the new-data flag set and the
  // time of the last data stamped.
  void TakeNewReading(const EegValues& values, float lowSqi_percent);
  EegValues StoredEegValues() const;
  void SetRevisionIndex(std::int16_t index) { revisionIndex_.store(index); }
  // The stored value when the data are valid and the SQI is high enough, else kNoValue.
  float GatedBySqi(float value) const;
  // The stored value when the data are valid, else kNoValue.
  float GatedByValidity(float value) const;

 private:
  std::atomic<std::int16_t> revisionIndex_{kRevisionUnknown};
  std::atomic<float> sef_Hz_{0.0f};
  std::atomic<float> bis_{0.0f};
  std::atomic<float> suppressionRatio_percent_{0.0f};
  std::atomic<float> sqi_percent_{100.0f};
  platform::Event revisionKnown_{true, false};
  platform::Event auxiliaryData_{true, false};
};
