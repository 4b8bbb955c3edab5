// CClosedLoopModelsWindow: the closed-loop models dialog. The anaesthetist edits the starting
// values and prior variances of the BIS and NIBP Hill curves and the sample time-outs of the
// Bayesian estimation; "OK" writes them back into the session's tables, "Cancel" changes
// nothing. A sample time-out is shown in whole seconds until a sample keeps a tenth of its
// weight, and stored as the time constant of that decay.
//
// Threads: the user-interface thread only.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <map>
#include <string>

#include "pk/closed_loop_variables.h"
#include "pk/hill_parameters.h"

class CClosedLoopModelsWindow final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kBisRow = closed_loop::kBis;
  static constexpr int kNibpRow = closed_loop::kNibp;
  static constexpr double kMaxTimeoutSeconds = 1000;

  CClosedLoopModelsWindow(ClosedLoopTables& tables, double& bisTimeConstant_s,
                          double& nibpTimeConstant_s, const std::string& concentrationUnit,
                          QWidget* parent = nullptr);

  QLineEdit* Field(int id) const;
  // Seconds until 1/10 of the weight is left, from a decay time constant, and back.
  static int TimeoutFromTimeConstant(double timeConstant_s);
  static double TimeConstantFromTimeout(double timeout_s);

  void accept() override;

 private:
  struct Cell {
    int id;
    bool bis;
    bool variance;
    int column;
  };
  void AddGroup(const char* title, bool bis, const std::string& unit);

  ClosedLoopTables& tables_;
  double& bisTimeConstant_s_;
  double& nibpTimeConstant_s_;
  std::map<int, QLineEdit*> fields_;
};
