#pragma once
// Plugs the voice settings dialog and the Insert Tags dialog into the main window: the "&Voice
// settings" command, the dialog before reading, Insert/Modify Tags and the double click on a tag
// in the editor.
#include <QString>
#include <functional>

class CMainDialog;
class CReadingControl;
class CSettings;

class CVoiceTagFeatures {
 public:
  // documentPath: the open document's path (audio tags are written relative to its folder).
  CVoiceTagFeatures(CMainDialog& dialog, CSettings& settings, CReadingControl& reading,
                    std::function<QString()> documentPath);

  // Insert/Modify Tags: a new tag at the selection, or the tag at the caret changed.
  void OnInsertTags();
  // A double click in the editor on a tag (tags on, not reading) changes that tag.
  void OnEditorDblClk();

 private:
  // Runs the dialog on the tag at the caret, or (unless onlyOnATag) for a new one.
  void EditTag(bool onlyOnATag);

  CMainDialog& m_dialog;
  CSettings& m_settings;
  CReadingControl& m_reading;
  std::function<QString()> m_documentPath;
};
