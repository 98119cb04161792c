#include "voicetagfeatures.h"

#include "maindialog.h"
#include "readingcontrol.h"
#include "settings.h"
#include "voicesettingdlg.h"

CVoiceTagFeatures::CVoiceTagFeatures(CMainDialog& dialog, CSettings& settings, CReadingControl& reading)
    : m_dialog(dialog), m_settings(settings), m_reading(reading) {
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
}
