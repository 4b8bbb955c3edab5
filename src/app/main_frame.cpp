#include "app/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>

#include "app/about_box.h"
#include "app/window_placement.h"
#include "platform/system_mode.h"

namespace {

constexpr int kCommandRefreshMs = 250;
const QString kIdlePrompt = QStringLiteral("For Help, press F1");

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
  UpdateCommandEnabling();
  if (splash != nullptr) {
    splash->ShowSplash(this);
  }
}

CMainFrame::~CMainFrame() {
  disconnect(area_, nullptr, this, nullptr);
  for (CChildFrame* session : Sessions()) {
    delete session;
  }
}

QAction* CMainFrame::MakeAction(const QString& name, const QString& text, const QString& tip,
                                std::function<void()> action) {
  auto* made = new QAction(text, this);
  made->setObjectName(name);
  if (!tip.isEmpty()) {
    const qsizetype split = tip.indexOf(QLatin1Char('\n'));
    made->setStatusTip(tip.left(split).trimmed());
    made->setToolTip(split < 0 ? tip : tip.mid(split + 1).trimmed());
  }
  connect(made, &QAction::triggered, this, std::move(action));
  actions_.push_back(made);
  return made;
}

QAction* CMainFrame::Action(const QString& name) const {
  for (QAction* action : actions_) {
    if (action->objectName() == name) {
      return action;
    }
  }
  return nullptr;
}

void CMainFrame::BuildMenus() {
  fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* newAction = MakeAction(QStringLiteral("new"), QStringLiteral("&New"), QString(),
                                  [this] { NewSession(); });
  newAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  QAction* open = MakeAction(QStringLiteral("open"), QStringLiteral("&Open..."), QString(),
                             [this] { OnOpen(); });
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  QAction* close = MakeAction(QStringLiteral("close"), QStringLiteral("&Close"), QString(), [this] {
    if (QMdiSubWindow* active = area_->activeSubWindow()) {
      active->close();
    }
  });
  fileMenu_->addAction(newAction);
  fileMenu_->addAction(open);
  fileMenu_->addAction(close);
  recentSeparator_ = fileMenu_->addSeparator();
  for (int i = 0; i < kRecentFileCount; ++i) {
    QAction* recent = MakeAction(QStringLiteral("recent%1").arg(i), QString(), QString(),
                                 [this, i] { OpenRecording(recentFiles_.value(i)); });
    recent->setVisible(false);
    recentActions_.push_back(recent);
    fileMenu_->addAction(recent);
  }
  fileMenu_->addSeparator();
  fileMenu_->addAction(MakeAction(QStringLiteral("exit"), QStringLiteral("E&xit"), QString(),
                                  [this] { this->close(); }));

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  QAction* toolbar =
      MakeAction(QStringLiteral("toolbar"), QStringLiteral("&Toolbar"), QString(), [] {});
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  QAction* status =
      MakeAction(QStringLiteral("statusbar"), QStringLiteral("&Status Bar"), QString(), [] {});
  status->setCheckable(true);
  status->setChecked(true);
  connect(toolbar, &QAction::toggled, this, [this](bool on) {
    if (auto* bar = findChild<QToolBar*>()) {
      bar->setVisible(on);
    }
  });
  connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
  view->addAction(toolbar);
  view->addAction(status);

  QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
  window->addAction(MakeAction(QStringLiteral("cascade"), QStringLiteral("&Cascade"), QString(),
                               [this] { area_->cascadeSubWindows(); }));
  window->addAction(MakeAction(QStringLiteral("tile"), QStringLiteral("&Tile"), QString(),
                               [this] { area_->tileSubWindows(); }));

  QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
  const std::array<std::tuple<const char*, const char*, const char*, std::uint32_t>, 3> modes = {
      {{"simulation", "&Simulation mode", "Select simulation mode \n Simulation mode",
        system_mode::kSimulation},
       {"real", "&Real mode", "Select real mode \n Real mode", system_mode::kReal},
       {"track", "&Track mode", "Select file track mode \n File track mode", system_mode::kTrack}}};
  for (const auto& [name, text, tip, mode] : modes) {
    QAction* action =
        MakeAction(QString::fromLatin1(name), QString::fromLatin1(text), QString::fromLatin1(tip),
                   [this, mode = mode] { OnModeCommand(mode); });
    modeActions_.push_back(action);
    options->addAction(action);
  }
  QAction* calculation =
      MakeAction(QStringLiteral("calculation"), QStringLiteral("&Calculation mode"),
                 QStringLiteral("Calculate on recorded data\nTrack with calculation"), [] {});
  calculation->setEnabled(false);
  options->addAction(calculation);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  QAction* topics = MakeAction(QStringLiteral("helptopics"), QStringLiteral("&Help Topics"),
                               QString(), [this] { help_.ShowHelp(); });
  topics->setShortcut(QKeySequence(Qt::Key_F1));
  help->addAction(topics);
  QAction* pointerHelp = MakeAction(QStringLiteral("contexthelp"), QStringLiteral("What's &This?"),
                                    QString(), [] { QWhatsThis::enterWhatsThisMode(); });
  pointerHelp->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
  help->addAction(pointerHelp);
  QAction* program =
      MakeAction(QStringLiteral("programfunction"), QStringLiteral("&Program function"),
                 QStringLiteral("Explain program functionality"), [this] {
                   if (CChildFrame* session = ActiveSession()) {
                     session->View().OnProgramFunction();
                   }
                 });
  help->addAction(program);
  help->addAction(MakeAction(QStringLiteral("about"), QStringLiteral("&About peloran..."),
                             QString(), [this] { OnAbout(); }));
}

