// The converter's and the engine's dialogs.
#include <QListWidget>

#include "dravelindlg.h"
#include "engineservices.h"
#include "shots.h"
#include "sonrafeldlg.h"

void RenderSonrafel() {
  CSonrafelDlg dialog;
  const QString folder = shots::SampleFolder();
  dialog.List()->addItems({folder + "/Chapter one.wav", folder + "/Chapter two.wav"});
  dialog.SetOutputFolder(folder.toStdString());
  shots::Save(&dialog, "sonrafel");
}

void RenderDravelin() {
  // The engine never shows its window; this is what it would show while encoding.
  IFileSystem files;
  CDravelinDlg dialog({nullptr, nullptr, &files, nullptr});
  shots::Save(&dialog, "dravelin");
}
