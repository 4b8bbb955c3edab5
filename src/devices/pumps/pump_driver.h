// CPumpDriver: the syringe pump of one session. Every pump is the serial port it talks through
// (the simulated pump leaves that port closed); this base holds what all pumps share: the error
// and status codes with their texts, the commanded rate and its limit, the manual rate and the
// remaining bolus, the concentration state of the infusion step (Infuse, infusion_step.cpp)
// and the conversions between millilitres and the session's dose units.
//
// Threads:
// - control thread: Infuse, ReadVolumeInfused, SetInfusionRate, KeepPumping (a serial driver
//   hands their exchanges to a line thread of its own and waits for it at most 150 ms, see
//   serial_pump_driver.h);
// - session-start thread: InitPump, ConnectPump;
// - syringe-change thread: ChangeSyringe;
// - user-interface thread: PausePump, GetStatus and every accessor below.
// The codes, the rates, the bolus, the force flag and the next infusion time are single atomic
// values: the accessors read and write them without a lock from any thread. SetForceInfuse is
// safe from any thread. The infusion-step state (lastInfuseTime, lastVolume, peakEstimate,
// state) belongs to the control thread; InitPump resets it before that thread runs.
// The session and the model are borrowed and must outlive the driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "devices/serial_port.h"
#include "devices/session_interface.h"
#include "pk/pk_state.h"

class CPkModel;

// Errors reported by the pumps themselves (from device replies). 0 is none.
struct PumpError {
  static constexpr std::int16_t kNone = 0;
  static constexpr std::int16_t kLowBattery = 97;
  static constexpr std::int16_t kSyringeNearlyEmpty = 98;
  static constexpr std::int16_t kNearlyOcclusion = 99;
  static constexpr std::int16_t kNotAssignedNonCritical = 100;
  static constexpr std::int16_t kPressComputerEnable = 101;
  static constexpr std::int16_t kLineOccluded = 102;
  static constexpr std::int16_t kAirInLine = 103;
  static constexpr std::int16_t kDoorOpen = 104;
  static constexpr std::int16_t kUserTimeOut = 105;
  static constexpr std::int16_t kComputerTimeOut = 106;
  static constexpr std::int16_t kEmptyContainerDetectorRemoved = 107;
  static constexpr std::int16_t kCheckInfusionSet = 108;
  static constexpr std::int16_t kInvalidInfusionRate = 109;
  static constexpr std::int16_t kInvalidPumpStatus = 110;
  static constexpr std::int16_t kSyringeEmpty = 111;
  static constexpr std::int16_t kStalled = 112;
  static constexpr std::int16_t kCheckAlarm = 113;
  static constexpr std::int16_t kCheckError = 114;
  static constexpr std::int16_t kResetMaximumRate = 115;
  static constexpr std::int16_t kReseatSyringe = 116;
  static constexpr std::int16_t kCheckSyringeFlange = 117;
  static constexpr std::int16_t kNoComputerControl = 118;
  static constexpr std::int16_t kNoControlAckSyringe = 119;
  // Codes from here on are never shown: they stand for kNoComputerControl.
  static constexpr std::int16_t kFirstUnknown = 120;
};

// States the drivers set themselves. 0 is none.
struct PumpStatus {
  static constexpr std::int16_t kOk = 0;
  static constexpr std::int16_t kSyringeLow = 65;
  static constexpr std::int16_t kNotAssigned66 = 66;
  static constexpr std::int16_t kNotAssigned67 = 67;
  static constexpr std::int16_t kNotAssigned68 = 68;
  static constexpr std::int16_t kSyringeEmpty = 69;
  static constexpr std::int16_t kPaused = 70;
  static constexpr std::int16_t kPurgeDialogs = 71;
  static constexpr std::int16_t kVolumeDataLost = 72;
  static constexpr std::int16_t kNotInitialised = 73;
};

class CPumpDriver : public CSerialPort {
 public:
  // Results of ConnectPump and ChangeSyringe.
  static constexpr int kDone = 0;
  static constexpr int kNotFound = -1;
  static constexpr int kAborted = ::kAborted;

  // Rates and limits, ml/h.
  static constexpr float kUnlimitedRate = 10000.0f;
  // Longest gap between two infusion steps that the model is advanced over, s.
  static constexpr std::int32_t kLongestStepGap = 180;

