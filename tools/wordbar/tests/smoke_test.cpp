// The bar with the real engine: a typed line reaches SDL's disk driver as speech.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "glimradlg.h"
#include "glimrasettings.h"
#include "readingstate.h"
#include "speechengine.h"
#include "teststore.h"
#include "testenv.h"

namespace {

TEST(GlimraSmoke, SpeaksATypedLineThroughTheRealEngine) {
  const std::string out = testenv::MakeTempDir("disk") + "/speech.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  store::Wipe();

  glimra::CSettings settings;
  settings.Load();
  ASSERT_EQ(StartSpeech(settings), 1);
  int voice = -1;
  for (int i = 0; i < settings.voiceCount && voice < 0; ++i)
    if (settings.Voice(i)->kind == kSpeakNewer && settings.Voice(i)->languageId == 1033) voice = i;
  if (voice < 0) {
    ShutdownSpeech();
    GTEST_SKIP() << "no English voice of the newer engine installed";
  }
  settings.ReadingLanguageId = 1033;
  settings.Language(FindVoice("1033", kFindLanguage))->voiceName = settings.Voice(voice)->name;
  settings.Language(FindVoice("1033", kFindLanguage))->volume = 100;

  {
    CGlimraDlg bar(settings);
    bar.OnInitDialog();
    bar.show();
    bar.Edit()->setFocus();
    bar.Edit()->setText(QStringLiteral("Hello from the word bar."));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(bar.Edit(), &enter);

    EXPECT_TRUE(bar.Speaking());
    QElapsedTimer clock;
    clock.start();
    while (bar.Speaking() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(bar.Speaking());
    bar.OnExit();
  }
  ShutdownSpeech();

  // 16-bit stereo at 48 kHz, the default output format: most of a second of sound at least.
  std::ifstream file(out, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t samples = bytes.size() / 2;
  double sum = 0;
  for (size_t i = 0; i < samples; ++i) {
    const auto s = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                             (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    sum += double(s) * s;
  }
  EXPECT_GT(samples / 2, 48000u * 8 / 10);
  EXPECT_GT(std::sqrt(sum / std::max<size_t>(samples, 1)), 300.0);
}

}  // namespace
