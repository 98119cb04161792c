#pragma once
// Find, Find Next and Replace over the editor's document. The window keeps the last texts and
// options here, so that Find Next (F3) goes on after the dialog has closed and the next dialog
// starts from them.
#include <QObject>
#include <QPointer>
#include <QString>

class CFindReplaceDialog;
class QTextEdit;
class QWidget;

class CFindReplace : public QObject {
  Q_OBJECT
 public:
  // window: owner of the dialog and of the finishing messages.
  CFindReplace(QTextEdit* editor, QWidget* window);
  ~CFindReplace() override;

  // "&Find..." and "&Replace...": open the dialog, unless one is open already.
  void OnFind();
  void OnReplace();
  // "Find &Next": the next match of the kept text, or the finishing message. With nothing ever
  // searched for, the Find dialog opens instead.
  void OnFindNext();
  // One request of the dialog (its bits and its texts).
  void OnFindReplace(unsigned flags, const QString& findText, const QString& replaceText);
  // Selects the next match after the selection's start (or the previous one before it, searching
  // up); false, the selection unchanged, when there is none.
  bool FindInEditor();
  // Every match from the selection's start to the end replaced, as one undo step; the number of
  // replacements. A logout or kill stops it part way (and it returns 0): the program ends without
  // saving the text, so the rest would be work for nothing.
  int ReplaceAll();

  // While reading the document is not searched.
  void SetSearchEnabled(bool enabled);

  CFindReplaceDialog* Dialog() const;
  QString FindText() const { return m_findText; }
  QString ReplaceText() const { return m_replaceText; }

 private:
  void OpenDialog(bool findOnly);
  // Selects the first match from down onwards, or searching up the nearest that begins before up.
  bool FindFrom(int down, int up);
  bool SelectionIsMatch() const;
  void ShowFinished(const char* rest);

  QTextEdit* m_editor;
  QWidget* m_window;
  QPointer<CFindReplaceDialog> m_findDialog;
  QString m_findText;
  QString m_replaceText;
  bool m_matchCase = false;
  bool m_wholeWord = false;
  bool m_searchDown = false;
  bool m_searchEnabled = true;
  bool m_fromCaret = false;  // no search since the dialog opened
};
