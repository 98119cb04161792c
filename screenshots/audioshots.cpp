// The build dialog, the dubbing scheme dialog and the compression dialog.
#include <QProgressBar>

#include "buildaudiodialog.h"
#include "dubbingschemedialog.h"
#include "mp3compressdialog.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "schemefile.h"
#include "settings.h"
#include "shots.h"

void RenderBuildAudioDialog() {
  // The copy is declared first so it outlives the dialog, which is given its address.
  CReaderRichEdit copy;
  copy.SetTextQuiet(QString::fromUtf8(shots::kSample));
  copy.SetSelQuiet(0, 20);
  CBuildAudioDialog dialog(ReaderSettings(), &copy);
  dialog.OnInitDialog();
  shots::Save(&dialog, "build_audio_dialog");
}

void RenderDubbingSchemeDialog() {
  CSettings& settings = ReaderSettings();
  settings.schemePath = settings.programFolder + "schemes/Default.sch";
  LoadScheme(settings.dubbingScheme, settings, settings.defaultLanguage, settings.schemePath);
  // The four fields set after LoadScheme override whatever Default.sch holds, so the shot shows
  // the same values each time.
  settings.dubbingScheme.Volume = 100;
  settings.dubbingScheme.Playback = 1;
  settings.dubbingScheme.Tempo = 25;
  settings.dubbingScheme.Pitch = -2;
  CDubbingSchemeDialog dialog(settings);
  // left(80) takes the sample's first sentence, 79 characters, and the newline after it, which
  // remove then drops.
  dialog.previewText = QString::fromUtf8(shots::kSample).left(80).remove(u'\n');
  dialog.OnInitDialog();
  shots::Save(&dialog, "dubbing_scheme_dialog");
}

void RenderMp3CompressDialog() {
  CMp3CompressDialog dialog(ReaderSettings().programFolder);
  // The first QProgressBar found in the dialog is set to 40 so the shot shows it part filled.
  dialog.findChild<QProgressBar*>()->setValue(40);
  shots::Save(&dialog, "mp3_compress_dialog");
}
