#include "documentcommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "controltags.h"
#include "dialogservice.h"
#include "documentfolders.h"
#include "editorcontrol.h"
#include "errortext.h"
#include "fileexportdialog.h"
#include "files.h"
#include "languagetable.h"
#include "messagebox.h"
#include "sessionend.h"
#include "settings.h"
#include "translatedformat.h"
#include "utilities.h"

namespace {

// The editor takes a large text in pieces (a logout or kill is served between them); a plain box
// takes it whole. False when the session began to end first: the editor is then empty.
bool SetEditorText(QTextEdit* editor, const QString& text) {
  if (auto* control = qobject_cast<CEditorControl*>(editor)) return control->TakeTextInPieces(text);
  editor->setPlainText(text);
  return true;
}

QString TypeList() {
  return Translate(QStringLiteral("Text files")) + QStringLiteral("(*.txt)|") +
         Translate(QStringLiteral("Tag marked files")) + QStringLiteral("(*.tmf)|") +
         Translate(QStringLiteral("All files")) + QStringLiteral("(*.*)");
}

// The folder part of a path with its closing "/".
QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

}  // namespace

CDocumentCommands::CDocumentCommands(CSettings& settings, QTextEdit* editor, QWidget* window,
                                     Callbacks callbacks)
    : m_settings(settings), m_editor(editor), m_window(window), m_cb(std::move(callbacks)) {}

QString CDocumentCommands::DocumentPath() const { return QString::fromStdString(m_settings.documentPath); }
bool CDocumentCommands::IsUntitled() const { return m_settings.untitled != 0; }
QString CDocumentCommands::WindowTitle() const { return QString::fromStdString(m_settings.windowTitle); }

QString CDocumentCommands::UntitledPath() const { return reader::UntitledDocumentPath(); }

void CDocumentCommands::SetDocumentPath(const QString& path) {
  m_settings.documentPath = path.toStdString();
  const QString title = ComposeWindowTitle(path);
  m_settings.windowTitle = title.toStdString();
  if (m_cb.setTitle) m_cb.setTitle(title);
}

void CDocumentCommands::StartUntitled() {
  m_settings.untitled = 1;
  m_settings.TagsEnabled = 0;
  m_saveDone = true;
  m_encoding = {};
  m_stamp = {};
  SetDocumentPath(UntitledPath());
}

bool CDocumentCommands::AskSaveChanges() {
  if (!m_editor->document()->isModified()) return true;
  const QString name = IsUntitled() ? Translate(QStringLiteral("Untitled")) : DocumentFileName(DocumentPath());
  const std::string text = FormatTranslated("The text in %s has been changed.", name.toUtf8().constData()) +
                           "\n\n" + Translate("Do you want to save the file?");
  // The text is translated already; ShowMessage looks it up once more and finds nothing.
  const int answer = ShowMessage(text.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION, m_window);
  if (answer == IDYES) {
    OnFileSave();
    return m_saveDone;
  }
  return answer == IDNO;
}

void CDocumentCommands::ClearToUntitled() {
  SetDocumentPath(UntitledPath());
  m_editor->clear();
  m_editor->document()->setModified(false);
  m_editor->document()->clearUndoRedoStacks();
  m_settings.untitled = 1;
  m_saveDone = true;
  m_encoding = {};
  m_stamp = {};
}

void CDocumentCommands::OnFileNew() {
  if (!AskSaveChanges()) return;
  ClearToUntitled();
  if (m_cb.isReading && m_cb.isReading()) m_cb.stopReading();
  if (m_cb.updateCommandStates) m_cb.updateCommandStates();
}

void CDocumentCommands::TakeHandedText(const QString& text) {
  ClearToUntitled();
  if (!SetEditorText(m_editor, text)) return;
  m_editor->document()->clearUndoRedoStacks();
  m_editor->document()->setModified(true);
  QTextCursor c = m_editor->textCursor();
  c.setPosition(0);
  m_editor->setTextCursor(c);
  m_editor->setFocus();
  if (m_cb.resetReadingPositions) m_cb.resetReadingPositions(m_editor->document()->characterCount() - 1);
  if (m_cb.updateCommandStates) m_cb.updateCommandStates();
}

