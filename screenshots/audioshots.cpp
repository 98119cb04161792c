// The build dialog and the compression dialog.
#include <QProgressBar>

#include "buildaudiodialog.h"
#include "mp3compressdialog.h"
#include "readerglue.h"
#include "readerrichedit.h"
#include "settings.h"
#include "shots.h"

void RenderBuildAudioDialog() {
  CReaderRichEdit copy;
  copy.SetTextQuiet(QString::fromUtf8(shots::kSample));
  copy.SetSelQuiet(0, 20);
  CBuildAudioDialog dialog(ReaderSettings(), &copy);
  dialog.OnInitDialog();
  shots::Save(&dialog, "build_audio_dialog");
}

void RenderMp3CompressDialog() {
  CMp3CompressDialog dialog(ReaderSettings().programFolder);
  dialog.findChild<QProgressBar*>()->setValue(40);
  shots::Save(&dialog, "mp3_compress_dialog");
}
