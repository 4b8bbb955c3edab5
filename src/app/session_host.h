// CSessionHost: one session document and what every window on it shares — the session's
// user-interface seam, configuration dialog and help. Each window on the document (the first,
// and any opened with "New Window") holds the host; the document lives until the last of them
// has closed, and closing that last one stops the session first. The document's view codes and
// update hints reach every window's view; the views' own commands refresh every other view too.
// One view's timer drives the document's 250 ms session timer, so its tick count stays true
// however many windows are open.
//
// Threads: the user-interface thread only. The document's threads reach the views only through
// the seam, which queues their codes to this thread.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/session_services.h"
#include "session/peloran_doc.h"
#include "ui/peloran_view.h"
#include "ui/qt_configuration_dialog.h"
#include "ui/qt_program_help.h"
#include "ui/qt_user_interface.h"

class CSessionHost final {
 public:
  CSessionHost(SessionServices& services, const QString& title);
  // Stops the session if it still runs (waiting for its threads), then ends the document.
  ~CSessionHost();

  CSessionHost(const CSessionHost&) = delete;
  CSessionHost& operator=(const CSessionHost&) = delete;

  CPeloranDoc& Document() { return *doc_; }
  CQtUserInterface& UserInterface() { return ui_; }
  CQtConfigurationDialog& Configuration() { return *dialog_; }
  CQtProgramHelp& Help() { return help_; }
  // The document's title: "Pelrn<n>" or the replayed file's name.
  const QString& Title() const { return title_; }

  // A window's view joins or leaves the document; the first view left takes the session timer
  // and carries the dialogs.
  void AddView(CPeloranView* view);
  void RemoveView(CPeloranView* view);
  const std::vector<CPeloranView*>& Views() const { return views_; }
  // The caption of the window whose view is `view`: the title (the data file's name once the
  // session has its files), with ":<n>" when the document has several windows.
  QString WindowTitle(const CPeloranView* view) const;
  void UpdateAllViews(unsigned hint);

  // Stops the session, waiting for its threads while events go on; true when the windows may
  // close.
  bool StopSession();

  // The window's question for a patient outside the set's studied population.
  static std::string OutsidePopulationQuestion(const std::string& refusal);

 private:
  void AttachDialogsTo(CPeloranView* view);
  void RetitleWindows();
  void FollowSessionFile();

  QString title_;
  QString shownTitle_;
  CQtUserInterface ui_;
  CQtProgramHelp help_;
  std::unique_ptr<CQtConfigurationDialog> dialog_;
  std::unique_ptr<CPeloranDoc> doc_;
  std::vector<CPeloranView*> views_;
  bool stopped_ = false;
};
