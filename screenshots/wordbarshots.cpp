// The word bar, its menu, its voice settings dialog and its About box.
#include <QLineEdit>
#include <QMenu>

#include "aboutbox.h"
#include "glimradlg.h"
#include "glimraicons.h"
#include "glimrasettings.h"
#include "readersettings.h"
#include "settings.h"
#include "shots.h"
#include "voiceoptionsdlg.h"

void RenderWordBar() {
  glimra::CSettings settings;
  settings.Load();
  CGlimraDlg bar(settings);
  bar.OnInitDialog();
  bar.Edit()->setText("Hello there, this is the word bar.");
  bar.Edit()->selectAll();
  shots::Save(&bar, "glimra_bar");
  bar.Menu()->adjustSize();
  shots::Save(bar.Menu(), "glimra_menu");
  bar.Menu()->hide();
  bar.OnExit();
}

void RenderVoiceOptions() {
  // The voice and language lists the renderer listed for the reader.
  VoiceOptionsSettings values;
  values.tables = &ReaderSettings();
  values.defaultLanguage = ReaderSettings().defaultLanguage;
  CVoiceOptionsDlg dialog(values);
  shots::Save(&dialog, "voice_options_dialog");
  values.saverTemplate = true;
  CVoiceOptionsDlg saver(values);
  shots::Save(&saver, "voice_options_dialog_saver");
}

void RenderAboutBox() {
  CAboutBox about("Glimra", GlimraIcon());
  shots::Save(&about, "about_box");
}
