/*
 * Opens the Insert Tags dialog for the editor, either on the tag at the caret, which the result
 * then replaces whole, or on the selection, which the new tag replaces. The constructor binds the
 * Insert Tags command, and both entry points do nothing while a reading runs.
 */
#include "tagedit.h"

#include <QDialog>
#include <QTextCursor>
#include <QTextEdit>

#include "commands.h"
#include "commandwindow.h"
#include "controltags.h"
#include "inserttagsdialog.h"
#include "readingstate.h"
#include "settings.h"

CTagEdit::CTagEdit(CommandWindow& window, CSettings& settings, QTextEdit* editor,
                   std::function<QString()> documentPath)
    : m_window(window), m_settings(settings), m_editor(editor), m_documentPath(std::move(documentPath)) {
  m_window.SetCommandHandler(ID_INSERT_TAGS, [this] { OnInsertTags(); });
}

void CTagEdit::OnInsertTags() {
  if (!IsReading) EditTag(false);
}

void CTagEdit::OnEditorDblClk() {
  if (!IsReading && m_settings.TagsEnabled) EditTag(true);
}

void CTagEdit::EditTag(bool onlyOnATag) {
  const QTextCursor caret = m_editor->textCursor();
  int from = caret.selectionStart();
  int to = caret.selectionEnd();
  TagSpan tag;
  const QString inner = GetTagAtCaret(m_editor->toPlainText(), from, to, &tag);
  // A double click acts only on an existing tag, while the menu command may also insert a new one.
  if (inner.isEmpty() && onlyOnATag) return;

  CInsertTagsDialog dialog(m_settings, m_documentPath ? m_documentPath() : QString(), m_window.Window());
  if (!inner.isEmpty()) {
    // Modify: the whole tag is selected and replaced.
    dialog.m_kind = tag.kind;
    dialog.m_value = inner;
    from = tag.start;
    to = tag.end;
    QTextCursor whole = caret;
    whole.setPosition(from);
    whole.setPosition(to, QTextCursor::KeepAnchor);
    // The whole tag is selected before the dialog opens, and it stays selected if the dialog is
    // cancelled.
    m_editor->setTextCursor(whole);
  }
  if (m_window.RunModal(dialog) != QDialog::Accepted) return;
  QTextCursor replace(m_editor->document());
  replace.setPosition(from);
  replace.setPosition(to, QTextCursor::KeepAnchor);
  // The written tag replaces from..to as one edit, so a single Undo restores what was there.
  replace.insertText(WriteControlTag(dialog.m_kind, dialog.m_value, dialog.m_rate, dialog.m_volume));
  m_editor->setTextCursor(replace);
  m_window.UpdateCommandStates();
}
