// The voice settings dialog (alone and as the options page), the Insert Tags dialog and the
// conversion dialog.
#include <QProgressBar>
#include <QLabel>

#include "controltags.h"
#include "convertdialog.h"
#include "inserttagsdialog.h"
#include "readersettings.h"
#include "settings.h"
#include "shots.h"
#include "treesheet.h"
#include "utilities.h"
#include "voicesettingdlg.h"

void RenderVoiceSettings() {
  CSettings& settings = ReaderSettings();
  const QString language = QString::fromStdString(GetLanguageName(settings.defaultLanguage));
  {
    // The stand-alone dialog lives in its own block, so it is gone before the page version is
    // built.
    CVoiceSettingDlg dialog(settings);
    dialog.SetLanguageName(language);
    dialog.EnsureCreated();
    shots::Save(&dialog, "voice_settings_dialog");
  }
  CVoiceSettingDlg page(settings);
  // The same dialog class, marked not stand-alone, so the sheet can hold it as one of its pages.
  page.SetStandAlone(false);
  page.SetLanguageName(language);
  plat::ui::TreePropertySheet sheet("Options");
  sheet.AddPage(&page);
  sheet.BuildTree();
  shots::Save(&sheet, "voice_settings_page");
}

void RenderInsertTags() {
  CInsertTagsDialog dialog(ReaderSettings(), shots::SampleFolder() + "/Story.tmf");
  // Kind and value are set before OnInitDialog, which fills the dialog. With no voices installed
  // the value reads voice value="Voice" rate="12" volume="080".
  dialog.m_kind = TagVoice;
  dialog.m_value = QStringLiteral("voice value=\"%1\" rate=\"12\" volume=\"080\"")
                       .arg(ReaderSettings().voiceCount > 0 ? QString::fromStdString(ReaderSettings().Voice(0)->name)
                                                            : QStringLiteral("Voice"));
  dialog.OnInitDialog();
  shots::Save(&dialog, "insert_tags_dialog");
}

void RenderConvertDialog() {
  CConvertDialog dialog;
  // No conversion runs: the status text and a progress of 60 are set by hand for the picture.
  dialog.Status()->setText(QStringLiteral("Converting bell.wav , Elapsed: 00:00:03"));
  dialog.Progress()->setValue(60);
  shots::Save(&dialog, "converting_dialog");
}
