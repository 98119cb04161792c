// The reader's window with its documents and reading plugged in, over the fake speech engines
// and output: what a user meets when a document arrives and while it is read.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "commands.h"
#include "dialogservice.h"
#include "editorcontrol.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "featurewiring.h"
#include "maindialog.h"
#include "messagebox.h"
#include "openrequest.h"
#include "readerrichedit.h"
#include "readersettings.h"
#include "readingcontrol.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"
#include "testenv.h"

namespace {

using plat::audio::fake::FakeDevice;

// Ends the test process with a message when a step does not come back in time: a hang shows as
// a failure that says where, not as a test killed from outside.
class Watchdog {
 public:
  Watchdog(const char* what, std::chrono::seconds limit) : m_what(what) {
    m_thread = std::thread([this, limit] {
      std::unique_lock lock(m_mu);
      if (!m_cv.wait_for(lock, limit, [this] { return m_done; })) {
        std::fprintf(stderr, "%s did not come back within %lld s\n", m_what, static_cast<long long>(limit.count()));
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(m_mu);
      m_done = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }

 private:
  const char* m_what;
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_done = false;
  std::thread m_thread;
};

class OneFileDialogs : public plat::ui::DialogService {
 public:
  explicit OneFileDialogs(QString path) : m_path(std::move(path)) { plat::ui::SetDialogs(this); }
  ~OneFileDialogs() override { plat::ui::SetDialogs(nullptr); }
  QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&, bool) override {
    return {m_path};
  }

 private:
  QString m_path;
};

// Lines of words, as a book has them.
QString Book(int lines) {
  QString text;
  for (int i = 0; i < lines; ++i) text += QStringLiteral("line %1 of the book goes on\n").arg(i);
  return text;
}

// The reader as its start puts it together, on the fake engines.
class Reader {
 public:
  Reader() {
    m_device = &FakeDevice::Install();
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    CSettings& settings = ReaderSettings();
    settings.Load(CSettings::kAllGroups);
    StartSpeech(settings);
    settings.defaultLanguage = 1033;
    settings.showVoiceSettings = 0;
    settings.windowState = 0;
    settings.frameRectangle = "0,0,700,500";
    m_dialog = std::make_unique<CMainDialog>();
    m_features = std::make_unique<CFeatureWiring>(*m_dialog, settings);
  }
  ~Reader() {
    m_dialog->Exit();
    m_features.reset();
    m_dialog.reset();
    StopSpeaking();
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
    FakeDevice::Uninstall();
    IsReading = AutoScroll = false;
  }

  CMainDialog& Window() { return *m_dialog; }
  CReadingControl& Reading() { return m_features->Reading(); }
  CReaderRichEdit& Copy() { return *m_dialog->ReadingCopy(); }

  // Lets the fake output play on until cond holds.
  bool PlayUntil(const std::function<bool()>& cond, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > timeoutMs) return false;
      m_device->AdvanceMs(5);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  // Handles events, without playing, until cond holds.
  bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  // How far the current word's line stands from the middle of the reading copy, in pixels.
  int WordOffMiddle() {
    QTextCursor at(Copy().document());
    at.setPosition(Reading().WordEnd());
    return std::abs(Copy().cursorRect(at).center().y() - Copy().viewport()->height() / 2);
  }
  bool WordInMiddle() { return WordOffMiddle() <= Copy().LineHeight(); }

 private:
  FakeDevice* m_device = nullptr;
  std::unique_ptr<CMainDialog> m_dialog;
  std::unique_ptr<CFeatureWiring> m_features;
};

}  // namespace

// A document too long to be read is opened and refused at once, whichever road it came by, with
// the window on screen to own the message; nothing is filled or laid out for the reading.
TEST(ReadingView, TooLongDocumentIsRefusedAtOnceOnEveryRoad) {
  const std::string path = testenv::WriteFile(testenv::MakeTempDir("long") + "/long.txt",
                                              Book(100000).toStdString());  // about 3 MB
  enum Road { CommandLine, HandOver, FileOpen };
  const struct {
    const char* name;
    Road road;
  } roads[] = {{"command line", CommandLine}, {"second start", HandOver}, {"File > Open and Start", FileOpen}};
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    Reader reader;
    CMainDialog& window = reader.Window();
    struct Shown {
      QString text;
      std::uint32_t type;
      bool ownerIsWindow, ownerVisible;
    };
    std::vector<Shown> shown;
    plat::ui::SetMessageBoxHook([&](const plat::ui::MessageBoxCall& call) {
      shown.push_back({call.text, call.type, call.owner == &window, call.owner && call.owner->isVisible()});
      return IDOK;
    });
    OneFileDialogs dialogs(QString::fromStdString(path));
    {
      Watchdog watchdog(r.name, std::chrono::seconds(120));
      if (r.road == CommandLine) {
        window.OnInitDialog({path});
      } else {
        window.OnInitDialog();
        if (r.road == HandOver) {
          const std::vector<std::uint8_t> request = MakeOpenDocumentRequest(path);
          window.OnCopyData(request.data(), request.size());
        } else {
          window.RunCommand(ID_OPEN);
          window.RunCommand(ID_START);
        }
      }
      reader.WaitUntil([&] { return !shown.empty(); }, 45000);
    }
    plat::ui::SetMessageBoxHook({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("The text selected is too long to be read.")));
    EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONHAND);
    EXPECT_TRUE(shown[0].ownerIsWindow);
    EXPECT_TRUE(shown[0].ownerVisible);
    EXPECT_FALSE(IsReading);
    EXPECT_EQ(window.StatusText(), QStringLiteral("Ready."));
    EXPECT_EQ(window.Editor()->document()->blockCount(), 100001);  // the document is there to edit
    EXPECT_TRUE(reader.Copy().document()->isEmpty());
  }
}

