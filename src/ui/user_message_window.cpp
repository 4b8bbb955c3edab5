#include "ui/user_message_window.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CUserMessageWindow::CUserMessageWindow(const std::string& preset, QWidget* parent)
    : QDialog(parent), edit_(new QLineEdit) {
  setWindowTitle(QStringLiteral("Add user message"));
  edit_->setObjectName(QStringLiteral("1083"));
  edit_->setMaxLength(kMaxLength);
  edit_->setText(QString::fromStdString(preset));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addWidget(buttons);
}

std::string CUserMessageWindow::Text() const {
  std::string text = edit_->text().left(kMaxLength).toStdString();
  if (text.find('\n') == std::string::npos) {
    text += '\n';
  }
  return text;
}

std::optional<std::string> CUserMessageWindow::Ask(const std::string& preset, QWidget* parent) {
  CUserMessageWindow window(preset, parent);
  if (window.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return window.Text();
}
