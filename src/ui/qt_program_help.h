// CQtProgramHelp: the program's help page, shown in a help viewer window. The page opens with
// how the program works (the session window's own topic) and then has a section for each
// control of the session window, so that F1 and pointer help open the viewer at the section of
// one control. The session start asks for the "Explain program functionality" page from its own
// thread; the page opens on the user-interface thread without holding the caller.
//
// Threads: ExplainProgramFunctionality from any thread; the rest on the user-interface thread.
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
  // Opens the viewer at the section of help topic `topic` (a control's id + 0x80000, view_help);
  // a topic without a section opens the page's top.
  void ShowTopic(int topic);
  // The topic the viewer was last opened at.
  int ShownTopic() const { return shownTopic_; }
  QTextBrowser* Viewer() const { return viewer_.data(); }
  static QString HelpPage();
  static QString AnchorOf(int topic);

 private:
  QWidget* parent_;
  QPointer<QTextBrowser> viewer_;
  int shownTopic_ = 0;
};
