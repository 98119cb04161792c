#pragma once
// Plugs the voice settings dialog and the Insert Tags dialog into the main window: the "&Voice
// settings" command, the dialog before reading, Insert/Modify Tags and the double click on a tag
// in the editor.
class CMainDialog;
class CReadingControl;
class CSettings;
class QString;

class CVoiceTagFeatures {
 public:
  CVoiceTagFeatures(CMainDialog& dialog, CSettings& settings, CReadingControl& reading);

 private:
  CMainDialog& m_dialog;
  CSettings& m_settings;
  CReadingControl& m_reading;
};
