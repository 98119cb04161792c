#include "findreplace.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <string>
#include <utility>
#include <vector>

#include "findreplacedialog.h"
#include "languagetable.h"
#include "messagebox.h"
#include "sessionend.h"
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
  // A selection on one line is what the user wants to find; otherwise the last text.
  const QString selected = m_editor->textCursor().selectedText();
  const bool useSelection = !selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator);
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
  const QString selected = m_editor->textCursor().selectedText();
  return selected.compare(m_findText, m_matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

int CFindReplace::ReplaceAll() {
  if (m_findText.isEmpty()) return 0;
  QTextDocument* doc = m_editor->document();
  QTextDocument::FindFlags flags;
  if (m_matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (m_wholeWord) flags |= QTextDocument::FindWholeWords;
  std::vector<std::pair<int, int>> matches;
  int replaced = 0;
  // The end of an edit over the whole text would lay all of it out at once, seconds on a large
  // document that a logout or kill would wait for: the document is laid out afresh afterwards,
  // between events.
  EditWithoutLayout(doc, [&] {
    // One edit block is one undo step. It is opened before the search too: outside one, each
    // match found lays out its paragraph and all before it, which froze the window on a large
    // document.
    QTextCursor edit(doc);
    edit.beginEditBlock();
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
    // From the back, so that the positions still ahead stay valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it, ++replaced) {
      if (plat::ui::SessionEnding()) break;
      edit.setPosition(it->first);
      edit.setPosition(it->second, QTextCursor::KeepAnchor);
      edit.insertText(m_replaceText);
    }
    edit.endEditBlock();
  });
  if (matches.empty()) return 0;
  if (replaced < int(matches.size())) return replaced;
  // The caret behind the last replacement.
  int shift = 0;
  for (size_t i = 0; i + 1 < matches.size(); ++i)
    shift += int(m_replaceText.size()) - (matches[i].second - matches[i].first);
  const int behind = matches.back().first + shift + int(m_replaceText.size());
  // Placing and showing the caret lays the text out down to it: in stretches first, so that a
  // logout or kill is not kept waiting. The replacements are all made; the caret stays where it was.
  if (!LayOutInStretches(doc, behind)) return replaced;
  QTextCursor caret = m_editor->textCursor();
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
