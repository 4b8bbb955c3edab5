#include "ui/qt_program_help.h"

#include "session/peloran_doc.h"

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
  return QStringLiteral(
             "<h2>Peloran: how the program works</h2>"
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
             "<li>Alt+Shift+F1: this page</li></ul>"
             "<h3>Value fields</h3><p>Click a field, type the number and press Enter. Escape "
             "puts the shown value back; a value outside the field's range is refused.</p>"
             "<h3>Files</h3><p>A session writes its data file (.plr), error log (.err), PK "
             "report (.pk) and the monitor files under the name chosen in the configuration "
             "dialog. Open a .plr file, or drop it on the window, to replay it.</p>");
}

void CQtProgramHelp::ShowHelp() {
  if (viewer_ == nullptr) {
    viewer_ = new QTextBrowser(parent_);
    viewer_->setWindowFlag(Qt::Window);
    viewer_->setWindowTitle(QStringLiteral("peloran help"));
    viewer_->setHtml(HelpPage());
    viewer_->resize(640, 560);
  }
  viewer_->show();
  viewer_->raise();
}
