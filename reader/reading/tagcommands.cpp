/*
 * Handles the editor's tag commands: switching the tag feature on and off, which strips every tag
 * from the text when it is switched off, and selecting the next or previous tag from the caret.
 * Each step works on the editor's plain text through the tag search helpers and selects what it
 * finds. When no further tag exists, it shows a finished notice instead.
 */
#include "tagcommands.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <vector>

#include "controltags.h"
#include "errortext.h"
#include "languagetable.h"
#include "messagebox.h"
#include "settings.h"

CTagCommands::CTagCommands(CSettings& settings, QTextEdit* editor, QWidget* window,
                           std::function<void()> updateCommandStates)
    : m_settings(settings),
      m_editor(editor),
      m_window(window),
      m_updateCommandStates(std::move(updateCommandStates)) {}

void CTagCommands::SelectInEditor(int start, int end) {
  QTextCursor c = m_editor->textCursor();
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  m_editor->setTextCursor(c);
  m_editor->ensureCursorVisible();
}

void CTagCommands::ShowFinished() {
  const std::string text = std::string("Parlanto") + Translate(" has finished finding the tags in the document.");
  // Only the second half is translated; the box must not look the whole up again.
  plat::ui::MessageBox(m_window, QString::fromStdString(text), QStringLiteral("Parlanto"), MB_ICONINFORMATION);
}

// Only switching off asks first, since it deletes the tags; switching on just flips the setting.
void CTagCommands::OnEnableTags() {
  if (m_settings.TagsEnabled &&
      ShowMessage("The tags will be lost if the tag feature is disabled, do you want to continue?",
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, m_window) != IDYES) {
    return;
  }
  m_settings.TagsEnabled = m_settings.TagsEnabled ? 0 : 1;
  if (!m_settings.TagsEnabled) {
    // Deleted one by one from the back, as edits of the document, so Undo brings them back.
    const std::vector<TagSpan> tags = FindAllTags(m_editor->toPlainText());
    if (!tags.empty()) {
      QTextCursor c(m_editor->document());
      c.beginEditBlock();
      // Deleting from the last tag backwards keeps the earlier spans' positions valid, and the
      // edit block makes all the deletions one undo step.
      for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
        c.setPosition(it->start);
        c.setPosition(it->end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
      }
      c.endEditBlock();
      QTextCursor caret = m_editor->textCursor();
      caret.setPosition(0);
      m_editor->setTextCursor(caret);
    }
  }
  if (m_updateCommandStates) m_updateCommandStates();
}

void CTagCommands::OnNextTag() {
  const QString text = m_editor->toPlainText();
  const QTextCursor c = m_editor->textCursor();
  int from = c.selectionStart();
  TagSpan at;
  // When the caret or selection sits in a tag, the search starts at that tag's end, so pressing
  // Next again moves on instead of finding the same tag.
  if (!GetTagAtCaret(text, c.selectionStart(), c.selectionEnd(), &at).isEmpty()) from = at.end;
  TagSpan t;
  if (FindNextTag(text, from, t)) {
    SelectInEditor(t.start, t.end);
  } else {
    ShowFinished();
  }
}

void CTagCommands::OnPreviousTag() {
  const QString text = m_editor->toPlainText();
  TagSpan t;
  // Searching before selectionStart means that a selected tag yields the one in front of it.
  if (FindPreviousTag(text, m_editor->textCursor().selectionStart(), t)) {
    SelectInEditor(t.start, t.end);
  } else {
    ShowFinished();
  }
}