void CDocumentCommands::OnFileOpen() {
  if (!AskSaveChanges()) return;
  const QString filter = Translate(QStringLiteral("Text files")) + QStringLiteral("(*.txt);;") +
                         Translate(QStringLiteral("Tag marked files")) + QStringLiteral("(*.tmf);;") +
                         Translate(QStringLiteral("All files")) + QStringLiteral("(*.*)");
  const QStringList files = plat::ui::Dialogs().OpenFileNames(
      m_window, QString(), reader::OpenStartFolder(DocumentPath(), IsUntitled()), filter, false);
  if (!files.isEmpty()) {
    reader::RememberDocumentFolder(files.front());
    if (!LoadDocument(files.front()) && !plat::ui::SessionEnding()) ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, m_window);
  }
  if (m_cb.updateCommandStates) m_cb.updateCommandStates();
}

bool CDocumentCommands::LoadDocument(const QString& path) {
  QString text;
  DocumentEncoding encoding;
  DocumentFileStamp stamp;
  if (!ReadDocumentFile(path, text, encoding, &stamp)) {
    const bool zeroByte = GetLastError() == ERROR_INVALID_DATA;
    FormatErrorText(zeroByte ? Translate("The file holds a zero byte and cannot be edited as text") : nullptr,
                    path.toUtf8().constData());
    return false;
  }
  if (m_cb.isReading && m_cb.isReading()) m_cb.stopReading();
  if (!SetEditorText(m_editor, text)) {
    // A logout or kill came while the text went in: what the editor had is gone, and a part of
    // the file is no document.
    ClearToUntitled();
    m_settings.TagsEnabled = 0;
    SetLastError(ERROR_CANCELLED);
    return false;
  }
  SetDocumentPath(path);
  m_encoding = encoding;
  m_stamp = stamp;
  MarkLineEnds(*m_editor->document(), text);
  m_editor->document()->clearUndoRedoStacks();
  m_editor->document()->setModified(false);
  QTextCursor c = m_editor->textCursor();
  c.setPosition(0);
  m_editor->setTextCursor(c);
  m_editor->ensureCursorVisible();
  m_editor->setFocus();
  m_settings.untitled = 0;
  m_saveDone = true;
  if (m_cb.resetReadingPositions) m_cb.resetReadingPositions(m_editor->document()->characterCount() - 1);
  m_settings.TagsEnabled = IsTagMarkedPath(path) ? 1 : 0;
  if (m_cb.updateCommandStates) m_cb.updateCommandStates();
  return true;
}

bool CDocumentCommands::WriteEditorText(const QString& path) {
  if (WriteDocumentFile(path, EncodeDocumentText(DocumentFileText(*m_editor->document(), m_encoding), m_encoding))) {
    // The save replaced the file by a new one: later saves compare with that.
    m_stamp = StampDocumentFile(path);
    return true;
  }
  ShowError(nullptr, path.toUtf8().constData());
  return false;
}

bool CDocumentCommands::ConfirmOutsideChange(const QString& path) {
  std::string text;
  const QByteArray name = path.toUtf8();
  switch (ChangeSince(m_stamp, path)) {
    case OutsideChange::None:
      return true;
    case OutsideChange::Changed:
      text = FormatTranslated("%s has been changed by another program since it was opened or saved.", name.constData()) +
             "\n\n" + Translate("Do you want to replace it with the text in the window, losing that change?");
      break;
    case OutsideChange::Deleted:
      text = FormatTranslated("%s has been deleted since it was opened or saved.", name.constData()) +
             "\n\n" + Translate("Do you want to save the text in the window under that name again?");
      break;
    case OutsideChange::Linked: {
      // The file the save would write is one the user never opened: it is named.
      const std::string named = plat::files::FileNamed(QFile::encodeName(path).toStdString());
      text = FormatTranslated("%s has been replaced by a link to %s since it was opened or saved.",
                              name.constData(), named.c_str()) +
             "\n\n" + FormatTranslated("Do you want to save the text in the window into %s?", named.c_str());
      break;
    }
  }
  // Replacing loses what the other side did: No, which keeps both, is the default.
  return ShowMessage(text.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, m_window) == IDYES;
}

