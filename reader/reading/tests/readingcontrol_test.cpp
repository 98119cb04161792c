/*
 * Drives the reading controller end to end against fake speech engines of kinds 5 and 4 and a fake
 * audio device, then checks what reaches the host, the editor, the reading copy and the engines.
 * Each test builds a document with SetDocument, starts with OnStart or OnResume, and runs the fake
 * output with RunUntil until a condition holds. It then asserts colours, caret positions, status
 * text and the text each engine was asked to speak. The globals IsReading and AutoScroll are
 * shared by all tests, so TearDown puts them back. Message boxes, the voice dialog and the warning
 * dialog are answered from scripts, so no test waits on a person.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <sys/stat.h>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "editorcontrol.h"
#include "editorformat.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "messagebox.h"
#include "readerrichedit.h"
#include "readingcontrol.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "testenv.h"
#include "utilities.h"
#include "waitfor.h"
#include "warningdialog.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;

// Host that stores every call it gets, so tests can assert the reading view, status, icon and
// progress the controller reported. It never shows a window: Window returns null.
class RecordingHost : public ReadingHost {
 public:
  explicit RecordingHost(QTextEdit* copy) : copy_(copy) {}
  QWidget* Window() override { return nullptr; }
  // Hiding the reading view clears the reading copy, so a refused or ended reading leaves it
  // empty; readingViewShown counts only the shows, and the too-long cases expect it to stay 0.
  void ShowReadingView(bool reading) override {
    readingView = reading;
    if (reading) ++readingViewShown;
    if (!reading) copy_->clear();
  }
  // statuses keeps the whole history, while status and icon hold only the latest report.
  void SetStatus(const QString& text, ReadingStatus icon) override {
    status = text;
    this->icon = icon;
    statuses.push_back(text);
  }
  void SetProgress(int percent) override { progress = percent; }
  bool IsMinimised() const override { return minimised; }
  bool InFullScreen() const override { return false; }
  void LeaveFullScreen() override {}
  void UpdateCommandStates() override { ++stateUpdates; }
  QString DocumentPath() const override { return documentPath; }

  // Not owned; it points at the fixture's copy_, which outlives the host because the host is
  // destroyed first.
  QTextEdit* copy_;
  bool readingView = false;
  int readingViewShown = 0;
  QString status;
  ReadingStatus icon = ReadingStatus::Ready;
  QStringList statuses;
  int progress = 0;
  bool minimised = false;
  int stateUpdates = 0;
  QString documentPath;
};

// A PCM wave file of silence.
std::string WaveFile(const std::string& path, std::uint32_t rate, std::uint32_t frames) {
  // Little-endian encoder: the n low bytes of v, lowest first, as the RIFF header fields need.
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  // Mono 16-bit samples take two bytes per frame, so 800 frames give 1600 data bytes; the RIFF
  // size field is then 36 + 1600 = 1636, and the file is 1644 bytes.
  const std::uint32_t data = frames * 2;
  // Header fields in order: fmt chunk size 16, format 1 (PCM), 1 channel, the sample rate, byte
  // rate rate*2, block align 2 and 16 bits per sample, then the zero-filled data. At 8000 Hz, 800
  // frames last 0.1 s and 80000 frames last 10 s.
  std::string b = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
                  le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
  return testenv::WriteFile(path, b);
}

// Fixture that owns the settings, the editor, the reading copy, both combo boxes, the host and the
// controller. The fakes are installed before speech starts and removed only after the controller
// is gone.
class ReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = &FakeDevice::Install();
    engine5_ = fake5::Install();
    engine4_ = fake4::Install();
    // The fakes must be in place before StartSpeech, because the engines and voices it finds are
    // the fake ones; the test expects it to report 1.
    ASSERT_EQ(StartSpeech(settings_), 1);
    settings_.defaultLanguage = 1033;
    settings_.showVoiceSettings = 0;
    // Colours that tell the three states apart.
    for (int i = 0; i < settings_.languageCount; ++i) {
      LanguageRecord* rec = settings_.Language(i);
      rec->readColor = 0x000000FF;
      rec->readingColor = 0x0000FF00;
      rec->unreadColor = 0x00FF0000;
      rec->bookmarkColor = 0x00808080;
      rec->backgroundColor = 0x00FFFFFF;
      rec->voiceName = rec->languageId == 1031 ? "Fake German" : "Fake English";
    }
    host_ = std::make_unique<RecordingHost>(&copy_);
    control_ = std::make_unique<CReadingControl>(settings_, &editor_, &copy_, &languages_, &voices_, *host_);
    control_->SetTimerPeriods(50, 1);
    control_->SetupStatusPanes();
    // Selecting 1033 must leave a voice of kind 5 chosen, because most tests expect calls on
    // engine5_ unless they switch voices themselves.
    ASSERT_TRUE(control_->ApplyLanguageSettings(1033));
    ASSERT_GE(control_->VoiceIndex(), 0);
    ASSERT_EQ(settings_.Voice(control_->VoiceIndex())->kind, 5);
  }
  void TearDown() override {
    // The controller goes before speech is stopped and shut down, and the fakes are removed last,
    // in the reverse of SetUp.
    control_.reset();
    StopSpeaking();
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
    // These globals outlive the fixture, so a test that ends while reading or scrolling would
    // otherwise leak its state into the next test.
    IsReading = false;
    AutoScroll = false;
  }

  // Plays the fake output on and handles what it reports until cond holds.
  bool RunUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
    return PlayOnUntil(*device_, cond, timeoutMs);
  }
  QColor ColourAt(int pos) { return copy_.CharFormatAt(pos).foreground().color(); }
  // Sets the editor text and the tag switch, then resets the controller's positions to the new
  // length, so the previous document's ranges do not carry over.
  void SetDocument(const QString& text, bool tags) {
    editor_.setPlainText(text);
    settings_.TagsEnabled = tags ? 1 : 0;
    control_->ResetPositions(text.size());
  }
  // Returns the index of the first voice whose engine kind matches, or -1 if there is none; tests
  // ASSERT on it before they switch engines.
  int VoiceOfKind(int kind) const {
    for (int i = 0; i < settings_.voiceCount; ++i)
      if (settings_.Voice(i)->kind == kind) return i;
    return -1;
  }

  CSettings settings_;
  FakeDevice* device_ = nullptr;
  std::shared_ptr<fake5::FakeEngine> engine5_;
  std::shared_ptr<fake4::FakeEngine> engine4_;
  CEditorControl editor_;
  CReaderRichEdit copy_;
  QComboBox languages_;
  QComboBox voices_;
  std::unique_ptr<RecordingHost> host_;
  std::unique_ptr<CReadingControl> control_;
};

// For "one two three", once "two" ends at 7 the word before it is read (colour at 0), "two" at
// 4..6 is reading, and "three" from 8 is unread. The whole text goes to the engine in one call.
TEST_F(ReadingTest, WholeTextIsPaintedWordByWordAndEndsReady) {
  SetDocument(QStringLiteral("one two three"), false);
  control_->OnStart();
  EXPECT_TRUE(IsReading);
  EXPECT_TRUE(host_->readingView);
  EXPECT_EQ(copy_.toPlainText(), editor_.toPlainText());

  ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() == 7; }));
  EXPECT_EQ(host_->status, QStringLiteral("Reading..."));
  EXPECT_EQ(host_->icon, ReadingStatus::Reading);
  EXPECT_EQ(control_->ReadFrontier(), 4);
  const QColor read = control_->ReadFormat().foreground().color();
  const QColor reading = control_->ReadingFormat().foreground().color();
  const QColor unread = control_->UnreadFormat().foreground().color();
  EXPECT_EQ(ColourAt(0), read);      // "one"
  EXPECT_EQ(ColourAt(4), reading);   // "two"
  EXPECT_EQ(ColourAt(6), reading);
  EXPECT_EQ(ColourAt(8), unread);    // "three"

  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  EXPECT_EQ(host_->status, QStringLiteral("Ready."));
  EXPECT_FALSE(host_->readingView);
  // At the end the editor caret sits at the text's length, 13, behind the last word.
  EXPECT_EQ(editor_.textCursor().position(), 13);
  ASSERT_EQ(engine5_->Calls().size(), 1u);
  EXPECT_EQ(engine5_->Calls()[0].text, "one two three");
}

// Stop stores the end of the word being spoken as the caret, here 10 behind "beta", and Resume
// speaks from there. The second call is " gamma delta", and the caret ends at 22.
TEST_F(ReadingTest, StopKeepsStoppedAndResumeGoesOnFromThere) {
  SetDocument(QStringLiteral("alpha beta gamma delta"), false);
  control_->OnStart();
  ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() == 10; }));  // "beta"
  control_->OnStop();
  EXPECT_FALSE(IsReading);
  EXPECT_EQ(host_->status, QStringLiteral("Stopped."));
  EXPECT_EQ(host_->icon, ReadingStatus::Stopped);
  EXPECT_EQ(editor_.textCursor().position(), 10);
  // The purged stream's end, which the stop queued, must not turn "Stopped." into "Ready.".
  device_->PlayAll();
  // Running the queued calls makes the stop's purged end arrive before the status is checked
  // again.
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  EXPECT_EQ(host_->status, QStringLiteral("Stopped."));
  EXPECT_EQ(editor_.textCursor().position(), 10);

  control_->OnResume();
  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  EXPECT_EQ(host_->status, QStringLiteral("Ready."));
  ASSERT_EQ(engine5_->Calls().size(), 2u);
  EXPECT_EQ(engine5_->Calls()[1].text, " gamma delta");
  EXPECT_EQ(editor_.textCursor().position(), 22);
}

// A selection from 5 to 12 in "zero one two three" becomes the reading range, so only "one two" is
// sent and the caret ends at 12.
TEST_F(ReadingTest, ResumeReadsOnlyTheSelection) {
  SetDocument(QStringLiteral("zero one two three"), false);
  QTextCursor c = editor_.textCursor();
  c.setPosition(5);
  c.setPosition(12, QTextCursor::KeepAnchor);
  editor_.setTextCursor(c);
  control_->OnResume();
  EXPECT_EQ(control_->RangeStart(), 5);
  EXPECT_EQ(control_->RangeEnd(), 12);
  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  EXPECT_EQ(engine5_->Calls().back().text, "one two");
  EXPECT_EQ(editor_.textCursor().position(), 12);
}

TEST_F(ReadingTest, PauseTagsCutChunksForTheNewerEngineOnly) {
  // With tags on, the pause tag splits the text for the kind 5 engine into two calls: the first
  // holds "first" and not "second".
  SetDocument(QStringLiteral(R"(first <pause value="100"/> second)"), true);
  control_->OnStart();
  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  EXPECT_EQ(host_->status, QStringLiteral("Ready."));
  ASSERT_EQ(engine5_->Calls().size(), 2u);
  EXPECT_NE(engine5_->Calls()[0].text.find("first"), std::string::npos);
  EXPECT_EQ(engine5_->Calls()[0].text.find("second"), std::string::npos);
  EXPECT_NE(engine5_->Calls()[1].text.find("second"), std::string::npos);

  // The older engine keeps the pause inside one chunk.
  const int older = VoiceOfKind(4);
  ASSERT_GE(older, 0);
  // Changing voices goes through the combo box: its only item carries the kind 4 voice index as
  // data, and OnVoiceChange takes it from there.
  voices_.clear();
  voices_.addItem(QStringLiteral("older"), older);
  control_->OnVoiceChange();
  ASSERT_EQ(control_->VoiceIndex(), older);
  control_->OnStart();
  // For the kind 4 engine the first chunk already reaches the end of the text, and engine5_ gets
  // no new call.
  EXPECT_EQ(control_->ChunkEnd(), editor_.toPlainText().size());
  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  std::string spoken;
  for (const auto& call : engine4_->Calls()) spoken += call.text;
  EXPECT_NE(spoken.find("first"), std::string::npos);
  EXPECT_NE(spoken.find("second"), std::string::npos);
  EXPECT_EQ(engine5_->Calls().size(), 2u);
  EXPECT_EQ(host_->status, QStringLiteral("Ready."));
}

TEST_F(ReadingTest, VoiceTagsSwitchAndEndUndoesThem) {
  // Looks up the Fake German voice only when a kind 5 voice exists; it stays -1 otherwise and the
  // ASSERT stops the test.
  const int german = VoiceOfKind(5) >= 0 ? [&] {
    for (int i = 0; i < settings_.voiceCount; ++i)
      if (settings_.Voice(i)->name == "Fake German") return i;
    return -1;
  }() : -1;
  ASSERT_GE(german, 0);
  const int english = control_->VoiceIndex();
  // The first voice tag names an installed voice with a rate and volume, and the second names
  // none. Each tag starts a new engine call, so the third call begins after the second tag.
  SetDocument(QStringLiteral(R"(hello <voice value="Fake German" rate="12" volume="080"/>hallo <voice value="Nobody" rate="05" volume="020"/>again)"),
              true);
  control_->OnStart();
  // The settings are read when the second call starts: the German voice with Rate() 2 and Volume()
  // 80 from the tag's rate="12" and volume="080".
  ASSERT_TRUE(RunUntil([&] { return engine5_->Calls().size() == 2; }));
  EXPECT_EQ(control_->VoiceIndex(), german);
  EXPECT_EQ(control_->Rate(), 2);
  EXPECT_EQ(control_->Volume(), 80);
  // A voice that is not installed: the language's own voice and values again.
  ASSERT_TRUE(RunUntil([&] { return engine5_->Calls().size() == 3; }));
  EXPECT_EQ(control_->VoiceIndex(), english);
  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  EXPECT_EQ(engine5_->Calls()[1].text, "hallo ");
  EXPECT_EQ(control_->VoiceIndex(), english);
}

// An audio tag whose file exists is played between the spoken chunks, and one whose file is
// missing is skipped. Both ways, reading goes on and ends in Ready.
TEST_F(ReadingTest, AudioTagsPlayAndMissingOnesAreSkipped) {
  const std::string dir = testenv::MakeTempDir("clip");
  WaveFile(dir + "/clip.wav", 8000, 800);
  // The clip is written beside documentPath, and the tag names it by a bare file name.
  host_->documentPath = QString::fromStdString(dir + "/doc.tmf");
  SetDocument(QStringLiteral(R"(before <audio src="clip.wav"/>after <audio src="gone.wav"/>end)"), true);
  control_->OnStart();
  // While the clip plays only the text before it has been spoken; "after " and "end" follow as
  // calls 2 and 3 once it is done.
  ASSERT_TRUE(RunUntil([&] { return control_->ClipPlaying(); }));
  EXPECT_EQ(engine5_->Calls().size(), 1u);
  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  EXPECT_EQ(host_->status, QStringLiteral("Ready."));
  ASSERT_EQ(engine5_->Calls().size(), 3u);
  EXPECT_EQ(engine5_->Calls()[1].text, "after ");
  EXPECT_EQ(engine5_->Calls()[2].text, "end");
}

// Names that are not regular files are passed over like missing ones; a pipe without a writer
// must not hold the reader in open().
TEST_F(ReadingTest, AudioTagsOfAPipeADeviceOrAFolderArePassedOver) {
  const std::string dir = testenv::MakeTempDir("clip");
  // A named pipe with no writer, a character device given by absolute path and a directory, each
  // named like a clip. All three must be skipped.
  ASSERT_EQ(::mkfifo((dir + "/pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.wav").c_str(), 0700), 0);
  host_->documentPath = QString::fromStdString(dir + "/doc.tmf");
  SetDocument(QStringLiteral(R"(one <audio src="pipe.wav"/>two <audio src="/dev/zero"/>three )"
                             R"(<audio src="folder.wav"/>four)"),
              true);
  control_->OnStart();
  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  EXPECT_EQ(host_->status, QStringLiteral("Ready."));
  std::vector<std::string> spoken;
  for (const auto& call : engine5_->Calls()) spoken.push_back(call.text);
  // Only the text between the tags is spoken, in order, which shows that no tag stopped the
  // reading or hung it.
  EXPECT_EQ(spoken, (std::vector<std::string>{"one ", "two ", "three ", "four"}));
}

// A document of one long paragraph full of tags: painting them at Start and after each chunk
// hands the text box only the stretches in view, whatever the number of tags, and the view
// shows the painted colours wherever it is scrolled to.
TEST_F(ReadingTest, PaintingTagsHandsOverOnlyWhatIsInView) {
  // The copy must be shown and sized, or there is no view whose visible stretch limits what is
  // painted.
  copy_.resize(500, 400);
  copy_.show();
  QString text;
  // Each repeat is 26 characters, a 20-character audio tag and " word ", so the paragraph holds
  // 5000 tags in 130000 characters.
  for (int i = 0; i < 5000; ++i) text += QStringLiteral(R"(<audio src="x.wav"/> word )");
  host_->documentPath = QString::fromStdString(testenv::MakeTempDir("tags") + "/doc.tmf");
  SetDocument(text, true);
  // SpansHandedOver is a running counter, so the count from before Start is subtracted to get only
  // what this reading handed over.
  const std::uint64_t before = copy_.SpansHandedOver();
  control_->OnStart();
  ASSERT_TRUE(RunUntil([&] { return engine5_->Calls().size() >= 20; }));
  const std::uint64_t handed = copy_.SpansHandedOver() - before;
  // A page holds about 25 lines of three tags; on the old road every paint handed over every
  // span of the paragraph, about 10,000 at a time.
  EXPECT_LT(handed, 4000u) << handed;
  // The extra selections hold the tag colours, and at most 1000 of them may be set at once.
  EXPECT_LE(copy_.extraSelections().size(), 1000);

  // Far down the paragraph the tags show their own colour once the view gets there.
  copy_.verticalScrollBar()->setValue(copy_.verticalScrollBar()->maximum());
  // Scrolling to the bottom must replace the extra selections with the far stretch: every one
  // starts past the middle of the text, and the last tag shows the grey bookmark colour both as a
  // selection and in its character format.
  const QList<QTextEdit::ExtraSelection> shown = copy_.extraSelections();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_LE(shown.size(), 1000);
  const int last = text.lastIndexOf(u'<');
  bool tagShown = false;
  for (const auto& sel : shown) {
    EXPECT_GT(sel.cursor.selectionStart(), text.size() / 2);
    if (sel.cursor.selectionStart() == last)
      tagShown = sel.format.foreground().color() == ColourAt(last) && ColourAt(last) == QColor(0x80, 0x80, 0x80);
  }
  EXPECT_TRUE(tagShown);
  control_->OnStop();
}

// A 10 s clip (80000 frames at 8000 Hz) is long enough to still be playing when Stop comes, so
// Stop ends the clip itself.
TEST_F(ReadingTest, StopDuringAClipStaysStopped) {
  const std::string dir = testenv::MakeTempDir("clip");
  WaveFile(dir + "/long.wav", 8000, 80000);
  host_->documentPath = QString::fromStdString(dir + "/doc.tmf");
  SetDocument(QStringLiteral(R"(<audio src="long.wav"/>after)"), true);
  control_->OnStart();
  ASSERT_TRUE(RunUntil([&] { return control_->ClipPlaying(); }));
  control_->OnStop();
  EXPECT_FALSE(control_->ClipPlaying());
  // The clip's done notices, which the stop queued, must not read on.
  device_->PlayAll();
  ASSERT_TRUE(testenv::HandleQueuedCalls());
  // No engine call was ever made: the text after the clip is not read once the stopped clip's
  // notices arrive.
  EXPECT_EQ(host_->status, QStringLiteral("Stopped."));
  EXPECT_TRUE(engine5_->Calls().empty());
}

TEST_F(ReadingTest, EscapedTextMapsTheStopPositionBack) {
  // Text that holds an escape's own spelling and a stray "<" before the stop point.
  SetDocument(QStringLiteral("a &lt b < c then more words here"), true);
  // The stray "<" raises one question; No reads on without correcting it, and the copy gets the
  // escaped text.
  plat::ui::ScriptedMessageBoxes boxes({IDNO});  // read on without correcting
  control_->OnStart();
  ASSERT_EQ(boxes.calls.size(), 1u);
  // Only the stray "<" becomes "&lt", two characters longer; the "&lt" typed in the text stays as
  // it is.
  EXPECT_EQ(copy_.toPlainText(), QStringLiteral("a &lt b &lt c then more words here"));
  EXPECT_TRUE(control_->EscapedCopy());
  // "more" ends at 23 in the copy but at 21 in the editor, because the escape before it added 2.
  // Stop must subtract that growth when it sets the editor caret.
  ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() == 23; }));  // "more" in the copy
  control_->OnStop();
  EXPECT_EQ(editor_.textCursor().position(), 21);  // "more" in the editor
  EXPECT_EQ(editor_.toPlainText().mid(17, 4), QStringLiteral("more"));
}

// The limit is on what is left to read from where the reading starts; a rest too long is
// refused before the reading copy is filled, and the editor keeps its selection.
TEST_F(ReadingTest, TooLongRestIsRefusedBeforeTheCopyIsFilled) {
  // One row per way of starting: the text, whether tags are on, Start or Resume, the editor
  // selection, and whether a refusal is expected.
  struct Case {
    const char* name;
    QString text;
    bool tags;
    bool resume;
    int selStart, selEnd;
    bool refused;
  };
  // Length limit on the rest to be read, compared against the copy the engine would get.
  const int limit = 0x78000;
  // Builds exactly length characters of repeated "word ", cut off mid-word if needed.
  auto words = [](int length) {
    QString text = QStringLiteral("word ").repeated(length / 5 + 1);
    text.truncate(length);
    return text;
  };
  // Second case: limit-10 plus 10 characters equals the limit, but the 10 escapes add 20, so the
  // copy would be limit+20. Third case: the rest from caret 50 is limit+50. Fourth: the selection
  // holds limit+10. Last: from caret limit+100 only " last words", 11 characters, is left, so it
  // reads.
  const Case cases[] = {
      {"Start, one character too many", words(limit + 1), false, false, 0, 0, true},
      // Ten stray "<" grow by two characters each in the copy for the newer engine.
      {"Start, the escapes make it too long", words(limit - 10) + QString(10, u'<'), true, false, 0, 0, true},
      {"Resume from a caret with too much behind it", words(limit + 100), false, true, 50, 50, true},
      {"Resume of a selection too long", words(limit + 100), false, true, 10, limit + 20, true},
      {"Resume near the end of a long text", words(limit + 100) + QStringLiteral(" last words"), false, true,
       limit + 100, limit + 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDocument(c.text, c.tags);
    QTextCursor sel = editor_.textCursor();
    sel.setPosition(c.selStart);
    sel.setPosition(c.selEnd, QTextCursor::KeepAnchor);
    editor_.setTextCursor(sel);
    // Reset per case, so a reading view shown in an earlier case does not count here.
    host_->readingViewShown = 0;
    // Every case answers No to a stray-character question, so only the escape growth and the
    // length decide; the second case, with stray "<", needs this.
    plat::ui::ScriptedMessageBoxes boxes({IDNO});  // no correction of stray characters
    if (c.resume) control_->OnResume();
    else control_->OnStart();
    // Counts only the too-long refusals among all boxes shown, because the stray-character
    // question may come up as well.
    const auto refusals = std::count_if(boxes.calls.begin(), boxes.calls.end(), [](const auto& call) {
      return call.text.startsWith(QStringLiteral("The text selected is too long"));
    });
    // A refusal must come with the hand icon and must leave everything untouched: no reading,
    // Ready status, no reading view, an empty copy, the editor's selection kept and no engine
    // call.
    if (c.refused) {
      EXPECT_EQ(refusals, 1);
      EXPECT_EQ(boxes.calls.back().type & MB_ICONMASK, MB_ICONHAND);
      EXPECT_FALSE(IsReading);
      EXPECT_EQ(host_->status, QStringLiteral("Ready."));
      EXPECT_EQ(host_->readingViewShown, 0);
      EXPECT_TRUE(copy_.toPlainText().isEmpty());
      EXPECT_EQ(editor_.textCursor().selectionStart(), c.selStart);
      EXPECT_EQ(editor_.textCursor().selectionEnd(), c.selEnd);
      EXPECT_TRUE(engine5_->Calls().empty());
    } else {
      EXPECT_EQ(refusals, 0);
      EXPECT_TRUE(IsReading);
      control_->OnStop();
    }
  }
}

// The stray "<" in "1 < 2" is asked about. Cancel does not read; Yes does not read either, but
// selects the "<" in the editor so it can be corrected.
TEST_F(ReadingTest, StrayCharacterQuestion) {
  SetDocument(QStringLiteral("1 < 2"), true);
  {
    plat::ui::ScriptedMessageBoxes boxes({IDCANCEL});
    control_->OnStart();
    EXPECT_FALSE(IsReading);
  }
  {
    plat::ui::ScriptedMessageBoxes boxes({IDYES});
    control_->OnStart();
    EXPECT_FALSE(IsReading);
    EXPECT_EQ(editor_.textCursor().selectedText(), QStringLiteral("<"));
  }
  EXPECT_TRUE(engine5_->Calls().empty());
}

// Changing the language while reading restarts from the end of the word being spoken: WordEnd is
// 7, so the second call is " three four five six".
TEST_F(ReadingTest, LanguageChangeWhileReadingGoesOnWithTheNewVoice) {
  SetDocument(QStringLiteral("one two three four five six"), false);
  control_->OnStart();
  ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() == 7; }));
  const int german = languages_.findData(1031);
  ASSERT_GE(german, 0);
  languages_.setCurrentIndex(german);
  // The language combo holds language ids as item data, and OnLanguageChange takes the new current
  // one.
  control_->OnLanguageChange();
  EXPECT_EQ(control_->LanguageId(), 1031);
  EXPECT_TRUE(IsReading);
  ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
  // The restart went on from the end of the word being spoken; the purged end did not end it.
  ASSERT_EQ(engine5_->Calls().size(), 2u);
  EXPECT_EQ(engine5_->Calls()[1].text, " three four five six");
  EXPECT_EQ(host_->status, QStringLiteral("Ready."));
}

// With auto scrolling the word being read stays on the middle line of the reading copy, also
// after the reading jumped far down a long text.
TEST_F(ReadingTest, CurrentWordStaysInTheMiddleAfterAJumpFarDown) {
  QString text;
  // 3000 lines of 23 characters each or more, far more than fit in the 400-pixel view, so
  // scrolling can put any line in the middle.
  for (int i = 0; i < 3000; ++i) text += QStringLiteral("line %1 has a few words\n").arg(i);
  SetDocument(text, false);
  copy_.resize(500, 400);
  copy_.show();
  auto lineMiddleOffset = [&] {
    QTextCursor at(copy_.document());
    at.setPosition(control_->WordEnd());
    return std::abs(copy_.cursorRect(at).center().y() - copy_.viewport()->height() / 2);
  };
  control_->OnStart();
  ASSERT_TRUE(IsReading);
  // Auto scroll is toggled on while reading; it needs IsReading true first.
  control_->OnAutoScroll();
  ASSERT_TRUE(AutoScroll);
  ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() > 40; }));  // on the third line
  const int lineHeight = copy_.LineHeight();
  ASSERT_GT(lineHeight, 1);
  EXPECT_EQ(lineHeight, copy_.FontLineHeight());
  EXPECT_EQ(copy_.FirstVisibleLine(), 0);  // above the middle: the text cannot scroll further up

  // Far down: a double click at line 2500 moves the reading there.
  const int far = copy_.document()->findBlockByNumber(2500).position() + 5;
  // SetSelQuiet puts the copy's caret 5 characters into block 2500 without raising a selection
  // change; the double click then moves the reading there.
  copy_.SetSelQuiet(far, far);
  control_->OnReadingDblClk();
  ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() > far; }));
  EXPECT_LE(lineMiddleOffset(), lineHeight);
  // The first visible line is the word's line minus (linesPerPage*5-5)/10 in integer division;
  // with 20 lines per page that is 95/10 = 9 lines above it.
  EXPECT_EQ(copy_.FirstVisibleLine(),
            copy_.LineFromChar(control_->WordEnd()) - (copy_.GetLinesPerPage() * 5 - 5) / 10);
  // ... and it stays there as the reading goes on to the next lines.
  const int next = copy_.document()->findBlockByNumber(2502).position() + 3;
  // Two blocks further down the word must still be within one line height of the middle.
  ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() > next; }));
  EXPECT_LE(lineMiddleOffset(), lineHeight);
  EXPECT_EQ(ColourAt(far + 2), control_->ReadFormat().foreground().color());
  EXPECT_EQ(ColourAt(next + 40), control_->UnreadFormat().foreground().color());
  control_->OnStop();
}

// The fonts stored for the editor and for a reading language are the ones the editor and the
// reading copy show; a fonts page that saved new ones has them applied at once.
TEST_F(ReadingTest, StoredFontsShowInTheEditorAndTheReadingCopy) {
  // Builds a rich edit CHARFORMAT with face, size in twips and bold; twips are twentieths of a
  // point, so 300 is 15 pt, 720 is 36 pt and 480 is 24 pt.
  auto font = [](const char* face, int twips, bool bold) {
    CHARFORMAT cf;
    cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_CHARSET | CFM_COLOR;
    cf.dwEffects = bold ? CFE_BOLD : 0;
    cf.yHeight = twips;
    CopyFaceName(cf.szFaceName, face);
    return cf;
  };
  // Slot 0 holds the editor's font and slot 1033 holds that language's reading font.
  SaveEditorSettings(0, font("DejaVu Sans Mono", 300, false), -20);
  SaveEditorSettings(1033, font("DejaVu Serif", 720, true), -48);
  // The stored fonts take effect only after the editor settings are loaded again.
  settings_.Load(CSettings::kEditor);
  SetDocument(QStringLiteral("Call me Ishmael. Some years ago, never mind how long."), false);
  // The document is marked unmodified so the test can check that applying fonts does not count as
  // an edit.
  editor_.document()->setModified(false);

  ASSERT_TRUE(control_->ApplyLanguageSettings(1033));
  EXPECT_EQ(editor_.font().family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(editor_.font().pointSizeF(), 15.0);
  EXPECT_FALSE(editor_.document()->isModified());

  control_->OnStart();
  ASSERT_TRUE(IsReading);
  EXPECT_EQ(copy_.font().family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(copy_.font().pointSizeF(), 36.0);
  EXPECT_TRUE(copy_.font().bold());
  EXPECT_EQ(copy_.LineHeight(), copy_.FontLineHeight());
  // The 36 pt bold reading font must give the copy taller lines than the 15 pt editor font.
  EXPECT_GT(copy_.LineHeight(), QFontMetrics(editor_.font()).lineSpacing());
  EXPECT_EQ(copy_.palette().color(QPalette::Text), control_->UnreadFormat().foreground().color());

  // New fonts stored while reading.
  SaveEditorSettings(1033, font("DejaVu Sans", 480, false), -32);
  // Fonts saved while reading are applied at once to the copy, and the editor font stays
  // unchanged.
  control_->ApplyStoredFonts();
  EXPECT_EQ(copy_.font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(copy_.font().pointSizeF(), 24.0);
  EXPECT_EQ(editor_.font().family(), QStringLiteral("DejaVu Sans Mono"));
  control_->OnStop();
  // Reading and font changes must leave the editor document unmodified.
  EXPECT_FALSE(editor_.document()->isModified());
}

}  // namespace

namespace {

// Answers the voice settings dialog from a script and keeps what it was asked.
struct VoiceDialogScript {
  // ok chooses OK or Cancel; voice, rate and volume are what OK writes back into the choice.
  VoiceDialogScript(bool ok, int voice, int rate, int volume) : ok(ok), voice(voice), rate(rate), volume(volume) {}
  bool ok;
  int voice;
  int rate;
  int volume;
  std::vector<CReadingControl::VoiceChoice> asked;
  std::vector<bool> readingWhenAsked;
  // The runner captures this, so the script must still exist when the controller calls it. It
  // records the choice as offered and whether reading was on at that moment.
  CReadingControl::VoiceDialogRunner Runner() {
    return [this](CReadingControl::VoiceChoice& choice) {
      asked.push_back(choice);
      readingWhenAsked.push_back(IsReading);
      if (!ok) return false;
      choice.voiceIndex = voice;
      choice.rate = rate;
      choice.volume = volume;
      return true;
    };
  }
};

// Index of the voice with the given name, or -1; used to find Fake German.
int VoiceNamed(const CSettings& settings, const char* name) {
  for (int i = 0; i < settings.voiceCount; ++i)
    if (settings.Voice(i)->name == name) return i;
  return -1;
}

}  // namespace

// With showVoiceSettings on, Start and Resume ask the voice dialog first. OK with the German voice
// switches language, default language, both combos and the rate before reading; Cancel reads
// nothing. With the dialog off, reading starts at once.
TEST_F(ReadingTest, VoiceDialogBeforeReadingChoosesWhatIsRead) {
  const int english = control_->VoiceIndex();
  const int german = VoiceNamed(settings_, "Fake German");
  struct Case {
    const char* name;
    bool show;
    bool resume;
    bool ok;
    bool wantReading;
  };
  const Case cases[] = {
      {"Start, OK", true, false, true, true},     {"Resume, OK", true, true, true, true},
      {"Start, Cancel", true, false, false, false}, {"Resume, Cancel", true, true, false, false},
      {"not shown", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.showVoiceSettings = c.show ? 1 : 0;
    // The dialog's answer: Fake German, rate -3, volume 40.
    VoiceDialogScript script{c.ok, german, -3, 40};
    control_->SetVoiceDialogRunner(script.Runner());
    SetDocument(QStringLiteral("one two"), false);
    const std::size_t calls = engine5_->Calls().size();
    if (c.resume) {
      control_->OnResume();
    } else {
      control_->OnStart();
    }
    // The dialog is offered the current language's name and the English voice chosen in SetUp.
    EXPECT_EQ(script.asked.size(), c.show ? 1u : 0u);
    if (c.show) {
      EXPECT_EQ(script.asked[0].languageName.toStdString(), GetLanguageName(1033));
      EXPECT_EQ(script.asked[0].voiceIndex, english);
    }
    EXPECT_EQ(IsReading, c.wantReading);
    if (c.wantReading) {
      ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
      ASSERT_EQ(engine5_->Calls().size(), calls + 1);
      const auto call = engine5_->Calls().back();
      if (c.show) {
        EXPECT_EQ(control_->LanguageId(), 1031);
        EXPECT_EQ(settings_.defaultLanguage, 1031);
        EXPECT_EQ(languages_.currentData().toInt(), 1031);
        EXPECT_EQ(voices_.currentData().toInt(), german);
        EXPECT_EQ(call.params.rate, -3);
      }
    } else {
      EXPECT_FALSE(host_->readingView);
      EXPECT_EQ(engine5_->Calls().size(), calls);
    }
    // Back to English for the next case.
    languages_.setCurrentIndex(languages_.findData(1033));
    // Each case must start from English, so the language is switched back both in the controller
    // and in the stored default.
    control_->OnLanguageChange();
    settings_.defaultLanguage = 1033;
  }
}

// The voice dialog opened while reading pauses the reading. After OK or Cancel, reading goes on
// from behind "two", so two engine calls are made and the second is " three four five six".
TEST_F(ReadingTest, VoiceSettingsWhileReadingGoesOnFromTheCurrentWord) {
  const int german = VoiceNamed(settings_, "Fake German");
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const int before = control_->VoiceIndex();
    VoiceDialogScript script{ok, german, 4, 60};
    control_->SetVoiceDialogRunner(script.Runner());
    SetDocument(QStringLiteral("one two three four five six"), false);
    const std::size_t calls = engine5_->Calls().size();
    control_->OnStart();
    ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() == 7; }));
    control_->OnVoiceSettings();
    ASSERT_EQ(script.readingWhenAsked.size(), 1u);
    // Reading is off while the dialog is open, so a voice sample can be played without clashing
    // with the reading.
    EXPECT_FALSE(script.readingWhenAsked[0]);  // the sample may be previewed meanwhile
    EXPECT_TRUE(IsReading);
    EXPECT_EQ(control_->VoiceIndex(), ok ? german : before);
    ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
    ASSERT_EQ(engine5_->Calls().size(), calls + 2);
    EXPECT_EQ(engine5_->Calls().back().text, " three four five six");
    EXPECT_EQ(host_->status, QStringLiteral("Ready."));
  }
}

// A copy escaped for one engine would be misread by the other: switching engines while reading
// such a copy asks first. Yes ends the reading with the editor back, No reads on unchanged.
TEST_F(ReadingTest, VoiceSettingsWhileReadingAnEscapedCopyAsksBeforeSwitchingEngines) {
  // The copy is escaped because of the stray "<" and the No answer. Picking the kind 4 voice then
  // asks whether to switch. No reads on with the old voice; Yes ends the reading with status
  // Stopped and the reading view hidden.
  const int older = VoiceOfKind(4);
  ASSERT_GE(older, 0);
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    const int before = control_->VoiceIndex();
    VoiceDialogScript script{true, older, 0, 50};
    control_->SetVoiceDialogRunner(script.Runner());
    SetDocument(QStringLiteral("one < two three four five"), true);
    {
      plat::ui::ScriptedMessageBoxes stray({IDNO});  // read on without correcting
      control_->OnStart();
    }
    ASSERT_TRUE(control_->EscapedCopy());
    ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() >= 3; }));
    // The question answered here comes only after the voice dialog's OK.
    plat::ui::ScriptedMessageBoxes boxes({answer});
    control_->OnVoiceSettings();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_NE(boxes.calls[0].text.indexOf(QStringLiteral("switch to the new voice")), -1);
    // Both answers keep the voice from before: No goes on with it, and Yes ends the reading
    // without switching.
    EXPECT_EQ(control_->VoiceIndex(), before);
    if (answer == IDYES) {
      EXPECT_FALSE(IsReading);
      EXPECT_FALSE(host_->readingView);
      EXPECT_EQ(host_->status, QStringLiteral("Stopped."));
    } else {
      EXPECT_TRUE(IsReading);
      ASSERT_TRUE(RunUntil([&] { return !IsReading; }));
      EXPECT_EQ(host_->status, QStringLiteral("Ready."));
    }
  }
}

namespace {

// Answers the next modal dialog: fn gets it (a CWarningDialog or whatever else opened).
void OnNextModal(std::function<void(QWidget*)> fn) {
  // The poll holds itself only through the timer that runs it next: once the dialog is found, it
  // goes.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [fn, self = std::weak_ptr(poll)] {
    // Found: the callback is handed the dialog, and no further poll is scheduled, so the last
    // strong reference goes with this timer's lambda.
    if (QWidget* w = QApplication::activeModalWidget()) {
      fn(w);
      return;
    }
    // Not open yet: checks again every 5 ms for as long as the shared poll is still alive.
    if (auto again = self.lock()) QTimer::singleShot(5, [again] { (*again)(); });
  };
  // The first check waits for the event loop, which the dialog's own loop runs once OnResume opens
  // it.
  QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Caret at 8 is inside the pause tag, so Resume raises the warning dialog with its box checked. No
// reads nothing and keeps showWarning at 1. Yes with the box checked reads and clears it, so the
// third step is not asked at all.
TEST_F(ReadingTest, ResumeInsideATagAsksWithTheWarningDialogAndItsCheckBox) {
  SetDocument(QStringLiteral(R"(one <pause value="500"/> two)"), true);
  settings_.showWarning = 1;
  auto caretInTag = [&] {
    QTextCursor c = editor_.textCursor();
    c.setPosition(8);
    editor_.setTextCursor(c);
  };
  struct Step {
    bool yes;
    bool asked;
    bool reads;
    int showWarningAfter;
  };
  const Step steps[] = {
      {false, true, false, 1},  // No: nothing is read, nothing stored
      {true, true, true, 0},    // Yes with the box checked: read, and never asked again
      {true, false, true, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "yes " << step.yes << " asked " << step.asked);
    caretInTag();
    bool asked = false;
    QString kind;
    if (step.asked) {
      // Any other modal dialog is rejected or closed, so an unexpected one fails on kind instead
      // of blocking the test.
      OnNextModal([&](QWidget* w) {
        asked = true;
        kind = QString::fromUtf8(w->metaObject()->className());
        auto* warning = qobject_cast<CWarningDialog*>(w);
        if (!warning) {
          if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
          else w->close();
          return;
        }
        EXPECT_TRUE(warning->Checked());
        EXPECT_TRUE(warning->MessageText().startsWith(QStringLiteral("Unclosed control tags")));
        (step.yes ? warning->YesButton() : warning->NoButton())->click();
      });
    }
    // OnResume returns only after the modal dialog is answered by the poll set up above.
    control_->OnResume();
    EXPECT_EQ(asked, step.asked);
    if (step.asked) {
      EXPECT_EQ(kind, QStringLiteral("CWarningDialog"));
    }
    EXPECT_EQ(IsReading, step.reads);
    EXPECT_EQ(settings_.showWarning, step.showWarningAfter);
    if (IsReading) control_->OnStop();
    // Queued calls from the stop are handled before the next step puts the caret back in the tag.
    ASSERT_TRUE(testenv::HandleQueuedCalls());
  }
}

// The word being spoken ends at the line break, whichever engine speaks: Stop puts the caret
// behind it and Resume goes on with the next line's first word.
TEST_F(ReadingTest, StopLandsOnTheWordBeingSpokenAcrossLineBreaks) {
  // For both engine kinds the word "two" ends at 7, before the line break. Stop puts the caret
  // there, and Resume's text starts with the break itself: "\nthree four\nfive".
  for (int kind : {5, 4}) {
    SCOPED_TRACE(kind);
    const int voice = kind == 5 ? control_->VoiceIndex() : VoiceOfKind(4);
    ASSERT_GE(voice, 0);
    voices_.clear();
    voices_.addItem(QStringLiteral("voice"), voice);
    control_->OnVoiceChange();
    SetDocument(QStringLiteral("one two\nthree four\nfive"), false);
    control_->OnStart();
    ASSERT_TRUE(RunUntil([&] { return control_->ReadFrontier() == 4; }));  // "two"
    EXPECT_EQ(control_->WordEnd(), 7);
    control_->OnStop();
    EXPECT_EQ(editor_.textCursor().position(), 7);
    const std::size_t before5 = engine5_->Calls().size(), before4 = engine4_->Calls().size();
    control_->OnResume();
    // Whichever engine got the new call is the one whose text is checked.
    ASSERT_TRUE(RunUntil([&] { return engine5_->Calls().size() > before5 || engine4_->Calls().size() > before4; }));
    const std::string resumed =
        engine5_->Calls().size() > before5 ? engine5_->Calls().back().text : engine4_->Calls().back().text;
    EXPECT_EQ(resumed, "\nthree four\nfive");
    control_->OnStop();
  }
}

// Reading the end of a book of megabytes shows that stretch with some text around it, so the
// reading copy never lays out the whole book; positions still lead back to the editor.
TEST_F(ReadingTest, EndOfALongBookIsReadFromAStretchOfIt) {
  QString text;
  // Lines are added until the text passes 1.5 million characters.
  for (int i = 0; text.size() < 1500000; ++i) text += QStringLiteral("line %1 of a long book\n").arg(i);
  SetDocument(text, false);
  const int length = static_cast<int>(text.size());
  QTextCursor caret = editor_.textCursor();
  // Resume from 3000 characters before the end reads only that last stretch.
  caret.setPosition(length - 3000);
  editor_.setTextCursor(caret);
  control_->OnResume();
  ASSERT_TRUE(IsReading);
  // The copy is a suffix of the book under 60000 characters. It starts at a line start or at 0, so
  // copy positions are editor positions minus boxStart.
  const QString shown = copy_.toPlainText();
  EXPECT_LT(shown.size(), 60000);
  ASSERT_TRUE(text.endsWith(shown));
  const int boxStart = length - static_cast<int>(shown.size());
  EXPECT_TRUE(boxStart == 0 || text[boxStart - 1] == u'\n');
  ASSERT_TRUE(RunUntil([&] { return control_->WordEnd() > length - 2950; }));
  const int wordEnd = control_->WordEnd();
  // WordEnd is an editor position, so boxStart is subtracted to look up its colour in the copy;
  // the character before it is reading, and 60 characters further back is read.
  EXPECT_EQ(ColourAt(wordEnd - 1 - boxStart), control_->ReadingFormat().foreground().color());
  EXPECT_EQ(ColourAt(length - 3010 - boxStart), control_->ReadFormat().foreground().color());
  control_->OnStop();
  // Stop puts the editor caret at the same editor position WordEnd reported.
  EXPECT_EQ(editor_.textCursor().position(), wordEnd);
}

}  // namespace
