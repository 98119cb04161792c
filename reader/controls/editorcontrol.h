#pragma once
// The text box in which the user edits the document. It tells its owner about double clicks and
// right clicks, keeps the edit commands and the "*" of a changed document in the owner's title in
// step, sets fonts and colours without marking the document changed, and prints.
#include <QRectF>
#include <QTextCharFormat>
#include <QTextEdit>
#include <functional>
#include <string>

#include "editorformat.h"
#include "steppededit.h"

class CEditorOwner;
class QPagedPaintDevice;
class QPrinter;

class CEditorControl : public QTextEdit {
  Q_OBJECT
 public:
  explicit CEditorControl(QWidget* parent = nullptr);

  void SetOwner(CEditorOwner* owner) { m_owner = owner; }
  CEditorOwner* Owner() const { return m_owner; }

  // The whole text, as setPlainText gives it, built a piece at a time in a new document that
  // then takes the old one's place: a logout or kill while a large document opens is served
  // between pieces. False when the session began to end first; the editor is then empty.
  bool TakeTextInPieces(const QString& text, qsizetype pieceSize = 1 << 20);

  void SetModified(bool modified);
  bool Modified() const { return m_modified; }
  long GetCharCount() const;

  // The whole text's font and colour (the document is plain text); the modified state stays.
  bool SetDefaultCharFormat(const QTextCharFormat& format);
  bool SetSelectionCharFormat(const QTextCharFormat& format);
  // A stored format gives the font only; the colour is the desktop's text colour.
  bool SetDefaultCharFormat(const CHARFORMAT& format);
  bool SetSelectionCharFormat(const CHARFORMAT& format);

  // Asks for a printer and prints the whole text; false when the dialog was cancelled, the
  // output file named there was refused, could not be made or not be written whole (a full disk;
  // with a message naming it, and an old file of that name stays as it was), or the printing was
  // stopped by a logout or kill (without one).
  bool Print(const QString& documentName);
  // Prints the whole text on a printer (or PDF writer) already set up; returns the pages printed,
  // or -1 when a logout or kill stopped it part way. With `failed`, the printing ends between
  // pages once it says the output refused a write.
  int PrintTo(QPagedPaintDevice& device, const QString& documentName, const std::function<bool()>& failed = {});
  // Where the text goes on a page, in device pixels: one inch from the left and the top, to the
  // last whole inch of the printable area.
  static QRectF PrintRect(const QPagedPaintDevice& device);

  // The selection-change handling (also run by the box's own signals).
  void OnSelChange();

  // Undo and Redo, of the Edit menu and the keys. The selection replaced by a text (a paste, or
  // nothing for Delete), and Cut. An edit over a large stretch goes a piece at a time and is laid
  // out between events or in stretches, so that a logout or kill is noticed within it. Each edit
  // is one undo step: a run of typing, of Backspace or of Delete with nothing else between.
  void Undo();
  void Redo();
  void ReplaceSelection(const QString& text);
  void Cut();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Prints, as the printer set up in the dialog would, into the new file at path; the pages
  // printed (see PrintTo), and in *writeError 0 when every byte reached the file, else the errno
  // of the first write that failed.
  int PrintToFile(QPrinter& printer, const std::string& path, int* writeError);
  // A "*" at the end of the owner's title while the text is changed and unsaved.
  void UpdateTitleStar();
  void WatchModification();
  // The caret at `position`, shown.
  void ShowCaretAt(int position);
  // The caret and the view where an edit or its undo puts them (the view follows the caret unless
  // the place names its top); the text is laid out down to them in stretches first.
  void ShowPlace(const EditPlace& place);
  void UndoOrRedo(bool redo);
  void OnUndoAvailable(bool available);
  // The box's own handling of a key that edits, as a step of the run it belongs to.
  void EditByKey(QKeyEvent* event, int kind);

  CEditorOwner* m_owner = nullptr;
  bool m_modified = false;
  // The run of key edits the last key went into, and how the document stood after it: the next
  // key of the same kind joins it only when nothing else has happened since.
  struct KeyRun {
    int kind = 0;
    int caret = -1;
    int characters = -1;
    int undoSteps = -1;
  };
  KeyRun m_run;
};
