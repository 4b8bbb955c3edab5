#include "ui/edit_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/numeric_entry.h"

namespace {

bool ClipboardHasText() {
  return !QApplication::clipboard()->text().isEmpty();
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
  if (!EnablingFor(focus).undo) {
    return;
  }
  if (auto* entry = qobject_cast<CNumericEntry*>(focus)) {
    entry->UndoTyping();
  } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    line->undo();
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(focus)) {
    box->undo();
  }
}

void CEditCommands::Cut(QWidget* focus) {
  if (!EnablingFor(focus).cut) {
    return;
  }
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    line->cut();
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(focus)) {
    box->cut();
  }
}

void CEditCommands::Copy(QWidget* focus) {
  if (!EnablingFor(focus).copy) {
    return;
  }
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    line->copy();
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(focus)) {
    box->copy();
  }
}

void CEditCommands::Paste(QWidget* focus) {
  if (!EnablingFor(focus).paste) {
    return;
  }
  if (auto* entry = qobject_cast<CNumericEntry*>(focus)) {
    entry->TypeText(QApplication::clipboard()->text());
  } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    line->paste();
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(focus)) {
    box->paste();
  }
}
