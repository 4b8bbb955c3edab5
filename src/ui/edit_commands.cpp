#include "ui/edit_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "ui/numeric_entry.h"

namespace {

bool ClipboardHasText() {
  return !QApplication::clipboard()->text().isEmpty();
}

// One command on the focus widget when it applies there now: a value field's own step where the
// command has one, else the step of the line or of the text box.
template <typename LineStep, typename BoxStep>
void Run(QWidget* focus, bool CEditCommands::Enabling::*applies, LineStep onLine, BoxStep onBox,
         const std::function<void(CNumericEntry&)>& onEntry = {}) {
  if (!(CEditCommands::EnablingFor(focus).*applies)) {
    return;
  }
  auto* entry = qobject_cast<CNumericEntry*>(focus);
  if (entry != nullptr && onEntry) {
    onEntry(*entry);
  } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    std::invoke(onLine, line);
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(focus)) {
    std::invoke(onBox, box);
  }
}

}  // namespace

CEditCommands::Enabling CEditCommands::EnablingFor(const QWidget* focus) {
  Enabling enabling;
  if (focus == nullptr || !focus->isEnabled()) {
    return enabling;
  }
  if (const auto* entry = qobject_cast<const CNumericEntry*>(focus)) {
    enabling.undo = entry->CanUndoTyping();
    enabling.copy = entry->hasSelectedText();
    enabling.paste = entry->IsEditing() && ClipboardHasText();
  } else if (const auto* line = qobject_cast<const QLineEdit*>(focus)) {
    const bool editable = !line->isReadOnly();
    enabling.undo = editable && line->isUndoAvailable();
    enabling.cut = editable && line->hasSelectedText();
    enabling.copy = line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
    enabling.paste = editable && ClipboardHasText();
  } else if (const auto* box = qobject_cast<const QPlainTextEdit*>(focus)) {
    const bool editable = !box->isReadOnly();
    const bool selection = box->textCursor().hasSelection();
    enabling.undo = editable && box->document()->isUndoAvailable();
    enabling.cut = editable && selection;
    enabling.copy = selection;
    enabling.paste = editable && box->canPaste();
  }
  return enabling;
}

void CEditCommands::Undo(QWidget* focus) {
  Run(focus, &Enabling::undo, &QLineEdit::undo, &QPlainTextEdit::undo,
      [](CNumericEntry& entry) { entry.UndoTyping(); });
}

void CEditCommands::Cut(QWidget* focus) {
  Run(focus, &Enabling::cut, &QLineEdit::cut, &QPlainTextEdit::cut);
}

void CEditCommands::Copy(QWidget* focus) {
  Run(focus, &Enabling::copy, &QLineEdit::copy, &QPlainTextEdit::copy);
}

void CEditCommands::Paste(QWidget* focus) {
  Run(focus, &Enabling::paste, &QLineEdit::paste, &QPlainTextEdit::paste,
      [](CNumericEntry& entry) { entry.TypeText(QApplication::clipboard()->text()); });
}
