// The main window's commands beyond the session's own: the menus with and without a session
// window, printing the session window, the Edit menu on the focused field, "New Window" on the
// same session, and the help for the control with the focus or under the pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QWhatsThis>

#include "app/main_frame.h"
#include "ui/view_help.h"
#include "ui/view_printer.h"
#include "ui_test_support.h"

namespace {

class MainFrameCommandsTest : public ::testing::Test {
 protected:
  MainFrameCommandsTest() : frame(parts.services, nullptr) {
    frame.resize(1280, 800);
    frame.show();
    QApplication::setActiveWindow(&frame);
  }

  std::vector<std::string> VisibleMenus() const {
    std::vector<std::string> titles;
    for (QAction* entry : frame.menuBar()->actions()) {
      if (entry->isVisible()) {
        titles.push_back(entry->text().toStdString());
      }
    }
    return titles;
  }
  std::vector<std::string> VisibleEntries(const QString& menu) const {
    std::vector<std::string> texts;
    for (QAction* entry : frame.Menu(menu)->actions()) {
      if (entry->isVisible() && !entry->isSeparator()) {
        texts.push_back(entry->text().toStdString());
        if (!entry->shortcut().isEmpty()) {
          texts.back() += "\t" + entry->shortcut().toString().toStdString();
        }
      }
    }
    return texts;
  }
  QAction* Act(const char* name) { return frame.Action(QString::fromLatin1(name)); }
  // Gives `widget` the focus as a click would (the help viewer may have been the active window).
  void Focus(QWidget* widget) {
    if (QTextBrowser* viewer = frame.Help().Viewer()) {
      viewer->hide();
    }
    frame.activateWindow();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&frame);
    widget->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
  }

  ui_testing::SessionWindowParts parts;
  CMainFrame frame;
};

TEST_F(MainFrameCommandsTest, MenusWithoutAndWithASessionWindow) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(VisibleMenus(), (Texts{"&File", "&View", "&Help"}));
  EXPECT_EQ(VisibleEntries(QStringLiteral("&File")),
            (Texts{"&New\tCtrl+N", "&Open...\tCtrl+O", "P&rint Setup...", "E&xit"}));
  EXPECT_EQ(VisibleEntries(QStringLiteral("&Help")), (Texts{"&Help Topics", "&About peloran..."}));
  EXPECT_FALSE(Act("toolbarprint")->isEnabled());

  frame.NewSession();
  EXPECT_EQ(VisibleMenus(), (Texts{"&File", "&Edit", "&View", "&Window", "&Options", "&Help"}));
  EXPECT_EQ(VisibleEntries(QStringLiteral("&File")),
            (Texts{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Close", "&Print...\tCtrl+P",
                   "Print Pre&view", "P&rint Setup...", "E&xit"}));
  EXPECT_EQ(VisibleEntries(QStringLiteral("&Edit")),
            (Texts{"&Undo\tCtrl+Z", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}));
  EXPECT_EQ(VisibleEntries(QStringLiteral("&Window")),
            (Texts{"&New Window", "&Cascade", "&Tile", "&Arrange Icons"}));
  EXPECT_EQ(VisibleEntries(QStringLiteral("&Help")),
            (Texts{"&Help Topics", "&Program function", "&About peloran..."}));
  EXPECT_TRUE(Act("print")->isEnabled());
  EXPECT_TRUE(Act("toolbarprint")->isEnabled());
  EXPECT_EQ(Act("help")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(Act("contexthelp")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F1));

  frame.ActiveSession()->close();
  QCoreApplication::processEvents();
  frame.UpdateCommandEnabling();
  EXPECT_EQ(VisibleMenus(), (Texts{"&File", "&View", "&Help"}));
}

// The page holds the heading and the form scaled to fit with its proportions: on a page wider
// than the form, everything right of the scaled form stays blank paper.
TEST_F(MainFrameCommandsTest, PrintedPageShowsTheFormScaledToFit) {
  CChildFrame* session = frame.NewSession();
  CPeloranView& view = session->View();
  QCoreApplication::processEvents();
  ASSERT_FALSE(view.size().isEmpty());

  QImage page(3000, 1000, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    CViewPrinter::PaintPage(view, QStringLiteral("peloran - Pelrn1"), painter, page.rect());
  }
  const int headingHeight = 50;
  const double scale = std::min(3000.0 / view.width(), 950.0 / view.height());
  const int formRight = static_cast<int>(view.width() * scale);
  ASSERT_LT(formRight + 10, page.width());
  const auto inkIn = [&](int left, int top, int right, int bottom) {
    int ink = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        ink += page.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
      }
    }
    return ink;
  };
  EXPECT_GT(inkIn(0, 0, 600, headingHeight), 0);
  EXPECT_GT(inkIn(0, headingHeight, formRight, page.height()), 1000);
  EXPECT_EQ(inkIn(formRight + 2, headingHeight, page.width(), page.height()), 0);
}

