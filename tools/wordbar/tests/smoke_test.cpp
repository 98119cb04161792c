// The bar with the real engine: a typed line reaches SDL's disk driver as speech.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include "audioout.h"
#include "glimradlg.h"
#include "glimrasettings.h"
#include "readingstate.h"
#include "speechengine.h"
#include "teststore.h"
#include "testenv.h"

namespace {

TEST(GlimraSmoke, SpeaksATypedLineThroughTheRealEngine) {
  const std::string out = testenv::MakeTempDir("disk") + "/speech.raw";
  // Without a disk-driver output file, the test returns early and counts as passed.
  if (!testenv::PlayIntoFile(out)) return;
  store::Wipe();

  glimra::CSettings settings;
  settings.Load();
  // Speech starts from the loaded settings and fills their voice list.
  ASSERT_EQ(StartSpeech(settings), 1);
  int voice = -1;
  // Takes the first English (1033) voice of the newer engine kind, and stops at the first match.
  for (int i = 0; i < settings.voiceCount && voice < 0; ++i)
    if (settings.Voice(i)->kind == kSpeakNewer && settings.Voice(i)->languageId == 1033) voice = i;
  if (voice < 0) {
    ShutdownSpeech();
    GTEST_SKIP() << "no English voice of the newer engine installed";
  }
  settings.ReadingLanguageId = 1033;
  // Gives the English language record that voice at full volume, so the typed line is spoken with
  // it.
  settings.Language(FindVoice("1033", kFindLanguage))->voiceName = settings.Voice(voice)->name;
  settings.Language(FindVoice("1033", kFindLanguage))->volume = 100;

  {
    CGlimraDlg bar(settings);
    bar.OnInitDialog();
    bar.show();
    bar.Edit()->setFocus();
    bar.Edit()->setText(QStringLiteral("Hello from the word bar."));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return in the edit field starts speaking at once, as the next check expects.
    QApplication::sendEvent(bar.Edit(), &enter);

    EXPECT_TRUE(bar.Speaking());
    QElapsedTimer clock;
    clock.start();
    while (bar.Speaking() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(bar.Speaking());
    // Once the line has been heard, the sound device is let go.
    EXPECT_TRUE(testenv::SpinUntil([] { return plat::audio::OpenSdlDevices() == 0; }, 10000));
    // The bar ends before it is destroyed at the end of the scope. ShutdownSpeech follows only
    // after that.
    bar.OnExit();
  }
  ShutdownSpeech();

  // Most of a second of sound at least.
  const testenv::FileSound sound = testenv::SoundOf(out);
  // The file must hold more than 0.8 s of sound, loud enough to be more than silence.
  EXPECT_GT(sound.seconds, 0.8);
  EXPECT_GT(sound.rms, 300.0);
}

}  // namespace