  // Pump and status texts are padded with spaces to this width so that a short one covers a
  // longer one shown before it.
  static constexpr std::size_t kStateTextWidth = 39;
  static constexpr std::size_t kStateTextCount = 34;

  static constexpr std::string_view kConnectionWarning =
      "WARNING! When connected to an infusion pump, this program becomes a medical device. It "
      "is meant for experimental use and should be operated by qualified personnel only, under "
      "the auspices of an appropriate institutional review board as part of an approved "
      "experimental protocol.REMARK: NEVER PRESS ANY BUTTONS ON THE PUMP DURING COMPUTER "
      "OPERATION, EXCEPT WHEN ASKED FOR. When pressing buttons on the device this program may be "
      "confused in controlling the pump rate, which may result in either underdosing or "
      "overdosing! The pump will be setup now.";

  // The port stays closed (port "Off", 9600 baud, no parity, 8 data bits, one stop bit, no
  // RTS/CTS); a serial driver opens its real port in its own constructor. Status 73, error 0,
  // MaxRate 10000. `session` and `model` may be null until InitPump binds them.
  CPumpDriver(platform::SerialLineProvider* lines, platform::UserInterface* ui,
              SessionInterface* session, CPkModel* model);
  ~CPumpDriver() override;

  // The serial error with its text if there is one, else the pump error, else the pump status,
  // else 0 and "OK" (pump texts padded to 39 characters).
  std::int16_t GetStatus(std::string& text) override;

  // Asks the device for its total and returns the total volume infused (ml).
  virtual double ReadVolumeInfused(std::int32_t now) = 0;
  // The total volume infused as last known (ml); no device exchange.
  virtual double GetVolumeInfused(std::int32_t now) = 0;
  // The start-up dialogs and the device set-up: kDone, kAborted, kNotFound or a driver's own
  // negative code. Calls InitPump first.
  virtual int ConnectPump(SessionInterface& session, CPkModel& model) = 0;
  // Commands a rate (ml/h); the driver applies its limit and its error state.
  virtual void SetInfusionRate(double rate_ml_h, std::int32_t now) = 0;
  // Nonzero `pause` pauses, 0 resumes. Returns 0.
  virtual std::int16_t PausePump(std::int32_t pause, std::int32_t now) = 0;
  // Keep-alive and supervision of the running rate; called on every turn of the main loop.
  virtual void KeepPumping(std::int32_t now) = 0;
  // CurrentRate (ml/h); the same for every pump.
  virtual float GetInfusionRate() const;
  // The control step came `lateSeconds` after it was due (the session was held up, the
  // machine stopped): a pump that runs on by itself stops when it has run unwatched for
  // longer than it safely may; the next step then commands a rate computed anew. True when
  // the pump was stopped. The control thread, or the session's step watch while the control
  // thread is held up.
  virtual bool OnControlStepLate(std::int32_t lateSeconds, std::int32_t now);
  // Stops, checks the device, runs the purge dialogs: kDone, or kAborted.
  virtual std::int16_t ChangeSyringe() = 0;

  // Resets the common state as after construction, binds session and model, and schedules the
  // first infusion step for the current session second.
  void InitPump(SessionInterface& session, CPkModel& model);

  // The control step (control thread only): acts when a step is due (every time increment, at
  // once when forced). The rate it commands is never negative, never a non-number and never
  // above the drug's maximum rate; a model that was refused gives 0.
  void Infuse(std::int32_t now);
  // Nonzero makes the next Infuse run at once, whatever the time says.
  void SetForceInfuse(std::int32_t flag) { forceInfuse.store(flag); }

  SessionInterface* GetSession() const { return session_.load(); }
  std::int32_t GetNextInfusionTime() const { return nextInfuseTime.load(); }

  // In Track and Calculation modes the bolus and the volume are those of the replayed data
  // line; the device is never asked there. Doses are in the session's bolus and rate units,
  // converted with the model's syringe concentration and patient weight; without a session
  // and a model the dose getters give 0 and the dose setters store 0.
  float GetBolusToGo() const;
  void SetBolusToGo(float volume_ml) { BolusToGo.store(volume_ml); }
  double GetBolusToGoDose() const;
  void SetBolusToGoDose(double dose);
  // Volume infused (ml); 0 when no session is bound.
  double GetTotalVolume();
  // The same in bolus dose units.
  double GetTotalAmount();

