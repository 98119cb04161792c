#include "findreplace.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "findreplacedialog.h"
#include "languagetable.h"
#include "messagebox.h"
#include "sessionend.h"
#include "steppededit.h"
#include "steppedlayout.h"

CFindReplace::CFindReplace(QTextEdit* editor, QWidget* window) : m_editor(editor), m_window(window) {}

CFindReplace::~CFindReplace() {
  // The dialog must not report to a window part that is gone.
  if (m_findDialog) {
    m_findDialog->disconnect(this);
    delete m_findDialog.data();
  }
}

CFindReplaceDialog* CFindReplace::Dialog() const { return m_findDialog; }

void CFindReplace::OnFind() { OpenDialog(true); }

void CFindReplace::OnReplace() { OpenDialog(false); }

void CFindReplace::OpenDialog(bool findOnly) {
  if (m_findDialog) return;
  // A selection on one line is what the user wants to find; otherwise the last text. One over
  // several lines is not read at all, and one on a long line a piece at a time.
  const QTextCursor caret = m_editor->textCursor();
  QTextDocument* doc = m_editor->document();
  QString selected;
  if (caret.hasSelection() && doc->findBlock(caret.selectionStart()) == doc->findBlock(caret.selectionEnd())) {
    std::optional<QString> text = TextInPieces(doc, caret.selectionStart(), caret.selectionEnd());
    if (!text) return;  // a logout or kill: the program ends
    selected = std::move(*text);
  }
  const bool useSelection = !selected.isEmpty();
  auto* dialog = new CFindReplaceDialog(findOnly, useSelection ? selected : m_findText, m_replaceText, FR_DOWN,
                                        m_window);
  m_findDialog = dialog;
  m_fromCaret = true;
  connect(dialog, &CFindReplaceDialog::findReplace, this, [this, dialog](unsigned flags) {
    OnFindReplace(flags, dialog->FindText(), dialog->ReplaceText());
  });
  dialog->SetSearchEnabled(m_searchEnabled);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void CFindReplace::SetSearchEnabled(bool enabled) {
  m_searchEnabled = enabled;
  if (m_findDialog) m_findDialog->SetSearchEnabled(enabled);
}

bool CFindReplace::FindInEditor() {
  if (m_findText.isEmpty()) return false;
  const int start = m_editor->textCursor().selectionStart();
  // The first search of a new dialog takes a match right at the caret; later ones start one
  // character after the start of the match they found, so that overlapping matches are found.
  const bool fromCaret = std::exchange(m_fromCaret, false) && !m_editor->textCursor().hasSelection();
  return FindFrom(fromCaret ? start : start + 1, start);
}

bool CFindReplace::FindFrom(int down, int up) {
  QTextDocument* doc = m_editor->document();
  QTextDocument::FindFlags flags;
  if (m_matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (m_wholeWord) flags |= QTextDocument::FindWholeWords;
  int from = down;
  if (!m_searchDown) {
    flags |= QTextDocument::FindBackward;
    // A backward search begins one character before where it is given.
    from = up;
  }
  if (from < 0 || from >= doc->characterCount()) return false;
  const QTextCursor found = doc->find(m_findText, from, flags);
  if (found.isNull()) return false;
  m_editor->setTextCursor(found);
  m_editor->ensureCursorVisible();
  return true;
}

bool CFindReplace::SelectionIsMatch() const {
  const QTextCursor caret = m_editor->textCursor();
  // Only a selection as long as the text can match it: a large one is not read.
  if (caret.selectionEnd() - caret.selectionStart() != m_findText.size()) return false;
  const QString selected = caret.selectedText();
  return selected.compare(m_findText, m_matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

int CFindReplace::ReplaceAll() {
  if (m_findText.isEmpty()) return 0;
  QTextDocument* doc = m_editor->document();
  QTextDocument::FindFlags flags;
  if (m_matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (m_wholeWord) flags |= QTextDocument::FindWholeWords;
  std::vector<std::pair<int, int>> matches;
  {
    // Outside an edit block each match found lays out its paragraph and all before it, which
    // froze the window on a large document.
    QTextCursor search(doc);
    search.beginEditBlock();
    // The matches of the text as it stands, each search going on behind the previous match: a
    // replacement is never searched again, so one that holds the text cannot make this loop, and
    // a match right behind another is not skipped.
    for (QTextCursor found = doc->find(m_findText, m_editor->textCursor().selectionStart(), flags); !found.isNull();
         found = doc->find(m_findText, found.selectionEnd(), flags)) {
      // A logout or kill ends the program without saving the text: there is no use in going on.
      if (plat::ui::SessionEnding()) {
        matches.clear();
        break;
      }
      matches.emplace_back(found.selectionStart(), found.selectionEnd());
    }
    search.endEditBlock();
  }
  if (matches.empty()) return 0;
  // The stretch from the first match to the last, replaced in one edit: the text box's own undo
  // of an edit per match, and its layout of them all, would each be one long call on a large
  // document, which a logout or kill would wait for.
  const int from = matches.front().first;
  const std::optional<QString> before = TextInPieces(doc, from, matches.back().second);
  if (!before) return 0;
  QString after;
  after.reserve(before->size());
  int at = from;
  for (const auto& [start, end] : matches) {
    after += QStringView(*before).mid(at - from, start - at);
    after += m_replaceText;
    at = end;
  }
  // Its undo puts the caret and the view back where they were: the line the view's first row of
  // pixels shows at the top.
  SteppedEditOptions options;
  options.before = {m_editor->textCursor().position(), m_editor->cursorForPosition(QPoint(0, 1)).position()};
  TakeCaretAway(m_editor);
  // A logout or kill ends the program without saving the text: the rest would be work for nothing.
  const int behind = ReplaceInPieces(doc, from, matches.back().second, after, options);
  // The caret behind the last replacement. Placing and showing it lays the text out down to it:
  // in stretches first, so that a logout or kill is not kept waiting.
  if (behind < 0 || !LayOutInStretches(doc, behind)) {
    DropTextNotLaidOutToTheCaret(m_editor);
    return behind < 0 ? 0 : int(matches.size());
  }
  QTextCursor caret(doc);
  caret.setPosition(behind);
  m_editor->setTextCursor(caret);
  m_editor->ensureCursorVisible();
  return int(matches.size());
}

void CFindReplace::OnFindNext() {
  if (!m_searchEnabled) return;
  if (m_findText.isEmpty()) {
    OnFind();
    return;
  }
  if (!FindInEditor()) ShowFinished(" has finished searching the document.");
}

void CFindReplace::OnFindReplace(unsigned flags, const QString& findText, const QString& replaceText) {
  if (flags & FR_DIALOGTERM) {
    m_findDialog = nullptr;
    return;
  }
  if (!m_searchEnabled) return;
  m_findText = findText;
  m_replaceText = replaceText;
  m_matchCase = flags & FR_MATCHCASE;
  m_wholeWord = flags & FR_WHOLEWORD;
  m_searchDown = flags & FR_DOWN;
  if (flags & FR_REPLACEALL) {
    ReplaceAll();
    if (!plat::ui::SessionEnding()) ShowFinished(" has finished replacing the document.");
  } else if (flags & FR_REPLACE) {
    bool found;
    if (SelectionIsMatch()) {
      QTextCursor c = m_editor->textCursor();
      const int start = c.selectionStart();
      c.insertText(m_replaceText);
      m_editor->setTextCursor(c);
      // The next match may begin right where the replacement ends ("aa" in "aaaa"); searching
      // up, it ends before the replacement. The replacement itself is never searched again.
      m_fromCaret = false;
      found = FindFrom(c.position(), start);
    } else {
      found = FindInEditor();
    }
    if (!found) ShowFinished(" has finished replacing the document.");
  } else {
    OnFindNext();
  }
}

void CFindReplace::ShowFinished(const char* rest) {
  const std::string text = std::string("Parlanto") + Translate(rest);
  // Closing the box activates its owner, the main window; the window the search came from (the
  // Find dialog, whose next Enter searches again) gets the keyboard back instead.
  const QPointer<QWidget> asking = QApplication::activeWindow();
  // Only the second half is translated; the box must not look the whole up again.
  plat::ui::MessageBox(m_window, QString::fromStdString(text), QStringLiteral("Parlanto"), MB_ICONINFORMATION);
  if (asking && asking->isVisible()) {
    asking->raise();
    asking->activateWindow();
  }
}
