// CQtProgramHelp: the program's help page, shown in a help viewer window. The session start
// asks for the "Explain program functionality" page from its own thread; the page opens on the
// user-interface thread without holding the caller.
//
// Threads: ExplainProgramFunctionality from any thread; ShowHelp on the user-interface thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTextBrowser>
#include <QWidget>

#include "session/program_help.h"

class CQtProgramHelp final : public QObject, public ProgramHelp {
  Q_OBJECT

 public:
  explicit CQtProgramHelp(QWidget* parent = nullptr);
  ~CQtProgramHelp() override;

  void ExplainProgramFunctionality() override;
  // Opens (or raises) the help viewer at the page's top.
  void ShowHelp();
  static QString HelpPage();

 private:
  QWidget* parent_;
  QPointer<QTextBrowser> viewer_;
};
