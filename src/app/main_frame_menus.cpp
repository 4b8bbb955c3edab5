// The main window's menus, toolbar and status bar, and the enabling of their commands.
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QWhatsThis>

#include "app/main_frame.h"
#include "platform/system_mode.h"
#include "ui/edit_commands.h"

namespace {

const QString kIdlePrompt = QStringLiteral("For Help, press F1");
// Minimised session windows are lined up along the bottom of the area this wide each.
constexpr int kIconWidth = 160;

}  // namespace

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

QMenu* CMainFrame::Menu(const QString& title) const {
  for (QAction* entry : menuBar()->actions()) {
    if (entry->text() == title && entry->menu() != nullptr) {
      return entry->menu();
    }
  }
  return nullptr;
}

void CMainFrame::BuildMenus() {
  BuildFileMenu();
  BuildEditMenu();
  BuildViewMenu();
  BuildWindowMenu();
  BuildOptionsMenu();
  BuildHelpMenu();
}

void CMainFrame::BuildFileMenu() {
  fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* newAction = MakeAction(QStringLiteral("new"), QStringLiteral("&New"), QString(),
                                  [this] { NewSession(); });
  newAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  newAction->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  QAction* open = MakeAction(QStringLiteral("open"), QStringLiteral("&Open..."), QString(),
                             [this] { OnOpen(); });
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  QAction* close = MakeAction(QStringLiteral("close"), QStringLiteral("&Close"), QString(), [this] {
    if (QMdiSubWindow* active = area_->activeSubWindow()) {
      active->close();
    }
  });
  QAction* print = MakeAction(QStringLiteral("print"), QStringLiteral("&Print..."), QString(),
                              [this] { OnPrint(); });
  print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  print->setIcon(QIcon(QStringLiteral(":/print.svg")));
  QAction* preview = MakeAction(QStringLiteral("printpreview"), QStringLiteral("Print Pre&view"),
                                QString(), [this] { OnPrintPreview(); });
  QAction* setup = MakeAction(QStringLiteral("printsetup"), QStringLiteral("P&rint Setup..."),
                              QString(), [this] { printer_.Setup(this); });
  fileMenu_->addAction(newAction);
  fileMenu_->addAction(open);
  fileMenu_->addAction(close);
  QAction* printSeparator = fileMenu_->addSeparator();
  fileMenu_->addAction(print);
  fileMenu_->addAction(preview);
  fileMenu_->addAction(setup);
  sessionOnly_.insert(sessionOnly_.end(), {close, printSeparator, print, preview});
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
}

