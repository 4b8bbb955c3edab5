// CPeloranView: the form of one session. It shows the clocks, the device lamps and status
// line, the concentrations, pump and monitor values, the prompt area through which the
// document asks the anaesthetist (SetUserString), the function-key buttons that drive the
// session and the trend graphs. It keeps no session state of its own beyond copies of a few
// document flags: every action calls the document, and what it shows is refreshed by update
// hints (the view codes the document posts, its 250 ms timer and its own handlers).
//
// Controls carry their form ids as object names ("1060" is the prompt's first button), so
// that tests and the help can find them.
//
// Threads: the user-interface thread only. The document's threads reach the view only through
// the session's user-interface seam, which queues their codes to this thread.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string>

#include "platform/view_codes.h"
#include "session/peloran_doc.h"
#include "ui/numeric_entry.h"
#include "ui/trend_graph_area.h"

namespace view_id {
inline constexpr int kCurrentTime = 1236;
inline constexpr int kElapsedTime = 1048;
inline constexpr int kPumpLamp = 1106;
inline constexpr int kStatusLine = 1009;
inline constexpr int kDrugLine = 1209;
inline constexpr int kPlasma = 1061;
inline constexpr int kEffectSite = 1046;
inline constexpr int kPlasmaUnit = 1068;
inline constexpr int kEffectSiteUnit = 1052;
inline constexpr int kBolus = 1056;
inline constexpr int kBolusUnit = 1214;
inline constexpr int kVolume = 1063;
inline constexpr int kVolumeUnit = 1113;
inline constexpr int kAmount = 1064;
inline constexpr int kAmountUnit = 995;
inline constexpr int kRateMlH = 1091;
inline constexpr int kRateMlHUnit = 1025;
inline constexpr int kRateDose = 1062;
inline constexpr int kRateDoseUnit = 1112;
inline constexpr int kTargetGroup = 1074;
inline constexpr int kTargetHint = 1075;
inline constexpr int kPlasmaRadio = 1005;
inline constexpr int kEffectRadio = 1006;
inline constexpr int kManualRadio = 1016;
inline constexpr int kPlasmaTarget = 1090;
inline constexpr int kEffectTarget = 1089;
inline constexpr int kClosedLoop = 1077;
inline constexpr int kClosedLoopSetup = 1081;
inline constexpr int kSyringe = 1079;
inline constexpr int kFast = 1078;
inline constexpr int kAlarm = 992;
inline constexpr int kToggleGraph = 993;
inline constexpr int kPause = 1080;
inline constexpr int kStoreSlider = 1098;
inline constexpr int kStoreText = 1101;
inline constexpr int kPromptText = 1003;
inline constexpr int kButton1 = 1060;
inline constexpr int kButton2 = 1065;
inline constexpr int kPromptValue = 1103;
inline constexpr int kMessageArea = 1001;
inline constexpr int kHeartRate = 1118;
inline constexpr int kNibp = 1038;
inline constexpr int kSpO2 = 1227;
inline constexpr int kEtCO2 = 1119;
inline constexpr int kBis = 1225;
inline constexpr int kSef = 1114;
inline constexpr int kMef = 1116;
inline constexpr int kEmg = 1245;
inline constexpr int kAnalgesia = 1041;
inline constexpr int kBisOffset = 1100;
inline constexpr int kBpTarget = 1055;
inline constexpr int kBisTarget = 1097;
inline constexpr int kBayesGroup = 1244;
inline constexpr int kBayesEffort = 1190;
inline constexpr int kModelAgeCaption = 1192;
inline constexpr int kModelAgeText = 1193;
// Composed texts without a control of the form.
inline constexpr int kModeText = 90001;
inline constexpr int kEegGroup = 90002;
}  // namespace view_id

