/*
 * Runs the installed speech engine end to end, with sound written to a file by
 * testenv::PlayIntoFile instead of a device. It picks the first voice of kind 5 whose language id
 * is 1033. A CReadingControl, given a bare editor, copy, combo boxes and a host that only records
 * status texts, then reads two sentences. Events are pumped until IsReading falls or 30 seconds
 * pass. The test then checks the reported word positions, the statuses, the final cursor, the
 * sound device count and the size of the output file.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextEdit>
#include <cstdlib>
#include <filesystem>

#include "audioout.h"
#include "editorcontrol.h"
#include "readerrichedit.h"
#include "readingcontrol.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "testenv.h"

namespace {

// Every host call is a no-op except SetStatus, which appends the text so the status sequence can
// be checked afterwards.
class QuietHost : public ReadingHost {
 public:
  QWidget* Window() override { return nullptr; }
  void ShowReadingView(bool) override {}
  void SetStatus(const QString& text, ReadingStatus) override { statuses << text; }
  void SetProgress(int) override {}
  bool IsMinimised() const override { return false; }
  bool InFullScreen() const override { return false; }
  void LeaveFullScreen() override {}
  void UpdateCommandStates() override {}
  QString DocumentPath() const override { return {}; }
  QStringList statuses;
};

// The real engine, through SDL's disk driver: a short document is read to its end with its words
// reported on the way.
TEST(ReadingSmoke, ReadsAShortDocumentWithTheRealEngine) {
  const std::string out = testenv::MakeTempDir("disk") + "/speech.raw";
  // Returns early with no failure when output cannot be routed to the file, so the test then
  // checks nothing.
  if (!testenv::PlayIntoFile(out)) return;

  CSettings settings;
  ASSERT_EQ(StartSpeech(settings), 1);
  int english = -1;
  for (int i = 0; i < settings.voiceCount; ++i) {
    if (settings.Voice(i)->kind == 5 && settings.Voice(i)->languageId == 1033) {
      english = i;
      break;
    }
  }
  // The engine is shut down first because GTEST_SKIP leaves the test body at once.
  if (english < 0) {
    ShutdownSpeech();
    GTEST_SKIP() << "no English voice of the newer engine installed";
  }
  settings.defaultLanguage = 1033;
  settings.showVoiceSettings = 0;

  CEditorControl editor;
  CReaderRichEdit copy;
  QComboBox languages, voices;
  QuietHost host;
  {
    // The block ends the control's life before ShutdownSpeech is called below.
    CReadingControl control(settings, &editor, &copy, &languages, &voices, host);
    control.SetupStatusPanes();
    control.ApplyLanguageSettings(1033);
    editor.setPlainText(QStringLiteral("Hello there. This is a short story."));
    control.OnStart();
    int furthest = 0;
    QElapsedTimer t;
    t.start();
    // Events are processed in slices of up to 20 ms. WordEnd is sampled on each pass and its
    // maximum kept, so a word reported between samples of the loop still counts.
    while (IsReading && t.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      furthest = std::max(furthest, control.WordEnd());
    }
    EXPECT_FALSE(IsReading);
    EXPECT_GT(furthest, 20);  // words of the second sentence were reported
    EXPECT_TRUE(host.statuses.contains(QStringLiteral("Reading...")));
    EXPECT_EQ(host.statuses.back(), QStringLiteral("Ready."));
    // After the reading has finished, the editor caret is expected at the end of the text.
    EXPECT_EQ(editor.textCursor().position(), editor.toPlainText().size());
    // Once the document has been heard, the sound device is let go.
    EXPECT_TRUE(testenv::SpinUntil([] { return plat::audio::OpenSdlDevices() == 0; }, 10000));
  }
  ShutdownSpeech();
  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(out, ec), 1000u);
}

}  // namespace
