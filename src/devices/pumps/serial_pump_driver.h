// CSerialPumpDriver: what every pump on a serial line does the same way, so that a concrete
// driver supplies only its wire protocol and its dialogs.
//
// It owns the device lock that serialises every exchange with the pump, the volume bookkeeping
// (the syringe volume entered at the last change, the volume delivered before the device's
// total was last zeroed, the device's total as last read), the loss-of-volume check, the
// commanded-rate rules (limit, stop rule, write only what changed, syringe low and empty),
// the zeroing of the device total, the pause, and the syringe change with its purge frame.
//
// A driver implements the hooks below; each is called with the device lock held. It writes its
// own ConnectPump with BeginConnection / EndConnection and the helpers, and calls ShutDownDevice
// from its destructor before it closes the port.
//
// The line thread. Once the pump is connected, the exchanges of the control step leave the
// control thread: a thread of the driver ("pump line", on the session clock, so it takes part
// in virtual time like every other waiting thread) owns them. ReadVolumeInfused,
// SetInfusionRate and KeepPumping hand their work to it and wait for it at most 150 ms of
// session time, the wait that the device lock allowed before. A pump that answers in time is
// served within that wait, exactly as when the control thread spoke to it itself. A silent or
// slow pump holds up the line thread only: the control thread goes on after 150 ms, and while
// the line is still behind, later calls do not wait at all; they leave their work and go on.
// What the control thread sees meanwhile:
// - ReadVolumeInfused returns the total the pump last reported (never an estimate), so the
//   model is advanced only by volume the pump reported; what it delivers during a silence
//   reaches the model with the first reading after it, in full.
// - SetInfusionRate leaves the rate to be written; a later rate replaces one not yet written.
//   GetInfusionRate stays the rate last established with the pump until the line has served it.
// - Work left while the line is busy is merged and served in one go, in the order of the
//   control step: a stop, the reading, the rate, the supervision.
// - The warning of a loss of volume data waits for the user's OK on the line thread, outside
//   the device lock: the pump stands at 0 meanwhile, and the control step and its data lines
//   go on.
// - The step watch (OnControlStepLate) withdraws any rate not yet written and puts a stop
//   ahead of everything else, so a pump that ran unwatched too long is told to stop as soon as
//   the line is free and the pump answers.
// A thread that takes no part in a virtual clock's lockstep (a test's main thread) has no place
// in session time: it waits until the line has served it.
//
// Threads: as CPumpDriver. ReadVolumeInfused, SetInfusionRate and KeepPumping (control thread)
// wait at most 150 ms; the line thread waits at most 150 ms for the device lock and otherwise
// drops what it was given (a pause or a syringe change holds the device). ChangeSyringe
// (syringe-change thread) and ConnectPump (start thread) wait for the lock as long as the
// session runs. PausePump (user-interface thread) takes the lock and keeps it for the whole
// pause; the resume releases it, possibly on another thread. GetVolumeInfused is safe from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "devices/pumps/pump_driver.h"
#include "platform/event.h"
#include "platform/semaphore.h"
#include "platform/worker_thread.h"

class CSerialPumpDriver : public CPumpDriver {
 public:
  // A periodic operation gives up after this long when the device is busy; the control thread
  // waits no longer than this for the line thread.
  static constexpr std::uint32_t kPeriodicLockTimeout_ms = 150;
  // Waits without a limit look at the session this often.
  static constexpr std::uint32_t kLockPollSlice_ms = 100;
  // How often the purge loop supervises the pump while it waits for Stop.
  static constexpr std::uint32_t kPurgePollInterval_ms = 50;
  // How often the destructor asks a pump that does not confirm the stop.
  static constexpr int kShutdownStopAttempts = 3;
  static constexpr std::uint32_t kShutdownLockWait_ms = 2000;

  static constexpr double kLowestSyringeVolume_ml = 0.1;
  static constexpr double kHighestSyringeVolume_ml = 95.0;
  // Less than this many hours of infusion left in the syringe is "low" (one minute).
  static constexpr double kLowSyringeHours = 1.0 / 60.0;

  static constexpr std::string_view kVolumeLostWarning =
      "WARNING!!! Volume infused data lost. Since this is a severe system error, it is advised "
      "to shut down the system and continue in open-loop. REMARK: in any way, this means plasma "
      "and effectsite concentration are only indicative, since the system cannot track total "
      "infused volume any more...";
  static constexpr std::string_view kSyringeVolumeQuestion = "Current volume in syringe? (mls)";
  static constexpr std::string_view kPurgeQuestion = "Do you want to purge the line ?";
  static constexpr std::string_view kPurgingPrompt = "Purging... press STOP button to stop";

