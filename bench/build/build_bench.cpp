// build_bench TEXT OUT.mp3 TEMP_FOLDER
// Builds the text into an MP3 file as the reader's Build command does: the build dialog speaks
// it with espeak-ng's American English voice at CD quality and the compression dialog has the
// engine encode it. The dialogs' pauses between stages are left out; the dialogs stay hidden.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <cstdio>

#include "buildaudiodialog.h"
#include "dialogservice.h"
#include "errortext.h"
#include "files.h"
#include "messagebox.h"
#include "mp3compressdialog.h"
#include "readerrichedit.h"
#include "settings.h"
#include "speechengine.h"

namespace {

class SaveAs : public plat::ui::DialogService {
 public:
  explicit SaveAs(QString path) : path_(std::move(path)) {}
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                       const QString&, const NameCheck&) override { return path_; }

 private:
  QString path_;
};

// Runs the dialog's loop until it ends; its result code.
int RunToEnd(QDialog& dialog) {
  int code = -1;
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, [&](int r) {
    code = r;
    loop.quit();
  });
  loop.exec();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s TEXT OUT.mp3 TEMP_FOLDER\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) return 2;
  const QString text = QString::fromUtf8(in.readAll());

  CSettings settings;
  settings.Init();
  settings.Load(CSettings::kAllGroups);
  settings.programFolder = plat::files::ProgramFolder() + "/../bin/";
  settings.temporaryPath = std::string(argv[3]) + "/";
  if (StartSpeech(settings) != 1) return 3;
  int voice = -1;
  for (int i = 0; i < settings.voiceCount && voice < 0; ++i)
    if (settings.Voice(i)->idText == "eSpeak-NG.gmw.en-US") voice = i;
  if (voice < 0) return 3;

  SaveAs save(QString::fromLocal8Bit(argv[2]));
  plat::ui::SetDialogs(&save);
  plat::ui::ScriptedMessageBoxes answers;  // nothing is asked on a good run

  CReaderRichEdit copy;
  copy.SetTextQuiet(text);
  CBuildAudioDialog build(settings, &copy);
  build.SetStagePacing(0);
  build.voiceIndex = voice;
  build.OnInitDialog();
  build.FormatCombo()->setCurrentIndex(CBuildAudioDialog::kFormatMp3);
  build.QualityCombo()->setCurrentIndex(5);  // CD quality
  QElapsedTimer clock;
  clock.start();
  build.OnOK();
  if (RunToEnd(build) != QDialog::Accepted || build.result != CBuildAudioDialog::kResultBuilt) {
    std::fprintf(stderr, "build failed: %s\n", LastErrorText().c_str());
    return 1;
  }
  const qint64 built = clock.elapsed();
  CMp3CompressDialog compress(settings.programFolder);
  compress.SetPacing(0);
  compress.WaveFileName = build.waveName;
  compress.MP3FileName = build.mp3Name;
  compress.OutputFileName = build.outputPath;
  compress.OnInitDialog();
  if (RunToEnd(compress) != QDialog::Accepted) {
    std::fprintf(stderr, "compression failed: %s\n", LastErrorText().c_str());
    return 1;
  }
  // The two halves, for the script to show where the time goes.
  std::fprintf(stderr, "speak and resample %.3f s, encode %.3f s\n", built / 1000.0, (clock.elapsed() - built) / 1000.0);
  ShutdownSpeech();
  return 0;
}
