#pragma once
// The Find and the Replace dialog of the editor: modeless, owned by the main window, at most one
// open at a time. Each button press is one request to the window (findReplace, with the option
// and action bits below); closing the dialog is a last request with FR_DIALOGTERM, after which
// the dialog deletes itself.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Request bits: the options the dialog shows, then what was pressed.
enum : unsigned {
  FR_DOWN = 0x1,
  FR_WHOLEWORD = 0x2,
  FR_MATCHCASE = 0x4,
  FR_FINDNEXT = 0x8,
  FR_REPLACE = 0x10,
  FR_REPLACEALL = 0x20,
  FR_DIALOGTERM = 0x40,
};

class CFindReplaceDialog : public QDialog {
  Q_OBJECT
 public:
  // findOnly: the Find dialog (with its direction); otherwise the Replace dialog, which always
  // searches down. flags: the options to start with (FR_DOWN, FR_WHOLEWORD, FR_MATCHCASE).
  CFindReplaceDialog(bool findOnly, const QString& findWhat, const QString& replaceWith, unsigned flags,
                     QWidget* parent);

  bool IsFindOnly() const { return m_findOnly; }
  QString FindText() const;
  QString ReplaceText() const;
  // The option bits as the dialog shows them now.
  unsigned Options() const;
  // While reading, the document cannot be searched: the buttons that would are greyed.
  void SetSearchEnabled(bool enabled);

  QLineEdit* FindEdit() const { return m_find; }
  QLineEdit* ReplaceEdit() const { return m_replace; }
  QPushButton* FindNextButton() const { return m_findNext; }
  QPushButton* ReplaceButton() const { return m_replaceOne; }
  QPushButton* ReplaceAllButton() const { return m_replaceAll; }
  QCheckBox* MatchCaseBox() const { return m_matchCase; }
  QRadioButton* UpButton() const { return m_up; }

 signals:
  void findReplace(unsigned flags);

 private:
  void UpdateButtons();
  void Request(unsigned action);

  bool m_findOnly;
  bool m_searchEnabled = true;
  QLineEdit* m_find = nullptr;
  QLineEdit* m_replace = nullptr;
  QCheckBox* m_wholeWord = nullptr;
  QCheckBox* m_matchCase = nullptr;
  QRadioButton* m_up = nullptr;
  QRadioButton* m_down = nullptr;
  QPushButton* m_findNext = nullptr;
  QPushButton* m_replaceOne = nullptr;
  QPushButton* m_replaceAll = nullptr;
  QPushButton* m_cancel = nullptr;
};
