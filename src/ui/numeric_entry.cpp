#include "ui/numeric_entry.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

CNumericEntry::CNumericEntry(int id, float minimum, float maximum, QWidget* parent)
    : QLineEdit(parent), id_(id), minimum_(minimum), maximum_(maximum) {
  setText(storedText_);
  setAlignment(Qt::AlignRight);
  // Text reaches the field only by its keyboard rules: no drop and no menu of the line edit's
  // own that would paste or delete past them (the Edit menu keeps to them).
  setAcceptDrops(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  ApplyNormalFormat();
}

void CNumericEntry::SetRange(float minimum, float maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

void CNumericEntry::SetValue(float value) {
  if (editing_) {
    return;
  }
  if (value >= minimum_ && value <= maximum_) {
    value_ = value;
    char text[32];
    std::snprintf(text, sizeof text, "%6.2f", static_cast<double>(value));
    storedText_ = QString::fromLatin1(text);
  }
  setText(storedText_);
}

std::string CNumericEntry::RangeMessage() const {
  char text[128];
  std::snprintf(text, sizeof text, "Please enter a floating-point value between %7.2f and %7.2f",
                static_cast<double>(minimum_), static_cast<double>(maximum_));
  return text;
}

int CNumericEntry::TypeText(const QString& text) {
  ApplyEditingFormat();
  int taken = 0;
  for (const QChar c : text) {
    if (!MayTake(c)) {
      QApplication::beep();
      break;
    }
    insert(QString(c));
    ++taken;
  }
  return taken;
}

bool CNumericEntry::CanUndoTyping() const {
  return editing_ && text() != focusText_;
}

void CNumericEntry::UndoTyping() {
  if (CanUndoTyping()) {
    setText(focusText_);
  }
}

// The edit keys keep to the keyboard rules: a paste is typed, undo takes the typing back, and a
// cut (which would delete, as Backspace does) is refused.
bool CNumericEntry::HandleEditKey(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    TypeText(QApplication::clipboard()->text());
  } else if (event->matches(QKeySequence::Undo)) {
    UndoTyping();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() != Qt::Key_Control) {
    // Cut, redo, delete-word and the other editing chords.
    QApplication::beep();
  } else {
    return false;
  }
  return true;
}

void CNumericEntry::keyPressEvent(QKeyEvent* event) {
  if (HandleEditKey(event)) {
    return;
  }
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      event->ignore();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      AcceptTypedText();
      return;
    case Qt::Key_Escape:
      RestoreStoredText();
      GoHome();
      return;
    default:
      break;
  }
  const QString typed = event->text();
  if (typed.isEmpty() || !typed.at(0).isPrint()) {
    // Backspace and Delete are refused like any character: a wrong entry is corrected with
    // Escape or by entering the field again, which empties it.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
      QApplication::beep();
      return;
    }
    QLineEdit::keyPressEvent(event);
    return;
  }
  ApplyEditingFormat();
  if (typed.size() == 1 && MayTake(typed.at(0))) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  QApplication::beep();
}

bool CNumericEntry::MayTake(QChar c) const {
  // A typed character replaces the selection, so the rules hold for the text that stays.
  QString current = text();
  if (hasSelectedText()) {
    current.remove(selectionStart(), selectedText().size());
  }
  if (current.size() >= kMaxTypedCharacters) {
    return false;
  }
  if (c.isDigit() && c.unicode() < 128) {
    return true;
  }
  if (c == QLatin1Char('.')) {
    return !current.contains(QLatin1Char('.'));
  }
  if (c == QLatin1Char(',')) {
    return !current.contains(QLatin1Char(','));
  }
  return c == QLatin1Char('-') && current.isEmpty();
}

void CNumericEntry::AcceptTypedText() {
  QString typed = text().left(kMaxReadCharacters);
  // A comma is the decimal separator where no dot was typed (the way the keyboard of a
  // continental European user writes a number).
  if (!typed.contains(QLatin1Char('.'))) {
    typed.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  const QByteArray bytes = typed.toLatin1();
  const double number = std::strtod(bytes.constData(), nullptr);
  if (number > maximum_ || !(number >= minimum_)) {
    warning_ = true;
    if (onWarning_) {
      onWarning_(RangeMessage());
    } else {
      QMessageBox::warning(this, QStringLiteral("peloran"), QString::fromStdString(RangeMessage()));
    }
    warning_ = false;
    setFocus();
    return;
  }
  value_ = static_cast<float>(number);
  storedText_ = text();
  GoHome();
  if (onAccepted_) {
    onAccepted_(id_, value_);
  }
}

void CNumericEntry::RestoreStoredText() {
  setText(storedText_);
}

void CNumericEntry::GoHome() {
  if (focusHome_ != nullptr) {
    focusHome_->setFocus();
  } else {
    clearFocus();
  }
  if (editing_) {
    // Without a focus change (no window has the focus) the field still leaves editing.
    editing_ = false;
    ApplyNormalFormat();
    SetValue(value_);
  }
}

void CNumericEntry::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (editing_) {
    return;
  }
  if (!keepText_) {
    clear();
  }
  ApplyEditingFormat();
  setMaxLength(kMaxEditingLength);
  if (keepText_) {
    selectAll();
  }
  focusText_ = text();
  editing_ = true;
}

void CNumericEntry::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A menu opened over the field (the Edit menu) leaves the typing as it is: the focus comes
  // back to the field when the menu closes.
  if (warning_ || !editing_ || event->reason() == Qt::PopupFocusReason) {
    return;
  }
  RestoreStoredText();
  ApplyNormalFormat();
  editing_ = false;
  SetValue(value_);
}

void CNumericEntry::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && !editing_) {
    ApplyNormalFormat();
  }
}

void CNumericEntry::ApplyEditingFormat() {
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::Highlight));
  colours.setColor(QPalette::Text, colours.color(QPalette::HighlightedText));
  setPalette(colours);
}

void CNumericEntry::ApplyNormalFormat() {
  QFont normal = font();
  normal.setBold(false);
  setFont(normal);
  QPalette colours = QApplication::palette(this);
  if (!isEnabled()) {
    colours.setColor(QPalette::Base, colours.color(QPalette::Active, QPalette::Window));
  }
  setPalette(colours);
}