void CMainFrame::BuildToolbar() {
  auto* bar = addToolBar(QStringLiteral("Toolbar"));
  bar->setObjectName(QStringLiteral("toolbar"));
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->addAction(Action(QStringLiteral("new")));
  bar->addAction(Action(QStringLiteral("open")));
  bar->addSeparator();
  for (QAction* mode : modeActions_) {
    bar->addAction(mode);
  }
  bar->addAction(Action(QStringLiteral("calculation")));
  bar->addSeparator();
  using Event = CPeloranView::UserEvent;
  const std::array<std::tuple<const char*, const char*, Event>, 7> events = {
      {{"intubation", "Intubation\nTube", Event::kIntubation},
       {"incision", "Incision\nIncision", Event::kIncision},
       {"coagulation", "Coagulation\nCoagulation", Event::kCoagulation},
       {"movement", "Patient Movement\nMovement", Event::kMovement},
       {"unconscious", "Loss of consciousness\nUnconscious", Event::kLossOfConsciousness},
       {"conscious", "Regained consciousness\nConscious", Event::kConsciousnessRegained},
       {"usermessage", "Add user message\nGeneral", Event::kGeneral}}};
  for (const auto& [name, tip, event] : events) {
    const QString tipText = QString::fromLatin1(tip);
    QAction* action = MakeAction(QString::fromLatin1(name), tipText.section(QLatin1Char('\n'), 1),
                                 tipText, [this, event = event] { OnUserEvent(event); });
    eventActions_.push_back(action);
    bar->addAction(action);
  }
  bar->addSeparator();
  bar->addAction(Action(QStringLiteral("about")));
}

void CMainFrame::BuildStatusBar() {
  statusBar()->showMessage(kIdlePrompt);
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    if (message.isEmpty()) {
      statusBar()->showMessage(kIdlePrompt);
    }
  });
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* pane = new QLabel(QString::fromLatin1(indicator));
    pane->setObjectName(QString::fromLatin1(indicator));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    statusBar()->addPermanentWidget(pane);
  }
}

CChildFrame* CMainFrame::AddSession(const QString& title) {
  auto* frame = new CChildFrame(services_, title);
  area_->addSubWindow(frame);
  frame->showMaximized();
  area_->setActiveSubWindow(frame);
  return frame;
}

CChildFrame* CMainFrame::NewSession() {
  return AddSession(QStringLiteral("Pelrn%1").arg(++documentNumber_));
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

void CMainFrame::UpdateCommandEnabling() {
  CChildFrame* session = ActiveSession();
  const bool modes = session == nullptr || session->View().ModeCommandsEnabled();
  const bool events = session != nullptr && session->View().EventCommandsEnabled();
  for (QAction* action : modeActions_) {
    action->setEnabled(modes);
  }
  for (QAction* action : eventActions_) {
    action->setEnabled(events);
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
