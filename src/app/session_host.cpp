#include "app/session_host.h"

#include <QCoreApplication>
#include <QFileInfo>

CSessionHost::CSessionHost(SessionServices& services, const QString& title)
    : title_(title), help_(nullptr) {
  dialog_ = std::make_unique<CQtConfigurationDialog>(ui_, services.clock, services.lines);
  doc_ = std::make_unique<CPeloranDoc>(services.clock, ui_, services.settings, services.lines,
                                       *dialog_, help_, nullptr, &services.shared);
  dialog_->SetDocument(doc_.get());
  ui_.SetViewCodeHandler([this](int code) {
    FollowSessionFile();
    for (CPeloranView* view : std::vector<CPeloranView*>(views_)) {
      view->OnViewCode(code);
    }
  });
  ui_.SetUpdateHandler([this](unsigned hint) { UpdateAllViews(hint); });
  doc_->SetOutsidePopulationQuestion([this](const std::string& refusal) {
    return ui_.AskDefaultNo(OutsidePopulationQuestion(refusal));
  });
}

CSessionHost::~CSessionHost() {
  StopSession();
  ui_.SetViewCodeHandler({});
  ui_.SetUpdateHandler({});
  doc_.reset();
}

std::string CSessionHost::OutsidePopulationQuestion(const std::string& refusal) {
  return "The patient lies outside the population this parameter set was studied in:\r\n\r\n" +
         refusal +
         "\r\n\r\nGo on with this patient all the same? The PK report and the session data file "
         "will record that you chose to.";
}

void CSessionHost::AttachDialogsTo(CPeloranView* view) {
  ui_.SetDialogParent(view);
  dialog_->SetDialogParent(view);
}

void CSessionHost::AddView(CPeloranView* view) {
  view->SetAllViewsUpdater([this](unsigned hint) { UpdateAllViews(hint); });
  if (views_.empty()) {
    AttachDialogsTo(view);
  } else {
    // The first window's view drives the session timer.
    view->StopTimer();
  }
  views_.push_back(view);
  RetitleWindows();
}

void CSessionHost::RemoveView(CPeloranView* view) {
  const bool wasFirst = !views_.empty() && views_.front() == view;
  std::erase(views_, view);
  view->SetAllViewsUpdater({});
  if (views_.empty()) {
    AttachDialogsTo(nullptr);
    return;
  }
  if (wasFirst) {
    AttachDialogsTo(views_.front());
    if (view->TimerRunning()) {
      views_.front()->StartTimer();
    }
  }
  RetitleWindows();
}

void CSessionHost::RetitleWindows() {
  for (CPeloranView* view : views_) {
    if (QWidget* window = view->parentWidget()) {
      window->setWindowTitle(WindowTitle(view));
    }
  }
}

// Once the session has its files, its windows are named after its data file, as a desktop
// program names a window after the file it shows.
void CSessionHost::FollowSessionFile() {
  const std::string base = doc_->GetBaseFileName();
  if (base.empty()) {
    return;
  }
  const QString file = QFileInfo(QString::fromStdString(base + ".plr")).fileName();
  if (file != shownTitle_) {
    shownTitle_ = file;
    RetitleWindows();
  }
}

QString CSessionHost::WindowTitle(const CPeloranView* view) const {
  const QString& title = shownTitle_.isEmpty() ? title_ : shownTitle_;
  if (views_.size() < 2) {
    return title;
  }
  for (std::size_t i = 0; i < views_.size(); ++i) {
    if (views_[i] == view) {
      return title + QStringLiteral(":%1").arg(i + 1);
    }
  }
  return title;
}

void CSessionHost::UpdateAllViews(unsigned hint) {
  for (CPeloranView* view : std::vector<CPeloranView*>(views_)) {
    view->OnUpdate(hint);
  }
}

bool CSessionHost::StopSession() {
  if (stopped_) {
    return true;
  }
  if (!doc_->StopSession([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); })) {
    return false;
  }
  stopped_ = true;
  return true;
}