  CSerialPumpDriver(platform::SerialLineProvider* lines, platform::UserInterface* ui,
                    SessionInterface* session, CPkModel* model);
  ~CSerialPumpDriver() override;

  // AccumulatedVolume + PriorReportedVolumeInfused after reading the device (when the pump is
  // connected and the line serves the reading within 150 ms; otherwise as last known).
  double ReadVolumeInfused(std::int32_t now) final;
  // The same total as last known.
  double GetVolumeInfused(std::int32_t now) final;
  void SetInfusionRate(double rate_ml_h, std::int32_t now) final;
  // Nothing while the status is above 70. A pause commands 0, zeroes the device total, lets
  // the driver release the device and sets status 70, keeping the device lock; the resume lets
  // the driver take the device back, sets status 0 and releases the lock.
  std::int16_t PausePump(std::int32_t pause, std::int32_t now) final;
  void KeepPumping(std::int32_t now) final;
  // kDone at once before connection. Otherwise rate 0, the driver's check, then PurgePump_.
  std::int16_t ChangeSyringe() final;
  // Stops a running pump when the step came later than SafeUnwatchedSeconds (the stop goes
  // ahead of all other work of the line; waits at most 150 ms for it), writes it to the error
  // file and has the step recomputed.
  bool OnControlStepLate(std::int32_t lateSeconds, std::int32_t now) final;

 protected:
  // --- Hooks of the concrete driver (device lock held).
  // The device's total since its last zeroing (ml); false when no usable reading came.
  virtual bool ReadDeviceTotal(double& total_ml) = 0;
  // Whether `reading` shows that the device's total went back: by default, any reading below
  // the last one.
  virtual bool IsVolumeDataLost(double reading_ml) const;
  // What becomes PriorReportedVolumeInfused after a reading.
  virtual double ReportedVolumeAfterRead(double reading_ml) const { return reading_ml; }
  // Sends a rate (ml/h) to the device; 0 stops it.
  virtual void WriteDeviceRate(double rate_ml_h) = 0;
  // Writes `rate_ml_h` when it differs from the rate last written.
  virtual void InternalWritePumpRateIfDifferent(double rate_ml_h);
  // Supervision of the running rate (keep-alive, restart of a stopped pump).
  virtual void KeepPumping_() = 0;
  // Tells the device to zero its total.
  virtual void ZeroDeviceTotal() = 0;
  // Stops the pump; true when the device confirmed it.
  virtual bool StopDevice() = 0;
  // Whether the commanded rate is held at 0 (checked on every rate command).
  virtual bool StopRuleHolds() const = 0;
  // The highest rate the driver commands for `rate_ml_h`; a rate that is not a positive
  // number gives 0.
  virtual float LimitRate(float rate_ml_h) const;
  // The driver's check of the device before a syringe change: kDone or kAborted.
  virtual int CheckDevice() { return kDone; }
  // The driver's purge dialogs (the syringe volume is asked afterwards): kDone or kAborted.
  virtual int RunPurgeDialogs() = 0;
  // How long the pump may run on the rate last commanded without a control step: one time
  // increment, the span the rate was computed for. A driver whose pump has a communications
  // watchdog of its own sets that watchdog to this.
  virtual std::int32_t SafeUnwatchedSeconds() const;
  // Whether the syringe change can talk to a device at all.
  virtual bool CanPurge() const { return GetErrorCode() != SerialError::kInvalidPort; }
  // Hands the pump to its keypad for a pause, and takes it back at the resume.
  virtual void ReleaseDeviceForPause() {}
  virtual void RetakeDeviceAfterPause() {}

  // --- Helpers for the driver.
  // InitPump, the bookkeeping reset, pump error 0, and the device lock taken: false (lock not
  // taken) when the session stopped first.
  bool BeginConnection(SessionInterface& session, CPkModel& model);
  // Status 0, the device lock released, and the line thread started.
  void EndConnection();
  // The end of a ConnectPump that began with BeginConnection: on kDone EndConnection, otherwise
  // the device lock released; returns `result`.
  int FinishConnection(int result);
  // The serial error becomes the result of an exchange (a SerialError code), except that a
  // closed port keeps "Invalid Port".
  void SetExchangeResult(int code);
  // A device's volume reading that is negative when no usable answer came: false for that,
  // else true with the reading in `total_ml`.
  static bool TakeVolumeReading(double reading_ml, double& total_ml);
  // What a framer makes of the bytes received so far (from the first one that may begin a
  // reply): not a reply there (the first byte is dropped), not complete yet, or a whole reply.
  enum class FrameVerdict { kInvalid, kNeedMore, kComplete };
  // Reads what arrives, up to `chunk` bytes at a time and looking again every `poll_ms` when
  // nothing is waiting, until `scan` finds a whole reply (true) or `timeout_ms` of session time
  // have passed since the call (false).
  template <class Scan>
  bool ReceiveFramed(std::uint32_t timeout_ms, std::uint32_t poll_ms, std::size_t chunk, Scan scan);
  // Waits for the device lock as long as the session runs; false when it stopped.
  bool TakeDeviceLockForDialogs();
  void ReleaseDeviceLock() { deviceLock_.Release(); }
  void ResetVolumeBookkeeping();