TEST_F(MainFrameCommandsTest, PrintsTheSessionWindowIntoAOnePagePdf) {
  CChildFrame* session = frame.NewSession();
  QCoreApplication::processEvents();
  const std::string path = parts.dir.File("session.pdf");
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  ASSERT_TRUE(CViewPrinter::PrintTo(session->View(), session->windowTitle(), printer));
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray pdf = file.readAll();
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r"), 1) << pdf.left(2000).data();
  EXPECT_GT(pdf.size(), 10'000);

  // The frame's printer is set for the landscape form.
  EXPECT_EQ(frame.Printer().Printer().pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(MainFrameCommandsTest, EditMenuActsOnTheFocusedField) {
  CChildFrame* session = frame.NewSession();
  CPeloranView& view = session->View();
  QCoreApplication::processEvents();
  QApplication::clipboard()->setText(QStringLiteral("3.25x"));

  // The bolus field is enabled only in bolus/infusion mode; the prompt value field is a value
  // field the view keeps enabled here.
  CNumericEntry* value = view.Entry(view_id::kPromptValue);
  value->setEnabled(true);
  Focus(value);
  ASSERT_TRUE(value->IsEditing());
  frame.UpdateCommandEnabling();
  EXPECT_TRUE(Act("paste")->isEnabled());
  EXPECT_FALSE(Act("cut")->isEnabled());
  // The prompt's field keeps its text when entered, selected, so a paste replaces it. The Edit
  // menu opening over the field leaves it editing.
  const QString shownBefore = value->text();
  QFocusEvent menuOpens(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(value, &menuOpens);
  ASSERT_TRUE(value->IsEditing());
  Act("paste")->trigger();
  EXPECT_EQ(value->text().toStdString(), "3.25");
  frame.UpdateCommandEnabling();
  EXPECT_TRUE(Act("undo")->isEnabled());
  Act("undo")->trigger();
  EXPECT_EQ(value->text(), shownBefore);
  frame.UpdateCommandEnabling();
  EXPECT_FALSE(Act("undo")->isEnabled());

  // The status line is read-only: it copies, nothing else.
  auto* status = view.ControlAs<QLineEdit>(view_id::kStatusLine);
  Focus(status);
  status->selectAll();
  frame.UpdateCommandEnabling();
  EXPECT_TRUE(Act("copy")->isEnabled());
  EXPECT_FALSE(Act("cut")->isEnabled());
  EXPECT_FALSE(Act("paste")->isEnabled());
  EXPECT_FALSE(Act("undo")->isEnabled());
  Act("copy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), status->text());
  EXPECT_FALSE(status->text().isEmpty());
}

TEST_F(MainFrameCommandsTest, NewWindowShowsTheSameSessionInASecondWindow) {
  EXPECT_EQ(frame.NewWindow(), nullptr);
  CChildFrame* first = frame.NewSession();
  CChildFrame* second = frame.NewWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(&first->Document(), &second->Document());
  EXPECT_EQ(first->windowTitle().toStdString(), "Pelrn1:1");
  EXPECT_EQ(second->windowTitle().toStdString(), "Pelrn1:2");
  QCoreApplication::processEvents();
  EXPECT_TRUE(second->isMaximized());
  EXPECT_EQ(frame.windowTitle().toStdString(), "peloran - [Pelrn1:2]");
  // One timer drives the session's clock tick.
  EXPECT_TRUE(first->View().TimerRunning());
  EXPECT_FALSE(second->View().TimerRunning());

  // A command in one window shows in the other: the alarm-sound key.
  const bool alarm = first->Document().IsAlarmSoundOn();
  second->View().OnAlarmSound();
  EXPECT_NE(first->Document().IsAlarmSoundOn(), alarm);
  EXPECT_EQ(first->View().ControlAs<QPushButton>(view_id::kAlarm)->isChecked(), !alarm);
  // What the document asks of its views reaches both.
  first->Document().SetStoreInterval(7);
  first->UserInterface().PostViewCode(static_cast<int>(view_hint::kStoreInterval));
  QCoreApplication::processEvents();
  EXPECT_EQ(first->View().TextOf(view_id::kStoreText).toStdString(), "7 s");
  EXPECT_EQ(second->View().TextOf(view_id::kStoreText).toStdString(), "7 s");

  // F6 goes to the next window, Shift+F6 back.
  Act("nextpane")->trigger();
  EXPECT_EQ(frame.ActiveSession(), first);
  Act("previouspane")->trigger();
  EXPECT_EQ(frame.ActiveSession(), second);
  EXPECT_EQ(Act("nextpane")->shortcut(), QKeySequence(Qt::Key_F6));

  // Closing the first window leaves the session in the second, which takes the timer.
  first->close();
  QCoreApplication::processEvents();
  ASSERT_EQ(frame.Sessions().size(), 1u);
  EXPECT_EQ(frame.Sessions()[0], second);
  EXPECT_EQ(second->windowTitle().toStdString(), "Pelrn1");
  EXPECT_TRUE(second->View().TimerRunning());
  EXPECT_TRUE(second->IsLastWindow());
}

TEST_F(MainFrameCommandsTest, ArrangeIconsLinesUpTheMinimisedWindowsAlongTheBottom) {
  CChildFrame* first = frame.NewSession();
  CChildFrame* second = frame.NewSession();
  CChildFrame* open = frame.NewSession();
  open->showNormal();
  // Minimised, then dragged somewhere into the area.
  for (CChildFrame* window : {second, first}) {
    window->showMinimized();
    QCoreApplication::processEvents();
    window->move(300, window == first ? 100 : 200);
  }
  ASSERT_TRUE(first->isMinimized());
  const QRect openBefore = open->geometry();
  Act("arrange")->trigger();

  const int bottom = frame.Area().viewport()->height();
  EXPECT_EQ(first->geometry().bottom() + 1, bottom);
  EXPECT_EQ(second->geometry().bottom() + 1, bottom);
  EXPECT_EQ(first->x(), 0);
  EXPECT_GE(second->x(), first->x() + first->width());
  EXPECT_EQ(open->geometry(), openBefore);
}

TEST_F(MainFrameCommandsTest, HelpOpensAtTheSectionOfTheFocusedOrPointedControl) {
  CChildFrame* session = frame.NewSession();
  CPeloranView& view = session->View();
  QCoreApplication::processEvents();

  struct Case {
    int focused;
    int topic;
  };
  // F1 with the focus on a field: its section; on the status line: the status line's.
  for (const Case& c : {Case{view_id::kPromptValue, 1103 + view_help::kTopicOffset},
                        Case{view_id::kStatusLine, 1009 + view_help::kTopicOffset}}) {
    QWidget* control = view.Control(c.focused);
    control->setEnabled(true);
    Focus(control);
    QTest::keyClick(control, Qt::Key_F1);
    EXPECT_EQ(frame.Help().ShownTopic(), c.topic) << c.focused;
  }
  QTextBrowser* viewer = frame.Help().Viewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_GT(viewer->verticalScrollBar()->value(), 0);

  // Pointer help: a click on a lamp, on a caption beside a value, on the view's empty margin.
  const auto pointAt = [&](QWidget* target) {
    const QPoint inView = target->mapTo(&view, target->rect().center());
    QHelpEvent help(QEvent::WhatsThis, inView, view.mapToGlobal(inView));
    QApplication::sendEvent(&view, &help);
    return frame.Help().ShownTopic();
  };
  EXPECT_EQ(pointAt(view.Control(view_id::kPumpLamp + 1)), 1107 + view_help::kTopicOffset);
  EXPECT_EQ(pointAt(view.findChild<QLabel*>(QStringLiteral("1147"))),
            1147 + view_help::kTopicOffset);
  EXPECT_EQ(pointAt(view.findChild<QLabel*>(QStringLiteral("1118-caption"))),
            1118 + view_help::kTopicOffset);
  // In pointer-help mode a click asks for help instead of acting: the lamp's device stays.
  const int statusIndex = session->Document().GetStatusIndex();
  Act("contexthelp")->trigger();
  ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
  QTest::mouseClick(view.Control(view_id::kPumpLamp + 3), Qt::LeftButton);
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  EXPECT_EQ(frame.Help().ShownTopic(), 1109 + view_help::kTopicOffset);
  EXPECT_EQ(session->Document().GetStatusIndex(), statusIndex);
  // A disabled field has its help too (no session runs, so the target field is disabled).
  ASSERT_FALSE(view.Control(view_id::kPlasmaTarget)->isEnabled());
  Act("contexthelp")->trigger();
  QTest::mouseClick(view.Control(view_id::kPlasmaTarget), Qt::LeftButton);
  EXPECT_EQ(frame.Help().ShownTopic(), view_id::kPlasmaTarget + view_help::kTopicOffset);
  QHelpEvent margin(QEvent::WhatsThis, QPoint(1, 1), view.mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(&view, &margin);
  EXPECT_EQ(frame.Help().ShownTopic(), view_help::kViewTopic);
  EXPECT_EQ(viewer->verticalScrollBar()->value(), 0);

  // Without a session window F1 opens the page's top.
  session->close();
  QCoreApplication::processEvents();
  Act("help")->trigger();
  EXPECT_EQ(frame.Help().ShownTopic(), view_help::kViewTopic);
}

TEST(ViewHelpTest, EveryControlSectionIsOnTheHelpPageUnderItsTopic) {
  const QString page = CQtProgramHelp::HelpPage();
  EXPECT_TRUE(page.contains(QStringLiteral("name=\"topic131201\"")));
  for (const view_help::Section& section : view_help::Sections()) {
    const int topic = section.ids.front() + view_help::kTopicOffset;
    for (const int id : section.ids) {
      if (id != 0) {
        EXPECT_EQ(view_help::TopicOfControl(id), topic) << id;
      }
    }
    EXPECT_TRUE(page.contains(QStringLiteral("name=\"topic%1\"").arg(topic))) << topic;
  }
  EXPECT_EQ(view_help::TopicOfControl(1208), std::nullopt);
  EXPECT_EQ(view_help::TopicOfControl(0), std::nullopt);
}

}  // namespace
