#include "ui/qt_user_interface.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QThread>

namespace {

QMessageBox::Icon QtIcon(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::kInformation:
      return QMessageBox::Information;
    case platform::MessageIcon::kExclamation:
      return QMessageBox::Warning;
    case platform::MessageIcon::kQuestion:
      return QMessageBox::Question;
    case platform::MessageIcon::kStop:
      return QMessageBox::Critical;
    case platform::MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons QtButtons(platform::MessageButtons buttons) {
  switch (buttons) {
    case platform::MessageButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case platform::MessageButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case platform::MessageButtons::kYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case platform::MessageButtons::kRetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case platform::MessageButtons::kOk:
      break;
  }
  return QMessageBox::Ok;
}

// A box closed without a button (Escape, the window's close box) answers as nobody's answer:
// its last button.
platform::MessageAnswer Answer(int pressed, platform::MessageButtons buttons) {
  switch (pressed) {
    case QMessageBox::Ok:
      return platform::MessageAnswer::kOk;
    case QMessageBox::Yes:
      return platform::MessageAnswer::kYes;
    case QMessageBox::No:
      return platform::MessageAnswer::kNo;
    case QMessageBox::Retry:
      return platform::MessageAnswer::kRetry;
    case QMessageBox::Cancel:
      return platform::MessageAnswer::kCancel;
    default:
      break;
  }
  return platform::SafeAnswer(buttons);
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CQtUserInterface::CQtUserInterface(QObject* parent) : QObject(parent) {}

bool CQtUserInterface::OnOwnThread() const {
  return QThread::currentThread() == thread();
}

void CQtUserInterface::RunOnOwnThread(const std::function<void()>& work) {
  if (OnOwnThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

std::unique_ptr<QMessageBox> CQtUserInterface::MakeMessageBox(QWidget* parent,
                                                              const std::string& text,
                                                              platform::MessageIcon icon,
                                                              platform::MessageButtons buttons,
                                                              bool defaultNo) {
  QString shown = QString::fromUtf8(text.c_str());
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto box = std::make_unique<QMessageBox>(QtIcon(icon), QStringLiteral("peloran"), shown,
                                           QtButtons(buttons), parent);
  if (defaultNo && box->button(QMessageBox::No) != nullptr) {
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
  }
  return box;
}

platform::MessageAnswer CQtUserInterface::RunMessageBox(QWidget* parent, const std::string& text,
                                                        platform::MessageIcon icon,
                                                        platform::MessageButtons buttons,
                                                        bool defaultNo) {
  const std::unique_ptr<QMessageBox> box = MakeMessageBox(parent, text, icon, buttons, defaultNo);
  return Answer(box->exec(), buttons);
}

platform::MessageAnswer CQtUserInterface::AskOnOwnThread(std::string_view text,
                                                         platform::MessageIcon icon,
                                                         platform::MessageButtons buttons,
                                                         bool defaultNo) {
  const std::string owned(text);
  platform::MessageAnswer answer = platform::MessageAnswer::kCancel;
  RunOnOwnThread([&] {
    answer = runner_ ? runner_(owned, icon, buttons)
                     : RunMessageBox(dialogParent_, owned, icon, buttons, defaultNo);
  });
  return answer;
}

platform::MessageAnswer CQtUserInterface::ShowMessage(std::string_view text,
                                                      platform::MessageIcon icon,
                                                      platform::MessageButtons buttons) {
  return AskOnOwnThread(text, icon, buttons, false);
}

bool CQtUserInterface::AskDefaultNo(std::string_view text) {
  return AskOnOwnThread(text, platform::MessageIcon::kQuestion, platform::MessageButtons::kYesNo,
                        true) == platform::MessageAnswer::kYes;
}

QString CQtUserInterface::QtFilter(std::string_view filter) {
  const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString pattern = parts[i + 1].trimmed();
    if (description.isEmpty() || pattern.isEmpty()) {
      break;
    }
    QString patterns = pattern;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << (description.contains(QLatin1Char('('))
                    ? description
                    : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> CQtUserInterface::ChooseOnOwnThread(
    const std::function<QString()>& chooser) {
  std::optional<std::string> chosen;
  RunOnOwnThread([&] {
    const QString path = chooser();
    if (!path.isEmpty()) {
      chosen = path.toStdString();
    }
  });
  return chosen;
}

std::optional<std::string> CQtUserInterface::ChooseFileToOpen(std::string_view title,
                                                              std::string_view filter) {
  return ChooseOnOwnThread([&] {
    return QFileDialog::getOpenFileName(dialogParent_, FromUtf8(title), QString(),
                                        QtFilter(filter));
  });
}

std::optional<std::string> CQtUserInterface::ChooseFileToSave(std::string_view title,
                                                              std::string_view suggested_name,
                                                              std::string_view filter) {
  return ChooseOnOwnThread([&] {
    return QFileDialog::getSaveFileName(dialogParent_, FromUtf8(title), FromUtf8(suggested_name),
                                        QtFilter(filter));
  });
}

void CQtUserInterface::PostViewCode(int code) {
  QMetaObject::invokeMethod(
      this,
      [this, code] {
        if (onViewCode_) {
          onViewCode_(code);
        }
      },
      Qt::QueuedConnection);
}

void CQtUserInterface::UpdateViews(unsigned hint) {
  const auto update = [this, hint] {
    if (onUpdate_) {
      onUpdate_(hint);
    }
  };
  if (OnOwnThread()) {
    update();
    return;
  }
  QMetaObject::invokeMethod(this, update, Qt::QueuedConnection);
}
