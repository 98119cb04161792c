#pragma once
// The document in the editor: New, Open, Save, Save As, Print, the question that protects
// unsaved changes, loading a file, the untitled document and the window title.
#include <QString>
#include <functional>

#include "documentfile.h"

class CSettings;
class QDialog;
class QTextEdit;
class QWidget;

class CDocumentCommands {
 public:
  // What the documents need from the rest of the window.
  struct Callbacks {
    std::function<bool()> isReading;
    std::function<void()> stopReading;
    std::function<void(int textLength)> resetReadingPositions;
    std::function<void(const QString& title)> setTitle;
    std::function<void()> updateCommandStates;
    // Runs a modal dialog with the tray quiet; returns its result.
    std::function<int(QDialog& dialog)> runModal;
  };

  CDocumentCommands(CSettings& settings, QTextEdit* editor, QWidget* window, Callbacks callbacks);

  // The untitled document of the start (tags off).
  void StartUntitled();

  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  void OnFilePrint();
  // False when the user cancelled: the caller must not go on.
  bool AskSaveChanges();
  // Text handed over by a second start becomes a new untitled document, marked changed, so that
  // nothing can be saved over the document it replaces. The caller asked about saving and
  // stopped the reading first.
  void TakeHandedText(const QString& text);
  // False with the reason in the last error text; the editor keeps what it had. A logout or kill
  // while the text goes in leaves an empty untitled document instead (ERROR_CANCELLED).
  bool LoadDocument(const QString& path);

  QString DocumentPath() const;
  bool IsUntitled() const;
  QString WindowTitle() const;
  bool SaveDone() const { return m_saveDone; }
  // Whether Save has anything to write: an untitled or changed document, or one whose extension
  // no longer matches its tag state.
  bool NeedsSave() const;
  QString UntitledPath() const;

 private:
  void SetDocumentPath(const QString& path);
  // An empty untitled document, unchanged, with nothing to undo.
  void ClearToUntitled();
  bool WriteEditorText(const QString& path);
  // Asks before a save replaces what came under the document's name from outside since it was
  // read or written (a change, a deletion, a link); true when the save may go on.
  bool ConfirmOutsideChange(const QString& path);
  void MarkSaved();

  CSettings& m_settings;
  QTextEdit* m_editor;
  QWidget* m_window;
  Callbacks m_cb;
  bool m_saveDone = true;
  DocumentEncoding m_encoding;
  DocumentFileStamp m_stamp;  // of the document's file as last read or written
};
