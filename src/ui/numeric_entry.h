// CNumericEntry: the view's value field — targets, pump rates, bolus, BIS offset and the value
// of a prompt. It shows its number with two decimals, turns bold and highlighted while the
// anaesthetist types, takes at most five characters of digits, one dot, one comma and a
// leading minus, checks the range on Enter and only then hands the value to its view. Escape,
// or leaving the field, puts the stored value back, so a half-typed number never reaches the
// pump.
//
// Threads: the user-interface thread only.
#pragma once

#include <QLineEdit>
#include <functional>
#include <string>

class CNumericEntry : public QLineEdit {
  Q_OBJECT

 public:
  // The parent's apply operation: the control's id and the accepted value.
  using AcceptHandler = std::function<void(int id, float value)>;
  // Shows the range message (a message box in the program).
  using WarningHandler = std::function<void(const std::string& text)>;

  static constexpr int kMaxTypedCharacters = 5;
  static constexpr int kMaxEditingLength = 10;
  static constexpr int kMaxReadCharacters = 15;

  CNumericEntry(int id, float minimum, float maximum, QWidget* parent = nullptr);

  int Id() const { return id_; }
  void SetRange(float minimum, float maximum);
  float Minimum() const { return minimum_; }
  float Maximum() const { return maximum_; }
  // Ignored while editing; an out-of-range value leaves the previous value and text.
  void SetValue(float value);
  float GetValue() const { return value_; }
  void SetKeepText(bool keep) { keepText_ = keep; }
  bool IsEditing() const { return editing_; }

  void SetAcceptHandler(AcceptHandler handler) { onAccepted_ = std::move(handler); }
  void SetWarningHandler(WarningHandler handler) { onWarning_ = std::move(handler); }
  // Where the focus goes after Enter or Escape: the view's status line.
  void SetFocusHome(QWidget* home) { focusHome_ = home; }

  // The range message for this control's limits.
  std::string RangeMessage() const;

  // The Edit menu's commands (the keys Ctrl+V, Ctrl+Z and Ctrl+X do the same). `text` is typed
  // in as if from the keyboard, up to its first refused character (a beep); the number of
  // characters taken.
  int TypeText(const QString& text);
  // Whether anything was typed since the field took the focus; undo takes it back.
  bool CanUndoTyping() const;
  void UndoTyping();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool HandleEditKey(QKeyEvent* event);
  void AcceptTypedText();
  void RestoreStoredText();
  void GoHome();
  bool MayTake(QChar character) const;
  void ApplyEditingFormat();
  void ApplyNormalFormat();

  const int id_;
  float minimum_;
  float maximum_;
  float value_ = 0.0f;
  QString storedText_ = QStringLiteral("0.0");
  // The text when the field took the focus: empty, or the kept text.
  QString focusText_;
  bool editing_ = false;
  bool keepText_ = false;
  bool warning_ = false;
  QWidget* focusHome_ = nullptr;
  AcceptHandler onAccepted_;
  WarningHandler onWarning_;
};
