#include "ui/qt_program_help.h"

#include <QScrollBar>

#include "session/peloran_doc.h"
#include "ui/view_help.h"

namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One section per control of the session window, each under the anchor of its topic.
QString ControlSections() {
  QString html = QStringLiteral("<h3>The controls of the session window</h3>");
  for (const view_help::Section& section : view_help::Sections()) {
    const int topic = section.ids.front() + view_help::kTopicOffset;
    html +=
        QStringLiteral("<h4><a name=\"%1\"></a>%2</h4><p>%3</p>")
            .arg(CQtProgramHelp::AnchorOf(topic), FromView(section.title), FromView(section.text));
  }
  return html;
}

}  // namespace

CQtProgramHelp::CQtProgramHelp(QWidget* parent) : parent_(parent) {}

CQtProgramHelp::~CQtProgramHelp() {
  delete viewer_.data();
}

void CQtProgramHelp::ExplainProgramFunctionality() {
  QMetaObject::invokeMethod(
      this, [this] { ShowHelp(); }, Qt::QueuedConnection);
}

QString CQtProgramHelp::HelpPage() {
  QString terms = QString::fromLatin1(CPeloranDoc::kTermsOfUsage.data(),
                                      static_cast<qsizetype>(CPeloranDoc::kTermsOfUsage.size()));
  terms.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
  return QStringLiteral("<h2><a name=\"") + AnchorOf(view_help::kViewTopic) +
         QStringLiteral(
             "\"></a>Peloran: how the program works</h2>"
             "<h3>Terms of usage</h3><p>") +
         terms +
         QStringLiteral(
             "</p><h3>A session</h3>"
             "<p>Each window is one session, one patient case. Options &gt; Simulation mode, Real "
             "mode or Track mode starts it: accept the terms of usage, check the configuration "
             "dialog and press Start, then press Start in the prompt area when the patient is "
             "ready. Every question of the program and its devices appears in the prompt area "
             "above the graphs and is answered with its buttons or its value field.</p>"
             "<h3>Keys</h3><ul>"
             "<li>F2: next target mode (plasma, effect site, bolus/infusion)</li>"
             "<li>F3: closed loop on or off, or the next closed-loop set-up step</li>"
             "<li>F4: change syringe</li><li>F5: simulate as fast as possible</li>"
             "<li>F7: alarm sound</li><li>F9: pause the infusion</li>"
             "<li>Alt+Shift+F1: this page</li>"
             "<li>F1: the section of this page on the field that has the focus; Shift+F1, "
             "then a click: the section on the control clicked</li>"
             "<li>F6, Shift+F6: the next or the previous session window</li>"
             "<li>Ctrl+N new session window, Ctrl+O open a recording, Ctrl+P print the "
             "session window</li></ul>"
             "<h3>Patients outside a set's population</h3><p>A parameter set was fitted on "
             "people of some age, weight and height. For a patient outside that range the "
             "program asks whether to go on, naming the set, the covariate and its range; "
             "No, the default, keeps the session from starting. Yes goes on and records the "
             "choice in the PK report and the session data file.</p>"
             "<h3>Windows and printing</h3><p>Window &gt; New Window shows the same session in "
             "a second window. File &gt; Print prints the session window with its values and "
             "trend graphs on one page; Print Preview shows the page first.</p>"
             "<h3>Value fields</h3><p>Click a field, type the number and press Enter. Escape "
             "puts the shown value back; a value outside the field's range is refused.</p>"
             "<h3>Files</h3><p>A session writes its data file (.plr), error log (.err), PK "
             "report (.pk) and the monitor files under the name chosen in the configuration "
             "dialog. Open a .plr file, or drop it on the window, to replay it.</p>") +
         ControlSections();
}

QString CQtProgramHelp::AnchorOf(int topic) {
  return FromView(view_help::AnchorPrefix()) + QString::number(topic);
}

void CQtProgramHelp::ShowHelp() {
  ShowTopic(view_help::kViewTopic);
}

void CQtProgramHelp::ShowTopic(int topic) {
  if (viewer_ == nullptr) {
    viewer_ = new QTextBrowser(parent_);
    viewer_->setWindowFlag(Qt::Window);
    viewer_->setWindowTitle(QStringLiteral("peloran help"));
    viewer_->setHtml(HelpPage());
    viewer_->resize(640, 560);
  }
  viewer_->show();
  viewer_->raise();
  // A control's topic opens the section that explains it (several controls may share one).
  const std::optional<int> section = view_help::TopicOfControl(topic - view_help::kTopicOffset);
  shownTopic_ = section ? topic : view_help::kViewTopic;
  if (section) {
    viewer_->scrollToAnchor(AnchorOf(*section));
  } else {
    viewer_->verticalScrollBar()->setValue(0);
  }
}