  float GetManualRate() const { return ManualRate.load(); }
  void SetManualRate(float rate_ml_h) { ManualRate.store(rate_ml_h); }
  void SetManualRateDose(double rate);

  float GetMaxRate() const { return MaxRate.load(); }
  std::int16_t GetPumpError() const { return pumpError.load(); }
  std::int16_t GetPumpStatus() const { return pumpStatus.load(); }

  // The model's concentration state as the last infusion step left it. Control thread only.
  const PkState& GetPkState() const { return state; }

  // The padded text of a pump error (97..119), a pump status (65..73) or 0; empty for any
  // other code.
  static std::string StateText(int code);
  // Entry `index` of the one table behind StateText (error c is entry c - 96, status s entry
  // s - 40); empty beyond the table.
  static std::string StateTextEntry(std::size_t index);

 protected:
  // The pump error, else the pump status, else 0 with their texts; no serial part.
  std::int16_t GetPumpErrorOrStatus(std::string& text) const;

  void SetPumpError(std::int16_t code) { pumpError.store(code); }
  void SetPumpStatus(std::int16_t code) { pumpStatus.store(code); }
  // Device replies may carry codes the table has no text for; before each exchange they
  // become kNoComputerControl.
  void ReplaceUnknownPumpError();

  // A prompt that waits for the channel and the answer, then frees the channel: kDone, or
  // kAborted when the session stopped the prompt. Without a session: kAborted.
  int ShowPrompt(PromptId id, std::string_view text, int type);
  // A value entry (type 14) between `minimum` and `maximum`: kDone with `answer`, or kAborted.
  int AskNumber(PromptId id, std::string_view text, double minimum, double maximum, double initial,
                double& answer);
  // A Yes/No question (type 8): kDone with `yes`, or kAborted.
  int AskYesNo(PromptId id, std::string_view text, bool& yes);
  // A line for the session's error log; nothing without a session.
  void WriteLog(std::string_view text);
  bool IsRealMode() const;

  // --- The infusion step's state.
  std::int32_t lastInfuseTime = -1;
  std::atomic<std::int32_t> nextInfuseTime{0};
  // Kept in double precision so that the delivered volumes of successive steps add up to the
  // pump's total exactly.
  double lastVolume = 0;
  std::int16_t peakEstimate = 0;
  PkState state;
  std::atomic<float> BolusToGo{0.0f};
  std::atomic<float> ManualRate{0.0f};
  std::atomic<std::int32_t> forceInfuse{0};

  // --- The pump.
  std::atomic<std::int16_t> pumpError{PumpError::kNone};
  std::atomic<std::int16_t> pumpStatus{PumpStatus::kNotInitialised};
  std::atomic<float> CurrentRate{0.0f};
  std::atomic<float> MaxRate{kUnlimitedRate};
  // Volume infused (ml) at the last rate change or device reading, and when (session s).
  // Guarded by changeMutex: a reader on another thread must see the two, and the rate they
  // belong to, from the same change.
  mutable std::mutex changeMutex;
  double volumeAtChange = 0;
  std::int32_t timeOfChange = 0;

  // Bound by the constructor or InitPump; not owned.
  std::atomic<SessionInterface*> session_{nullptr};
  std::atomic<CPkModel*> model_{nullptr};

 private:
  // Infusion step parts (infusion_step.cpp).
  bool IsStepDue(std::int32_t now, std::int32_t interval);
  std::int32_t ElapsedSeconds(SessionInterface& s, std::int32_t now) const;
  double DeliveredSince(SessionInterface& s, std::int32_t now, double volume) const;
  void CountBolusDelivered(double delivered_ml);
  double ManualModeRate(std::int32_t interval) const;
  double SteeringRate(CPkModel& m, float target, bool effectSite);
  double SafeRate(SessionInterface& s, CPkModel& m, std::int32_t now, double rate_ml_h);
  void ReportUnusableModel(SessionInterface& s, const CPkModel& m);

  bool unusableModelReported_ = false;
};
