#include "app/main_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>

#include "app/about_box.h"
#include "app/window_placement.h"
#include "platform/system_mode.h"
#include "ui/view_texts.h"

namespace {

constexpr int kCommandRefreshMs = 250;
// The size the form was laid out for, within the screen.
constexpr QSize kPreferredSize{1280, 800};

QSize DefaultSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? kPreferredSize
                           : kPreferredSize.boundedTo(screen->availableGeometry().size());
}

}  // namespace

CMainFrame::CMainFrame(SessionServices& services, CSplashWindow* splash, QWidget* parent)
    : QMainWindow(parent), services_(services), area_(new QMdiArea) {
  Q_INIT_RESOURCE(peloran);
  setWindowTitle(QStringLiteral("peloran"));
  setWindowIcon(QIcon(QStringLiteral(":/peloran.svg")));
  setCentralWidget(area_);
  setAcceptDrops(true);
  BuildMenus();
  BuildToolbar();
  BuildStatusBar();
  // The maximised session window adds its title to the caption: "peloran - [Pelrn1]".
  connect(area_, &QMdiArea::subWindowActivated, this, [this] { UpdateCommandEnabling(); });
  auto* refresh = new QTimer(this);
  connect(refresh, &QTimer::timeout, this, [this] { UpdateCommandEnabling(); });
  refresh->start(kCommandRefreshMs);
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateEditEnabling(); });
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { UpdateEditEnabling(); });
  UpdateCommandEnabling();
  resize(DefaultSize());
  if (splash != nullptr) {
    splash->ShowSplash(this);
  }
}

CMainFrame::~CMainFrame() {
  disconnect(area_, nullptr, this, nullptr);
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(QApplication::clipboard(), nullptr, this, nullptr);
  for (CChildFrame* session : Sessions()) {
    delete session;
  }
}

CChildFrame* CMainFrame::AddWindow(CChildFrame* frame) {
  // One help viewer for the whole program.
  frame->View().SetHelpOpener([this](int topic) { help_.ShowTopic(topic); });
  connect(&frame->View(), &CPeloranView::CommandStateChanged, this,
          [this] { UpdateCommandEnabling(); });
  area_->addSubWindow(frame);
  frame->showMaximized();
  area_->setActiveSubWindow(frame);
  UpdateCommandEnabling();
  return frame;
}

CChildFrame* CMainFrame::AddSession(const QString& title) {
  return AddWindow(new CChildFrame(services_, title));
}

CChildFrame* CMainFrame::NewSession() {
  return AddSession(QStringLiteral("Pelrn%1").arg(++documentNumber_));
}

CChildFrame* CMainFrame::NewWindow() {
  CChildFrame* active = ActiveSession();
  if (active == nullptr) {
    return nullptr;
  }
  return AddWindow(new CChildFrame(active->Host()));
}

bool CMainFrame::IsRecording(const QString& path) {
  return path.endsWith(QStringLiteral(".plr"), Qt::CaseInsensitive);
}

CChildFrame* CMainFrame::OpenRecording(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isFile()) {
    return nullptr;
  }
  CChildFrame* frame = AddSession(info.fileName());
  frame->Document().StartSession(system_mode::kTrack, info.absoluteFilePath().toStdString());
  AddRecentFile(info.absoluteFilePath());
  return frame;
}

void CMainFrame::AddRecentFile(const QString& path) {
  recentFiles_.removeAll(path);
  recentFiles_.prepend(path);
  while (recentFiles_.size() > kRecentFileCount) {
    recentFiles_.removeLast();
  }
  for (int i = 0; i < kRecentFileCount; ++i) {
    QAction* action = recentActions_[static_cast<std::size_t>(i)];
    action->setVisible(i < recentFiles_.size());
    if (i < recentFiles_.size()) {
      action->setText(
          QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(recentFiles_[i]).fileName()));
    }
  }
}

CChildFrame* CMainFrame::ActiveSession() const {
  return qobject_cast<CChildFrame*>(area_->activeSubWindow());
}

std::vector<CChildFrame*> CMainFrame::Sessions() const {
  std::vector<CChildFrame*> sessions;
  for (QMdiSubWindow* window : area_->subWindowList()) {
    if (auto* frame = qobject_cast<CChildFrame*>(window)) {
      sessions.push_back(frame);
    }
  }
  return sessions;
}

void CMainFrame::OnOpen() {
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                    QStringLiteral("Peloran Files (*.plr)"));
  OpenRecording(path);
}

void CMainFrame::OnAbout() {
  CAboutBox box(this);
  box.exec();
}

// The printed page's heading: the session window and the time of printing.
QString CMainFrame::PrintHeading(CChildFrame& session) {
  return session.windowTitle() + QStringLiteral("   ") +
         QString::fromStdString(view_text::DateAndTime(session.Document().GetClock().LocalNow()));
}

void CMainFrame::OnPrint() {
  if (CChildFrame* session = ActiveSession()) {
    printer_.Print(session->View(), PrintHeading(*session), this);
  }
}

void CMainFrame::OnPrintPreview() {
  if (CChildFrame* session = ActiveSession()) {
    printer_.Preview(session->View(), PrintHeading(*session), this);
  }
}

void CMainFrame::OnContextHelp() {
  if (CChildFrame* session = ActiveSession()) {
    session->View().OnContextHelp();
    return;
  }
  help_.ShowHelp();
}

void CMainFrame::OnModeCommand(std::uint32_t runMode) {
  CChildFrame* session = ActiveSession();
  if (session == nullptr) {
    session = NewSession();
  }
  session->View().OnModeCommand(runMode);
  UpdateCommandEnabling();
}

void CMainFrame::OnUserEvent(CPeloranView::UserEvent event) {
  if (CChildFrame* session = ActiveSession()) {
    session->View().OnUserEvent(event);
  }
}

std::string CMainFrame::PlacementRecord() const {
  window_placement::Placement placement;
  placement.maximized = isMaximized();
  placement.showCommand = isMinimized()   ? window_placement::kShowMinimized
                          : isMaximized() ? window_placement::kShowMaximized
                                          : window_placement::kShowNormal;
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  placement.left = normal.left();
  placement.top = normal.top();
  placement.right = normal.left() + normal.width();
  placement.bottom = normal.top() + normal.height();
  return window_placement::Format(placement);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    services_.settings.SetText(window_placement::kSection, window_placement::kName,
                               PlacementRecord());
  }
  closing_ = true;
  for (CChildFrame* session : Sessions()) {
    if (!session->StopSession()) {
      closing_ = false;
      event->ignore();
      return;
    }
  }
  area_->closeAllSubWindows();
  event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile() && IsRecording(url.toLocalFile())) {
      event->acceptProposedAction();
      return;
    }
  }
}

void CMainFrame::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile() && IsRecording(url.toLocalFile())) {
      OpenRecording(url.toLocalFile());
    }
  }
  event->acceptProposedAction();
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
}