void CDocumentCommands::MarkSaved() {
  m_editor->document()->setModified(false);
  m_editor->document()->clearUndoRedoStacks();
  m_settings.untitled = 0;
  m_saveDone = true;
}

bool CDocumentCommands::NeedsSave() const {
  return IsUntitled() || m_editor->document()->isModified() ||
         IsTagMarkedPath(DocumentPath()) != (m_settings.TagsEnabled != 0);
}

void CDocumentCommands::OnFileSave() {
  // A document is written in place only when its extension matches its tag state.
  if (IsUntitled() || IsTagMarkedPath(DocumentPath()) != (m_settings.TagsEnabled != 0)) {
    OnFileSaveAs();
    return;
  }
  // A failed or declined save leaves the document changed, so no question can lose it afterwards.
  m_saveDone = false;
  if (!ConfirmOutsideChange(DocumentPath()) || !WriteEditorText(DocumentPath())) return;
  MarkSaved();
}

void CDocumentCommands::OnFileSaveAs() {
  QString proposed = ProposeSaveName(DocumentPath(), m_settings.TagsEnabled != 0);
  // A document whose folder has gone is offered a place among the documents.
  if (!QFileInfo(proposed).absoluteDir().exists())
    proposed = reader::DocumentsFolder() + u'/' + QFileInfo(proposed).fileName();
  CFileExportDialog dialog(QString(), TypeList(), proposed, m_window);
  m_saveDone = false;
  const int result = m_cb.runModal ? m_cb.runModal(dialog) : dialog.DoModal();
  if (result != QDialog::Accepted) return;
  const QString path = dialog.ChosenPath();
  if (path.isEmpty()) return;
  reader::RememberDocumentFolder(path);
  const bool tagMarked = dialog.TypeIndex() == 2;
  const QString text = DocumentFileText(*m_editor->document(), m_encoding);
  QString newText = text;
  if (m_settings.TagsEnabled) {
    if (tagMarked) {
      newText = RewriteAudioPaths(text, FolderOf(DocumentPath()), FolderOf(path));
    } else {
      if (ShowMessage("The tags will be lost if the document is not saved in tag marked file format, "
                      "do you want to continue?",
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, m_window) != IDYES) {
        return;
      }
      newText = RemoveTags(text);
    }
  }
  // Saved under its own name, the document is the file it was read from: what came there from
  // outside is asked about as by Save. Any other name the dialog asked about already.
  const bool ownName = !IsUntitled() && QDir::cleanPath(path) == QDir::cleanPath(DocumentPath());
  if (ownName && !ConfirmOutsideChange(path)) return;
  // The new text goes to disk first; the editor changes only once it is there.
  if (!WriteDocumentFile(path, EncodeDocumentText(newText, m_encoding))) {
    ShowError(nullptr, path.toUtf8().constData());
    return;
  }
  m_stamp = StampDocumentFile(path);
  if (newText != text) {
    const QTextCursor old = m_editor->textCursor();
    const int anchor = old.anchor();
    const int pos = old.position();
    const bool modified = m_editor->document()->isModified();
    m_editor->setPlainText(newText);
    MarkLineEnds(*m_editor->document(), newText);
    m_editor->document()->setModified(modified);
    QTextCursor c = m_editor->textCursor();
    if (tagMarked) {
      const int n = m_editor->document()->characterCount() - 1;
      c.setPosition(std::min(anchor, n));
      c.setPosition(std::min(pos, n), QTextCursor::KeepAnchor);
    } else {
      c.setPosition(0);
    }
    m_editor->setTextCursor(c);
  }
  m_settings.TagsEnabled = tagMarked ? 1 : 0;
  SetDocumentPath(path);
  MarkSaved();
  if (m_cb.updateCommandStates) m_cb.updateCommandStates();
}

void CDocumentCommands::OnFilePrint() {
  // The window's editor is its editor control, which lays out the pages.
  if (auto* editor = qobject_cast<CEditorControl*>(m_editor)) editor->Print(DocumentPath());
}