  // Reads the device total, checks for a loss of volume data, returns the total.
  double ReadVolumeInfused_(std::int32_t now);
  // The rate rules: limit, stop rule, write if different, supervise, syringe low and empty.
  void InternalSetInfusionRate(float rate_ml_h);
  // Records the rate as written and sends it.
  void WritePumpRate(double rate_ml_h);
  // In Real mode: unless paused, purging or not yet connected, reads the device and moves its
  // total into AccumulatedVolume; then zeroes the device total.
  void ZeroVolumeTotal();
  // Status 71, zeroing, the driver's purge dialogs, the syringe volume, zeroing, status 0.
  int PurgePump_();
  // "Do you want to purge the line ?" and, on Yes, the purge at `rate_ml_h` until Stop.
  int PurgeLine(double rate_ml_h);
  // Shows the loss-of-volume warning once after a loss was found: kDone or kAborted.
  int ShowPendingLossWarning();
  // For the destructor: ends the line thread, takes the lock and stops the pump (a few tries)
  // unless it never connected.
  void ShutDownDevice();

  double SyringeVolume = 0;
  double AccumulatedVolume = 0;
  double PriorReportedVolumeInfused = 0;
  // The rate last sent to the device (ml/h).
  double writtenRate = 0;

 private:
  // The work the control thread hands to the line thread, merged until it is served.
  struct LineWork {
    bool stop = false;
    bool read = false;
    std::int32_t readTime = 0;
    bool rate = false;
    float rate_ml_h = 0.0f;
    bool keep = false;
    bool Any() const { return stop || read || rate || keep; }
  };
  template <class AddWork>
  void HandToLine(AddWork addWork);
  bool AwaitLine(std::uint64_t ticket);
  bool IsServed(std::uint64_t ticket);
  void ServeLineWork(const LineWork& work);
  void StartLineThread();
  void StopLineThread();
  int RunLine();
  bool TakeLineWork(LineWork& work, std::uint64_t& ticket);

  void AccumulateDeviceTotal();
  void ReportLossOfVolumeData(std::int32_t now, double reading_ml);
  void ApplySyringeRules();
  void PublishTotal(std::int32_t now);
  bool TakeDeviceLockForPause();
  std::int32_t SessionTime() const;

  platform::Semaphore deviceLock_{1, 1};
  std::atomic<double> totalVolume_{0.0};
  std::atomic<bool> lossWarningPending_{false};
  // writtenRate as other threads may read it.
  std::atomic<double> rateOnDevice_{0.0};

  // The line: work not yet taken, tickets posted and served, guarded by lineMutex_ (never held
  // across a wait or an exchange).
  std::mutex lineMutex_;
  LineWork pendingWork_;
  std::uint64_t postedTickets_ = 0;
  std::uint64_t servedTickets_ = 0;
  bool lineStopping_ = false;
  platform::Event lineWork_{false, false};
  // Set while the line has nothing to do.
  platform::Event lineIdle_{true, true};
  // A wait for the line ran out: until the line has caught up, callers do not wait.
  std::atomic<bool> lineBehind_{false};
  std::unique_ptr<platform::WorkerThread> lineThread_;
};

template <class Scan>
bool CSerialPumpDriver::ReceiveFramed(std::uint32_t timeout_ms, std::uint32_t poll_ms,
                                      std::size_t chunk, Scan scan) {
  SessionInterface* s = session_.load();
  if (s == nullptr) {
    return false;
  }
  platform::Clock& clock = s->GetClock();
  const std::uint32_t start = clock.TickCountMs();
  std::string received;
  std::string piece(chunk, '\0');
  while (platform::TickElapsedMs(start, clock.TickCountMs()) < timeout_ms) {
    const std::size_t count = ReadBytes(piece.data(), piece.size());
    if (count == 0) {
      clock.SleepMs(poll_ms);
      continue;
    }
    received.append(piece, 0, count);
    while (!received.empty()) {
      const FrameVerdict verdict = scan(std::string_view(received));
      if (verdict == FrameVerdict::kComplete) {
        return true;
      }
      if (verdict == FrameVerdict::kNeedMore) {
        break;
      }
      received.erase(0, 1);
    }
  }
  return false;
}