void CMainFrame::BuildEditMenu() {
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  const std::array<std::tuple<const char*, const char*, QKeySequence, void (*)(QWidget*)>, 4>
      commands = {{{"undo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), &CEditCommands::Undo},
                   {"cut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), &CEditCommands::Cut},
                   {"copy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &CEditCommands::Copy},
                   {"paste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), &CEditCommands::Paste}}};
  for (const auto& [name, text, keys, command] : commands) {
    QAction* action = MakeAction(QString::fromLatin1(name), QString::fromLatin1(text), QString(),
                                 [command = command] { command(QApplication::focusWidget()); });
    action->setShortcut(keys);
    edit->addAction(action);
    if (std::string_view(name) == "undo") {
      edit->addSeparator();
    }
  }
  connect(edit, &QMenu::aboutToShow, this, [this] { UpdateEditEnabling(); });
  sessionOnly_.push_back(edit->menuAction());
}

void CMainFrame::BuildViewMenu() {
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
}

void CMainFrame::BuildWindowMenu() {
  windowMenu_ = menuBar()->addMenu(QStringLiteral("&Window"));
  windowMenu_->addAction(MakeAction(QStringLiteral("newwindow"), QStringLiteral("&New Window"),
                                    QString(), [this] { NewWindow(); }));
  windowMenu_->addAction(MakeAction(QStringLiteral("cascade"), QStringLiteral("&Cascade"),
                                    QString(), [this] { area_->cascadeSubWindows(); }));
  windowMenu_->addAction(MakeAction(QStringLiteral("tile"), QStringLiteral("&Tile"), QString(),
                                    [this] { area_->tileSubWindows(); }));
  windowMenu_->addAction(MakeAction(QStringLiteral("arrange"), QStringLiteral("&Arrange Icons"),
                                    QString(), [this] { ArrangeIcons(); }));
  connect(windowMenu_, &QMenu::aboutToShow, this, [this] { FillWindowList(); });
  sessionOnly_.push_back(windowMenu_->menuAction());

  // F6 and Shift+F6: the next and the previous pane, here the session windows in turn.
  QAction* next = MakeAction(QStringLiteral("nextpane"), QStringLiteral("Next pane"), QString(),
                             [this] { area_->activateNextSubWindow(); });
  next->setShortcut(QKeySequence(Qt::Key_F6));
  addAction(next);
  QAction* previous = MakeAction(QStringLiteral("previouspane"), QStringLiteral("Previous pane"),
                                 QString(), [this] { area_->activatePreviousSubWindow(); });
  previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
  addAction(previous);
}

void CMainFrame::BuildOptionsMenu() {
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
  sessionOnly_.push_back(options->menuAction());
}

void CMainFrame::BuildHelpMenu() {
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(MakeAction(QStringLiteral("helptopics"), QStringLiteral("&Help Topics"),
                             QString(), [this] { help_.ShowHelp(); }));
  QAction* program =
      MakeAction(QStringLiteral("programfunction"), QStringLiteral("&Program function"),
                 QStringLiteral("Explain program functionality"), [this] {
                   if (CChildFrame* session = ActiveSession()) {
                     session->View().OnProgramFunction();
                   }
                 });
  help->addAction(program);
  sessionOnly_.push_back(program);
  help->addAction(MakeAction(QStringLiteral("about"), QStringLiteral("&About peloran..."),
                             QString(), [this] { OnAbout(); }));
  Action(QStringLiteral("about"))->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));

  // The keys of the accelerator table: F1 help on the control with the focus, Shift+F1 help on
  // the control the pointer then clicks.
  QAction* contextHelp = MakeAction(QStringLiteral("help"), QStringLiteral("Help"), QString(),
                                    [this] { OnContextHelp(); });
  contextHelp->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(contextHelp);
  QAction* pointerHelp = MakeAction(QStringLiteral("contexthelp"), QStringLiteral("Context help"),
                                    QString(), [] { QWhatsThis::enterWhatsThisMode(); });
  pointerHelp->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
  pointerHelp->setIcon(style()->standardIcon(QStyle::SP_TitleBarContextHelpButton));
  addAction(pointerHelp);
}

void CMainFrame::BuildToolbar() {
  auto* bar = addToolBar(QStringLiteral("Toolbar"));
  bar->setObjectName(QStringLiteral("toolbar"));
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->addAction(Action(QStringLiteral("new")));
  bar->addAction(Action(QStringLiteral("open")));
  // The toolbar's print button stays while no session is open, disabled.
  QAction* print = MakeAction(QStringLiteral("toolbarprint"), QStringLiteral("Print"), QString(),
                              [this] { OnPrint(); });
  print->setIcon(QIcon(QStringLiteral(":/print.svg")));
  print->setToolTip(QStringLiteral("Print"));
  sessionCommands_.push_back(print);
  bar->addAction(print);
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
  QAction* pointerHelp = Action(QStringLiteral("contexthelp"));
  pointerHelp->setStatusTip(QStringLiteral("Explain program functionality"));
  bar->addAction(pointerHelp);
  // Buttons with a picture show only the picture; the others their short name.
  bar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
  for (QAction* action : bar->actions()) {
    if (auto* button = bar->widgetForAction(action)) {
      button->setToolTip(action->toolTip());
    }
  }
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

void CMainFrame::FillWindowList() {
  for (QAction* entry : windowListActions_) {
    windowMenu_->removeAction(entry);
    entry->deleteLater();
  }
  windowListActions_.clear();
  const QList<QMdiSubWindow*> windows = area_->subWindowList();
  if (windows.isEmpty()) {
    return;
  }
  windowListActions_.push_back(windowMenu_->addSeparator());
  for (qsizetype i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* window = windows[i];
    QAction* entry =
        windowMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()));
    entry->setCheckable(true);
    entry->setChecked(window == area_->activeSubWindow());
    connect(entry, &QAction::triggered, this, [this, window] {
      if (area_->subWindowList().contains(window)) {
        area_->setActiveSubWindow(window);
      }
    });
    windowListActions_.push_back(entry);
  }
}

// The minimised session windows in a row along the bottom of the area, in window order.
void CMainFrame::ArrangeIcons() {
  int left = 0;
  for (QMdiSubWindow* window : area_->subWindowList()) {
    if (!window->isMinimized()) {
      continue;
    }
    const int height = window->height();
    window->move(left, area_->viewport()->height() - height);
    left += std::max(kIconWidth, window->width());
  }
}

void CMainFrame::UpdateEditEnabling() {
  const bool session = ActiveSession() != nullptr;
  const CEditCommands::Enabling enabling =
      CEditCommands::EnablingFor(session ? QApplication::focusWidget() : nullptr);
  Action(QStringLiteral("undo"))->setEnabled(enabling.undo);
  Action(QStringLiteral("cut"))->setEnabled(enabling.cut);
  Action(QStringLiteral("copy"))->setEnabled(enabling.copy);
  Action(QStringLiteral("paste"))->setEnabled(enabling.paste);
}

void CMainFrame::UpdateCommandEnabling() {
  CChildFrame* session = ActiveSession();
  const bool anySession = session != nullptr;
  for (QAction* action : sessionOnly_) {
    action->setVisible(anySession);
  }
  for (QAction* action : sessionCommands_) {
    action->setEnabled(anySession);
  }
  Action(QStringLiteral("print"))->setEnabled(anySession);
  Action(QStringLiteral("printpreview"))->setEnabled(anySession);
  const bool modes = session == nullptr || session->View().ModeCommandsEnabled();
  const bool events = session != nullptr && session->View().EventCommandsEnabled();
  for (QAction* action : modeActions_) {
    action->setEnabled(modes);
  }
  for (QAction* action : eventActions_) {
    action->setEnabled(events);
  }
  UpdateEditEnabling();
}
