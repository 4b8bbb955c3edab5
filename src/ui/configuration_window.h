// CConfigurationWindow: the modal configuration dialog the session start shows before every
// Simulation, Real or Calculation session. It shows the configuration read from the settings
// — patient, operator, files, intervals, drug and set with their units, the open-loop mode, the
// pump and the monitor lines — keeps each section locked until its "Change" switch is pressed,
// proposes the file name from the patient's name and the date, shows the model's kinetic
// summary, proves each chosen serial port by opening it briefly, and lets the session start
// only when every check has passed.
//
// Threads: the user-interface thread only (the session start reaches it through
// CQtConfigurationDialog, which waits meanwhile).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <array>
#include <map>
#include <memory>

#include "devices/serial_port.h"
#include "pk/hill_parameters.h"
#include "pk/pk_model.h"
#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/user_interface.h"
#include "settings/session_configuration.h"

class CConfigurationWindow final : public QDialog {
  Q_OBJECT

 public:
  // The test ports: EEG, anaesthesia monitor, analgesia-index monitor, Fresenius line and
  // other pump line.
  enum TestPort {
    kEegPort,
    kAnaesthesiaPort,
    kAnalgesiaPort,
    kFreseniusPort,
    kPumpPort,
    kTestPorts
  };

  // `lines` may be null (no test port is then opened).
  CConfigurationWindow(settings::SessionConfiguration& configuration, CPkModel& model,
                       ClosedLoopTables& tables, platform::UserInterface& ui,
                       platform::Clock& clock, platform::SerialLineProvider* lines,
                       QWidget* parent = nullptr);
  ~CConfigurationWindow() override;

  // The control of form id `id` (object name), for tests.
  QWidget* Control(int id) const;
  template <typename T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  // "Start": the checks in order; true when the dialog ended with OK.
  bool TryStart();
  bool IsTestPortOpen(TestPort port) const;

 protected:
  void done(int result) override;

 private:
  // Building (configuration_window_layout.cpp).
  void BuildLayout();
  QWidget* BuildPatientGroup();
  QWidget* BuildDrugGroup();
  QWidget* BuildPumpTab();
  QWidget* BuildMonitorGroup();
  QLineEdit* AddEdit(int id);
  QComboBox* AddCombo(int id, const QStringList& items);
  QCheckBox* AddCheck(int id, const QString& caption, bool pushLike = false);
  void Register(int id, QWidget* control);
  void ConnectHandlers();

  // Data exchange: fields to controls and back (false after a range message).
  void ShowValues();
  bool ReadValues();
  void TakeInfusate(double typed);
  bool ReadNumber(int id, double minimum, double maximum, double& value);

  // Rules.
  void ProposeFileName();
  void RecomputeSummary();
  void ApplyDrug();
  void ApplyModeRule();
  void ApplyPumpRule();
  void ApplyPumpPortChange();
  void ChangeFile();
  void LoadKineticFile();
  void EditBayesModel();
  void UpdateSectionEnabling();
  void UpdateDate();
  void OpenTestPort(TestPort port, int portNumber);
  void CloseTestPorts();

  settings::SessionConfiguration& c_;
  CPkModel& model_;
  ClosedLoopTables& tables_;
  platform::UserInterface& ui_;
  platform::Clock& clock_;
  platform::SerialLineProvider* lines_;
  std::map<int, QWidget*> controls_;
  std::array<std::unique_ptr<CSerialPort>, kTestPorts> testPorts_;
  QTimer dateTimer_;
  bool fileNameChosen_ = false;
  bool drugHasHeartFailure_ = false;
  bool showing_ = false;
};