// The word being read comes back to the middle of the reading copy when the copy is shown, when
// it is resized and when the window comes back from the task bar.
TEST(ReadingView, CurrentWordComesBackIntoView) {
  Reader reader;
  CMainDialog& window = reader.Window();
  window.OnInitDialog();
  window.Editor()->setPlainText(Book(2000));
  QTextCursor caret = window.Editor()->textCursor();
  const int from = window.Editor()->document()->findBlockByNumber(1200).position();
  caret.setPosition(from);
  window.Editor()->setTextCursor(caret);
  window.RunCommand(ID_RESUME);
  ASSERT_TRUE(IsReading);
  ASSERT_TRUE(reader.PlayUntil([&] { return reader.Reading().WordEnd() > from + 10; }));
  ASSERT_TRUE(reader.WaitUntil([&] { return reader.WordInMiddle(); })) << reader.WordOffMiddle();

  // The user looked elsewhere; then the copy is shown anew.
  reader.Copy().ScrollToLine(0);
  ASSERT_FALSE(reader.WordInMiddle());
  window.Layout(true, true);
  EXPECT_TRUE(reader.WaitUntil([&] { return reader.WordInMiddle(); })) << reader.WordOffMiddle();

  reader.Copy().ScrollToLine(0);
  window.resize(window.width() - 60, window.height() - 40);
  EXPECT_TRUE(reader.WaitUntil([&] { return reader.WordInMiddle(); })) << reader.WordOffMiddle();

  // Minimised, the reading goes on without painting; restored, the colours and the view catch up.
  reader.Copy().ScrollToLine(0);
  window.OnSysCommand(SC_MINIMIZE);
  ASSERT_EQ(window.SizeState(), SIZE_MINIMIZED);
  const int before = reader.Reading().WordEnd();
  ASSERT_TRUE(reader.PlayUntil([&] { return reader.Reading().WordEnd() > before + 30; }));
  const int wordEnd = reader.Reading().WordEnd();
  window.OnToggleMainWindow();
  EXPECT_TRUE(reader.WaitUntil([&] { return reader.WordInMiddle(); })) << reader.WordOffMiddle();
  EXPECT_EQ(reader.Copy().CharFormatAt(wordEnd - 1).foreground().color(),
            reader.Reading().ReadFormat().foreground().color());
  window.RunCommand(ID_STOP);
}
