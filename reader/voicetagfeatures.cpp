/*
 * Connects the main dialog, the settings and the reading control to the voice settings dialog and
 * the Insert Tags dialog. The constructor gives the reading control a runner that shows
 * CVoiceSettingDlg, binds the voice settings and insert tags commands, and wraps the editor's
 * double-click hook. EditTag finds the tag around the selection, fills CInsertTagsDialog from it,
 * and writes the accepted tag over either the selection or the whole tag.
 */
#include "voicetagfeatures.h"

#include <QTextCursor>
#include <QTextEdit>

#include "controltags.h"
#include "editorcontrol.h"
#include "inserttagsdialog.h"
#include "maindialog.h"
#include "readingcontrol.h"
#include "readingstate.h"
#include "settings.h"
#include "voicesettingdlg.h"

CVoiceTagFeatures::CVoiceTagFeatures(CMainDialog& dialog, CSettings& settings, CReadingControl& reading,
                                     std::function<QString()> documentPath)
    : m_dialog(dialog), m_settings(settings), m_reading(reading), m_documentPath(std::move(documentPath)) {
  // A cancelled dialog returns false and leaves choice as it was; on acceptance only voiceIndex,
  // rate and volume are written back, and languageName is left alone.
  m_reading.SetVoiceDialogRunner([this](CReadingControl::VoiceChoice& choice) {
    CVoiceSettingDlg voiceDialog(m_settings, &m_dialog);
    voiceDialog.SetLanguageName(choice.languageName);
    voiceDialog.SetVoiceIndex(choice.voiceIndex);
    if (m_dialog.RunModal(voiceDialog) != QDialog::Accepted) return false;
    choice.voiceIndex = voiceDialog.VoiceIndex();
    choice.rate = voiceDialog.Rate();
    choice.volume = voiceDialog.Volume();
    return true;
  });
  m_dialog.SetCommandHandler(ID_VOICE_SETTINGS, [this] { m_reading.OnVoiceSettings(); });
  m_dialog.SetCommandHandler(ID_INSERT_TAGS, [this] { OnInsertTags(); });
  // A double click while reading still goes where it went before.
  auto previous = m_dialog.hooks().onEditorDblClk;
  // The earlier hook is copied into this lambda before the slot is overwritten, so calling it
  // cannot recurse into this one.
  m_dialog.hooks().onEditorDblClk = [this, previous] {
    if (!IsReading) {
      OnEditorDblClk();
    } else if (previous) {
      previous();
    }
  };
}

void CVoiceTagFeatures::OnInsertTags() {
  if (!IsReading) EditTag(false);
}

void CVoiceTagFeatures::OnEditorDblClk() {
  if (!IsReading && m_settings.TagsEnabled) EditTag(true);
}

void CVoiceTagFeatures::EditTag(bool onlyOnATag) {
  QTextEdit* editor = m_dialog.Editor();
  const QTextCursor caret = editor->textCursor();
  int from = caret.selectionStart();
  int to = caret.selectionEnd();
  TagSpan tag;
  // An empty inner text is treated as no tag; only a non-empty result makes tag's kind and bounds
  // used below.
  const QString inner = GetTagAtCaret(editor->toPlainText(), from, to, &tag);
  if (inner.isEmpty() && onlyOnATag) return;

  CInsertTagsDialog dialog(m_settings, m_documentPath ? m_documentPath() : QString(), &m_dialog);
  if (!inner.isEmpty()) {
    // Modify: the whole tag is selected and replaced.
    dialog.m_kind = tag.kind;
    dialog.m_value = inner;
    from = tag.start;
    to = tag.end;
    QTextCursor whole = caret;
    whole.setPosition(from);
    whole.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(whole);
  }
  // from and to were fixed before the dialog ran, so the replacement covers exactly the old
  // selection or the whole old tag; on cancel the text is unchanged, though a modified tag stays
  // selected.
  if (m_dialog.RunModal(dialog) != QDialog::Accepted) return;
  QTextCursor replace(editor->document());
  replace.setPosition(from);
  replace.setPosition(to, QTextCursor::KeepAnchor);
  replace.insertText(WriteControlTag(dialog.m_kind, dialog.m_value, dialog.m_rate, dialog.m_volume));
  editor->setTextCursor(replace);
  m_dialog.UpdateCommandStates();
}