class CPeloranView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTimerMs = 250;

  // The event commands of the toolbar and their preset texts.
  enum class UserEvent {
    kIntubation,
    kIncision,
    kCoagulation,
    kMovement,
    kLossOfConsciousness,
    kConsciousnessRegained,
    kGeneral
  };
  static std::string UserEventText(UserEvent event);

  // Asks for a user message: the preset text in, the confirmed text out (empty: cancelled).
  using UserMessageAsker = std::function<std::optional<std::string>(const std::string& preset)>;

  // `ui` shows the entries' range messages.
  CPeloranView(CPeloranDoc& doc, platform::UserInterface& ui, QWidget* parent = nullptr);

  CPeloranDoc& Document() { return doc_; }

  // A view code from the document (through the seam): passed on as an update hint.
  void OnViewCode(int code);
  void OnUpdate(unsigned hint);
  // The 250 ms timer's work; the timer calls it, and tests on a virtual clock call it instead.
  void OnTimer();
  // Stops the view's own timer (a test then drives OnTimer on its clock, and of several views
  // of one document only one drives it).
  void StopTimer() { timer_.stop(); }
  void StartTimer() { timer_.start(kTimerMs); }
  bool TimerRunning() const { return timer_.isActive(); }
  // How a command of this view refreshes every view of the document (itself included); without
  // it only this view is refreshed.
  void SetAllViewsUpdater(std::function<void(unsigned hint)> updater) {
    updateAllViews_ = std::move(updater);
  }

  // --- Commands (buttons, accelerators, menus).
  void OnButton1();
  void OnButton2();
  void OnTargetRadio(std::uint32_t mode);
  void OnNextTargetMode();
  void OnClosedLoopKey();
  void OnClosedLoopSetup();
  void OnSyringeChange();
  void OnFast();
  void OnAlarmSound();
  void OnToggleGraph();
  void OnPause();
  void OnGraphButton(int id);
  void OnStoreSlider(int position);
  void OnEntryAccepted(int id, float value);
  // The Options menu: a run mode (system_mode::kSimulation, kReal or kTrack).
  void OnModeCommand(std::uint32_t runMode);
  void OnUserEvent(UserEvent event);
  void SetUserMessageAsker(UserMessageAsker asker) { askUserMessage_ = std::move(asker); }
  void OnProgramFunction();
  // Context help: opens the help page at the section of a control (its topic, view_help).
  void SetHelpOpener(std::function<void(int topic)> opener) { openHelp_ = std::move(opener); }
  // F1: the section of the control that has the focus, else the window's own topic.
  void OnContextHelp();
  // The topic of `widget` (a control of the view or a part of one): its id + 0x80000 when the
  // help page explains it; the window's own topic for anything else.
  int HelpTopicOf(const QWidget* widget) const;
  // Whether the mode commands and the event commands apply now.
  bool ModeCommandsEnabled() const;
  bool EventCommandsEnabled() const;

  // The control of form id `id`; null when there is none.
  QWidget* Control(int id) const;
  template <typename T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  CNumericEntry* Entry(int id) const { return ControlAs<CNumericEntry>(id); }
  QString TextOf(int id) const;
  const CTrendGraphArea* GraphArea() const { return graphArea_; }

 signals:
  // The session's state word may have changed what the menus' commands may do (sent with
  // every refresh of the function keys).
  void CommandStateChanged();

 protected:
  // A click on a device lamp shows that device's state in the status line.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Pointer help (Shift+F1, then a click): the section of the control under the pointer.
  bool event(QEvent* event) override;

 private:
  // Construction (peloran_view_layout.cpp).
  void BuildLayout();
  QWidget* BuildClockAndDeviceColumn();
  QWidget* BuildPumpTab();
  QWidget* BuildTargetGroup();
  QWidget* BuildFunctionKeys();
  QWidget* BuildPromptArea();
  QWidget* BuildMonitorRow();
  QWidget* BuildBayesPanel();
  QLabel* AddLabel(int id, const QString& text);
  QPushButton* AddButton(int id, const QString& caption, bool checkable);
  CNumericEntry* AddEntry(int id, float minimum, float maximum);
  void Register(int id, QWidget* control);
  void AddShortcuts();

  // Updates (peloran_view_update.cpp).
  void FirstUpdate();
  void CopyDocumentFlags();
  void UpdateFunctionKeys();
  void UpdateEnabling();
  void UpdatePrompt();
  void UpdateClocks();
  void NarrowTargetRanges();
  void UpdateTargets();
  void UpdateValues();
  void UpdateMonitorValues();
  void UpdatePumpRate();
  void UpdateStoreInterval();
  void UpdateGraphs();
  void UpdateBayes();
  void UpdateUnitLabels();
  void UpdateLamps();
  void SetText(int id, const std::string& text);
  bool IsActive(int id) const;
  std::int16_t EegMonitorType();

  // Commands' common steps (peloran_view_commands.cpp).
  void StepInductionIfRising();
  void PropagateAndUpdate(unsigned hint);

  CPeloranDoc& doc_;
  platform::UserInterface& ui_;
  std::map<int, QWidget*> controls_;
  std::array<QLabel*, CPeloranDoc::kDeviceCount> lamps_{};
  QStackedWidget* largeArea_ = nullptr;
  QPlainTextEdit* messageArea_ = nullptr;
  CTrendGraphArea* graphArea_ = nullptr;
  QTimer timer_;
  UserMessageAsker askUserMessage_;
  std::function<void(unsigned hint)> updateAllViews_;
  std::function<void(int topic)> openHelp_;
  bool firstUpdateDone_ = false;
  bool updatingSlider_ = false;

  // Copies of the document's flags, taken at every update.
  bool closedLoopSwitch_ = false;
  std::uint32_t targetMode_ = 0;
  bool paused_ = false;
  bool fast_ = false;
  bool syringeChange_ = false;
  bool alarmSound_ = true;
  bool closedLoopCapable_ = false;
};
