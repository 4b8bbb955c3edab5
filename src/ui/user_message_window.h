// CUserMessageWindow: the "Add user message" dialog of the view's event commands. It returns
// one line of at most 60 characters for the session data file, with its line end.
//
// Threads: the user-interface thread only.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <optional>
#include <string>

class CUserMessageWindow final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxLength = 60;

  explicit CUserMessageWindow(const std::string& preset, QWidget* parent = nullptr);

  QLineEdit* Edit() const { return edit_; }
  // The confirmed text with a line feed appended when it has none.
  std::string Text() const;
  // Shows the dialog modally: the text on OK, nothing on Cancel.
  static std::optional<std::string> Ask(const std::string& preset, QWidget* parent);

 private:
  QLineEdit* edit_;
};
