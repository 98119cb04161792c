/*
 * Tests the Insert Tags dialog and the Insert/Modify Tags command against fake speech engines, a
 * fake sound device and scripted message and file dialogs. The dialog tests fill the edits from an
 * existing tag and check that OK accepts only values forming a valid tag, padding digits. They
 * also drive the voice picker and file browser through modal hooks, checking relative paths and
 * conversion of other sound files. The command tests drive CTagEdit on a plain text editor:
 * modifying the tag at the caret, inserting at a selection, cancelling, refusing while reading,
 * and opening a tag by double click.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>

#include "commands.h"
#include "controltags.h"
#include "convertdialog.h"
#include "dialogservice.h"
#include "editorcontrol.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "fakecommandwindow.h"
#include "inserttagsdialog.h"
#include "messagebox.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "tagedit.h"
#include "testenv.h"
#include "utilities.h"
#include "voicesettingdlg.h"
#include "waitfor.h"

namespace {

namespace fake5 = plat::speech5::fake;
namespace fake4 = plat::speech4::fake;
using plat::audio::fake::FakeDevice;
using plat::ui::ScriptedMessageBoxes;

// A PCM wave file of silence.
std::string SilentWave(const std::string& path) {
  // Writes v as n little-endian bytes, as the RIFF header requires.
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  // The header describes mono 16-bit PCM at 8000 samples per second, so its 1600 data bytes are
  // 800 samples, a tenth of a second.
  const std::uint32_t data = 1600;
  return testenv::WriteFile(path, "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
                                      le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) +
                                      std::string(data, '\0'));
}

// The deterministic engines and sound device, with the voices listed into a settings object.
class FakeSpeechTest : public ::testing::Test {
 protected:
  // The fakes are installed before StartSpeech so that the settings list their voices. IsReading
  // is a global and is cleared so that every test starts idle.
  void StartFakeSpeech(CSettings& settings) {
    IsReading = false;
    FakeDevice::Install();
    fake5::Install();
    fake4::Install();
    ASSERT_EQ(StartSpeech(settings), 1);
  }
  // Removes the file dialog hook, stops speech before uninstalling the engine fakes it uses, then
  // removes the sound device.
  void TearDown() override {
    plat::ui::SetDialogs(nullptr);
    ShutdownSpeech();
    fake5::Uninstall();
    fake4::Uninstall();
    FakeDevice::Uninstall();
  }
};

class InsertTagsTest : public FakeSpeechTest {
 protected:
  void SetUp() override {
    StartFakeSpeech(settings_);
    // A fresh temporary folder, against which audio values are resolved through the document path
    // inside it.
    folder_ = testenv::MakeTempDir("doc");
    document_ = folder_ + "/story.tmf";
  }
  // Kind and inner text are set before OnInitDialog, which splits them into the edits.
  std::unique_ptr<CInsertTagsDialog> Open(int kind, const QString& inner) {
    auto d = std::make_unique<CInsertTagsDialog>(settings_, QString::fromStdString(document_));
    d->m_kind = kind;
    d->m_value = inner;
    d->OnInitDialog();
    return d;
  }
  // setCurrentIndex alone does not emit activated, which the dialog reacts to, so the signal is
  // sent by hand as a user's choice would send it.
  static void Fill(CInsertTagsDialog& d, int kind, const char* value, const char* rate, const char* volume) {
    d.KindBox()->setCurrentIndex(kind);
    emit d.KindBox()->activated(kind);
    d.ValueEdit()->setText(value);
    d.RateEdit()->setText(rate);
    d.VolumeEdit()->setText(volume);
  }

  CSettings settings_;
  std::string folder_;
  std::string document_;
};

// An existing tag's inner text is split into the edits at its kind's fixed places.
TEST_F(InsertTagsTest, ExistingTagsFillTheEdits) {
  struct Case {
    int kind;
    const char* inner;
    const char* value;
    const char* rate;
    const char* volume;
  };
  // An empty inner text leaves every edit empty, and names with blanks and upper-case keywords are
  // still split correctly.
  const Case cases[] = {
      {TagPause, "", "", "", ""},
      {TagPause, "pause value=\"500\"", "500", "", ""},
      {TagVoice, "voice value=\"Fake German\" rate=\"12\" volume=\"080\"", "Fake German", "12", "080"},
      {TagVoice, "VOICE VALUE=\"Anna Maria\" RATE=\"05\" VOLUME=\"100\"", "Anna Maria", "05", "100"},
      {TagAudio, "audio src=\"clips/bell.wav\"", "clips/bell.wav", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner);
    auto d = Open(c.kind, c.inner);
    EXPECT_EQ(d->KindBox()->currentIndex(), c.kind);
    EXPECT_EQ(d->KindBox()->count(), 3);
    EXPECT_EQ(d->ValueEdit()->text(), c.value);
    EXPECT_EQ(d->RateEdit()->text(), c.rate);
    EXPECT_EQ(d->VolumeEdit()->text(), c.volume);
    // Rate and volume are usable only for a voice tag, and Browse is off only for a pause.
    EXPECT_EQ(d->RateEdit()->isEnabled(), c.kind == TagVoice);
    EXPECT_EQ(d->VolumeEdit()->isEnabled(), c.kind == TagVoice);
    EXPECT_EQ(d->BrowseButton()->isEnabled(), c.kind != TagPause);
    // Another kind starts from empty edits.
    const int other = (c.kind + 1) % 3;
    d->KindBox()->setCurrentIndex(other);
    emit d->KindBox()->activated(other);
    EXPECT_TRUE(d->ValueEdit()->text().isEmpty());
    EXPECT_TRUE(d->RateEdit()->text().isEmpty());
    EXPECT_TRUE(d->VolumeEdit()->text().isEmpty());
  }
}

// OK lets through only what forms the tag it stands for; everything else is refused with the
// offending edit selected. A one-digit rate and a volume of one or two digits get their zeros.
TEST_F(InsertTagsTest, OkPassesOnlyValuesThatFormATag) {
  SilentWave(folder_ + "/clip.wav");
  SilentWave(folder_ + "/sub/deep.WAV");
  testenv::WriteFile(folder_ + "/song.mp3", "not really");
  testenv::WriteFile(folder_ + "/broken.wav", "RIFF but not a wave");
  // Names that are no regular file: refused as no usable wave, without waiting on the pipe.
  ASSERT_EQ(::mkfifo((folder_ + "/pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder_ + "/zero.wav").c_str()), 0);
  ASSERT_EQ(::mkdir((folder_ + "/folder.wav").c_str(), 0700), 0);
  enum Field { None, Value, Rate, Volume };
  struct Case {
    int kind;
    const char* value;
    const char* rate;
    const char* volume;
    Field refused;
    std::string message;  // of the refusal
    const char* tag;      // written when accepted
  };
  // The full path of the missing file is expected at the end of its refusal message.
  const std::string missing = folder_ + "/missing.wav";
  // Rate must be two digits from 01 to 99 and volume nonzero with at most three digits. Shorter
  // numbers are padded, so 5 and 50 become 05 and 050, and 7 becomes 007. Voice names must match
  // exactly, case included. The extension check ignores case, as deep.WAV passes.
  const Case cases[] = {
      {TagPause, "500", "", "", None, "", "<pause value=\"500\"/>"},
      {TagPause, "0", "", "", Value, "Invalid input!", nullptr},
      {TagPause, "", "", "", Value, "Invalid input!", nullptr},
      {TagPause, "5 0", "", "", Value, "Invalid input!", nullptr},  // a blank is no tag
      {TagVoice, "Fake German", "12", "080", None, "", "<voice value=\"Fake German\" rate=\"12\" volume=\"080\"/>"},
      {TagVoice, "Fake German", "5", "50", None, "", "<voice value=\"Fake German\" rate=\"05\" volume=\"050\"/>"},
      {TagVoice, "Fake German", "99", "7", None, "", "<voice value=\"Fake German\" rate=\"99\" volume=\"007\"/>"},
      {TagVoice, "Nobody", "10", "050", Value, "Invalid input!", nullptr},
      {TagVoice, "fake german", "10", "050", Value, "Invalid input!", nullptr},
      {TagVoice, "Fake German", "00", "050", Rate, "Invalid input!", nullptr},
      {TagVoice, "Fake German", "", "050", Rate, "Invalid input!", nullptr},
      {TagVoice, "Fake German", "100", "050", Rate, "Invalid input!", nullptr},
      {TagVoice, "Fake German", " 5", "050", Rate, "Invalid input!", nullptr},
      {TagVoice, "Fake German", "10", "000", Volume, "Invalid input!", nullptr},
      {TagVoice, "Fake German", "10", "1000", Volume, "Invalid input!", nullptr},
      {TagAudio, "clip.wav", "", "", None, "", "<audio src=\"clip.wav\"/>"},
      {TagAudio, "sub/deep.WAV", "", "", None, "", "<audio src=\"sub/deep.WAV\"/>"},
      {TagAudio, "missing.wav", "", "", Value, "The system cannot find the file specified. " + missing, nullptr},
      {TagAudio, "song.mp3", "", "", Value, "Bad extension for file song.mp3", nullptr},
      {TagAudio, "broken.wav", "", "", Value,
       "The wave file specified may be broken, or not in PCM format (it may be in compressed format).", nullptr},
      {TagAudio, "pipe.wav", "", "", Value,
       "The wave file specified may be broken, or not in PCM format (it may be in compressed format).", nullptr},
      {TagAudio, "zero.wav", "", "", Value,
       "The wave file specified may be broken, or not in PCM format (it may be in compressed format).", nullptr},
      {TagAudio, "folder.wav", "", "", Value,
       "The wave file specified may be broken, or not in PCM format (it may be in compressed format).", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.rate + " / " + c.volume);
    auto d = Open(TagPause, {});
    d->show();
    Fill(*d, c.kind, c.value, c.rate, c.volume);
    // The box recorder is created after filling, so only the boxes shown by OK are counted.
    ScriptedMessageBoxes boxes;
    d->OkButton()->click();
    if (c.refused == None) {
      EXPECT_EQ(d->result(), QDialog::Accepted);
      EXPECT_TRUE(boxes.calls.empty());
      const QString tag = WriteControlTag(d->m_kind, d->m_value, d->m_rate, d->m_volume);
      EXPECT_EQ(tag.toStdString(), c.tag);
      EXPECT_EQ(RecognizeTag(tag), c.kind);
      continue;
    }
    // A refused OK leaves the dialog open, with exactly one message and focus on the offending
    // edit.
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.toStdString(), c.message);
    QLineEdit* field = c.refused == Value ? d->ValueEdit() : c.refused == Rate ? d->RateEdit() : d->VolumeEdit();
    EXPECT_EQ(d->focusWidget(), field);
    if (c.message == "Invalid input!") {
      EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
      // For an invalid input, the edit's whole text is selected so that typing replaces it.
      EXPECT_EQ(field->selectedText(), field->text());
    }
  }
}

// The picker starts from the tag's voice, rate and volume and hands back two and three digits.
TEST_F(InsertTagsTest, VoicePickerRoundTripsTheDigits) {
  struct Case {
    const char* name;
    const char* value;
    const char* rate;
    const char* volume;
  };
  // From a tag, the picker must open on its voice with rate 2 and volume 80. From nothing, no
  // language is selected, and the test picks the row FindVoice gives for the language key and the
  // first voice in the list.
  const Case cases[] = {{"from a tag", "Fake German", "12", "080"}, {"from nothing", "", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Open(TagPause, {});
    Fill(*d, TagVoice, c.value, c.rate, c.volume);
    bool preset = false;
    // The callback runs when the picker is shown modally; it checks the preset, then sets rate -5
    // and volume 50 before OK.
    WhenModal<CVoiceSettingDlg>([&](CVoiceSettingDlg* picker) {
      if (*c.value) {
        preset = picker->LanguageBox()->currentText().toStdString() == GetLanguageName(1031) &&
                 picker->VoiceIndex() == FindVoice("Fake German", kFindVoiceName) &&
                 picker->RateBar()->value() == 2 && picker->VolumeBar()->value() == 80;
      } else {
        preset = picker->LanguageBox()->currentIndex() == -1;
        const int row = FindVoice("1031", kFindLanguage);
        picker->LanguageBox()->setCurrentIndex(row);
        emit picker->LanguageBox()->activated(row);
        QTreeWidgetItem* item = picker->VoiceList()->topLevelItem(0);
        picker->VoiceList()->setCurrentItem(item);
      }
      picker->RateBar()->setValue(-5);
      picker->VolumeBar()->setValue(50);
      picker->OkButton()->click();
    });
    d->BrowseButton()->click();
    EXPECT_TRUE(preset);
    EXPECT_EQ(d->ValueEdit()->text(), "Fake German");
    // The bar values -5 and 50 come back padded as "05" and "050".
    EXPECT_EQ(d->RateEdit()->text(), "05");
    EXPECT_EQ(d->VolumeEdit()->text(), "050");
  }
}

// Answers the file dialogs from fixed names.
struct FileAnswers : plat::ui::DialogService {
  QString open, save, openStart;
  // Records the start folder; an empty open answer returns no names, as a cancelled dialog would.
  QStringList OpenFileNames(QWidget*, const QString&, const QString& dir, const QString&, bool) override {
    openStart = dir;
    return open.isEmpty() ? QStringList() : QStringList{open};
  }
  // Always answers the fixed save name, which a conversion uses as its target.
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                       const QString&, const NameCheck&) override { return save; }
};

// A wave chosen by Browse is written relative to the document's folder; another sound file is
// converted first when the user agrees.
TEST_F(InsertTagsTest, BrowseForASoundFile) {
  FileAnswers files;
  plat::ui::SetDialogs(&files);
  const std::string wave = SilentWave(folder_ + "/sounds/ring.wav");
  struct Case {
    const char* name;
    std::string chosen;
    int answer;          // to the conversion question
    const char* before;  // the value edit's text
    QString wanted;
  };
  // The MP3 cases run only when both command line tools are found, since the MP3 is made from a
  // synthesised tone.
  const bool tools = !QStandardPaths::findExecutable("sox").isEmpty() &&
                     !QStandardPaths::findExecutable("lame").isEmpty();
  const std::string mp3 = folder_ + "/sounds/Bell.MP3";
  if (tools) {
    ASSERT_EQ(QProcess::execute("sox", {"-n", "-r", "22050", "-c", "1", QString::fromStdString(folder_ + "/tone.wav"),
                                        "synth", "0.3", "sine", "880"}),
              0);
    ASSERT_EQ(QProcess::execute("lame", {"--quiet", QString::fromStdString(folder_ + "/tone.wav"),
                                         QString::fromStdString(mp3)}),
              0);
  }
  // An answer of 0 means no conversion question is expected, and a cancelled browse keeps the old
  // value.
  std::vector<Case> cases = {
      {"a wave", wave, 0, "", "sounds/ring.wav"},
      {"cancelled", "", 0, "old.wav", "old.wav"},
  };
  if (tools) {
    cases.push_back({"an MP3 not converted", mp3, IDNO, "old.wav", "old.wav"});
    cases.push_back({"an MP3 converted", mp3, IDYES, "old.wav", "sounds/Bell.wav"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Open(TagAudio, {});
    d->ValueEdit()->setText(c.before);
    files.open = QString::fromStdString(c.chosen);
    // The save answer names the wave that a conversion writes.
    files.save = QString::fromStdString(folder_ + "/sounds/Bell.wav");
    ScriptedMessageBoxes boxes{c.answer};
    d->BrowseButton()->click();
    EXPECT_EQ(d->ValueEdit()->text(), c.wanted);
    // Without a file named yet, the dialog starts in the document's folder.
    if (!*c.before) {
      EXPECT_EQ(files.openStart.toStdString(), folder_ + "/");
    }
    // Any other sound file first brings the conversion question. Answered No, the old value stays;
    // answered Yes, the converted wave is written relative as sounds/Bell.wav.
    if (c.answer) {
      ASSERT_GE(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text,
                "The file specified can not be used in Parlanto, do you want to convert it to a wave file?");
    }
    if (c.answer == IDYES) {
      d->show();
      d->OkButton()->click();  // the converted wave is a usable one
      EXPECT_EQ(d->result(), QDialog::Accepted);
    }
  }
}

// Insert/Modify Tags on an editor, and the double click on a tag.
class TagEditTest : public FakeSpeechTest {
 protected:
  void SetUp() override {
    StartFakeSpeech(settings_);
    settings_.showVoiceSettings = 0;
    // Constructing CTagEdit binds Insert Tags on the fake window, which Run then calls.
    edit_ = std::make_unique<CTagEdit>(window_, settings_, &editor_, [] { return QString(); });
  }
  void SetText(const QString& text, bool tags, int caret) {
    editor_.setPlainText(text);
    settings_.TagsEnabled = tags ? 1 : 0;
    QTextCursor c = editor_.textCursor();
    c.setPosition(caret);
    editor_.setTextCursor(c);
  }
  CSettings settings_;
  FakeCommandWindow window_;
  QTextEdit editor_;
  std::unique_ptr<CTagEdit> edit_;
};

TEST_F(TagEditTest, ModifiesTheTagAtTheCaretOrInsertsANewOne) {
  const QString text = QStringLiteral(R"(Hello <voice value="Fake German" rate="12" volume="080"/>world)");
  // Caret 10 lies inside the voice tag, which starts at 6 after "Hello ".
  SetText(text, true, 10);

  // Modify: the dialog shows the tag's fields; OK replaces exactly that tag.
  QString shown;
  WhenModal<CInsertTagsDialog>([&](CInsertTagsDialog* d) {
    shown = d->ValueEdit()->text() + "|" + d->RateEdit()->text() + "|" + d->VolumeEdit()->text();
    d->RateEdit()->setText("15");
    d->OkButton()->click();
  });
  // Run returns true here, so the handler registered by the constructor was found.
  ASSERT_TRUE(window_.Run(ID_INSERT_TAGS));
  EXPECT_EQ(shown, "Fake German|12|080");
  EXPECT_EQ(editor_.toPlainText(), QStringLiteral(R"(Hello <voice value="Fake German" rate="15" volume="080"/>world)"));
  EXPECT_EQ(window_.modalRuns, 1);
  // One Undo restores the text, so the replacement was a single edit.
  editor_.undo();
  EXPECT_EQ(editor_.toPlainText(), text);

  // Insert: a selection outside tags is replaced by the new tag.
  SetText(QStringLiteral("one two three"), true, 4);
  QTextCursor sel = editor_.textCursor();
  // The selection 4..8 covers "two ", which the pause tag replaces.
  sel.setPosition(4);
  sel.setPosition(8, QTextCursor::KeepAnchor);
  editor_.setTextCursor(sel);
  WhenModal<CInsertTagsDialog>([&](CInsertTagsDialog* d) {
    d->ValueEdit()->setText("750");
    d->OkButton()->click();
  });
  window_.Run(ID_INSERT_TAGS);
  EXPECT_EQ(editor_.toPlainText(), QStringLiteral(R"(one <pause value="750"/>three)"));

  // Cancel changes nothing.
  WhenModal<CInsertTagsDialog>([&](CInsertTagsDialog* d) { d->reject(); });
  window_.Run(ID_INSERT_TAGS);
  EXPECT_EQ(editor_.toPlainText(), QStringLiteral(R"(one <pause value="750"/>three)"));

  // Nothing opens while the document is being read.
  IsReading = true;
  // With the reading flag set, the command returns before any dialog opens, so the count stays at
  // 3: the modify, insert and cancelled runs.
  window_.Run(ID_INSERT_TAGS);
  IsReading = false;
  EXPECT_EQ(window_.modalRuns, 3);
}

TEST_F(TagEditTest, DoubleClickOnATagOpensItForChange) {
  struct Case {
    const char* name;
    bool tags;
    int caret;
    bool opens;
  };
  const QString text = QStringLiteral(R"(Wait <pause value="500"/> here)");
  // The pause tag starts at 5, so caret 9 is inside it and caret 2 before it. With tags off, even
  // a caret inside the tag opens nothing.
  const Case cases[] = {
      {"inside the tag", true, 9, true},
      {"outside any tag", true, 2, false},
      {"tags off", false, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(text, c.tags, c.caret);
    bool opened = false;
    QString value;
    if (c.opens) {
      WhenModal<CInsertTagsDialog>([&](CInsertTagsDialog* d) {
        opened = true;
        value = d->ValueEdit()->text();
        d->ValueEdit()->setText("1200");
        d->OkButton()->click();
      });
    }
    edit_->OnEditorDblClk();
    EXPECT_EQ(opened, c.opens);
    // The change to 1200 must replace the whole tag; otherwise the text must stay as it was.
    EXPECT_EQ(editor_.toPlainText(), c.opens ? QStringLiteral(R"(Wait <pause value="1200"/> here)") : text);
    if (c.opens) {
      EXPECT_EQ(value, "500");
    }
  }
}

}  // namespace
