// reading_bench: what one spoken word costs the reader on documents of several sizes, what Start
// costs on a run without blanks, and how long a 20 MB document takes to open, to be refused by
// Start and to have a word replaced all over.
//
// A word event is everything the reader does for one word the engine reports while it reads with
// auto scrolling on: the previous word coloured read, the current one reading, its line brought
// to the middle and the reading copy painted. The reading runs over the deterministic fake
// engine and output, offscreen; the figures are the median of the word events of a stretch read
// far into each document.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "documentcommands.h"
#include "editorcontrol.h"
#include "fake_audio.h"
#include "fake_speech4.h"
#include "fake_speech5.h"
#include "findreplace.h"
#include "findreplacedialog.h"
#include "messagebox.h"
#include "readerrichedit.h"
#include "readingcontrol.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"

namespace {

using plat::audio::fake::FakeDevice;

class BenchHost : public ReadingHost {
 public:
  explicit BenchHost(QWidget* window) : window_(window) {}
  QWidget* Window() override { return window_; }
  void ShowReadingView(bool) override {}
  void SetStatus(const QString&, ReadingStatus) override {}
  void SetProgress(int) override {}
  bool IsMinimised() const override { return false; }
  bool InFullScreen() const override { return false; }
  void LeaveFullScreen() override {}
  void UpdateCommandStates() override {}
  QString DocumentPath() const override { return {}; }

 private:
  QWidget* window_;
};

// A novel-like text: paragraphs of sentences of words of varying length, a blank line between
// paragraphs; the same text for the same length.
QString Novel(qsizetype length) {
  static const char* words[] = {"the", "reader", "turned", "a", "page", "and", "read", "on",
                                "through", "evening", "light", "while", "rain", "fell", "softly",
                                "against", "windows", "of", "old", "house", "by", "river"};
  QString text;
  text.reserve(length + 200);
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  while (text.size() < length) {
    const unsigned sentences = 2 + next() % 6;
    for (unsigned s = 0; s < sentences; ++s) {
      const unsigned n = 5 + next() % 15;
      for (unsigned w = 0; w < n; ++w) {
        QString word = QString::fromLatin1(words[next() % (sizeof words / sizeof *words)]);
        if (w == 0) word[0] = word[0].toUpper();
        text += word;
        text += w + 1 < n ? QStringLiteral(" ") : QStringLiteral(". ");
      }
    }
    text += QStringLiteral("\n\n");
  }
  text.truncate(length);
  return text;
}

struct Fixture {
  Fixture() : window(), editor(&window), copy(&window), host(&window) {
    device = &FakeDevice::Install();
    plat::speech5::fake::Install();
    plat::speech4::fake::Install();
    StartSpeech(settings);
    settings.defaultLanguage = 1033;
    settings.showVoiceSettings = 0;
    window.resize(900, 700);
    copy.setGeometry(0, 0, 900, 700);
    editor.setGeometry(0, 0, 900, 700);
    copy.setReadOnly(true);
    window.show();
    control = std::make_unique<CReadingControl>(settings, &editor, &copy, &languages, &voices, host);
    control->SetTimerPeriods(1000, 1);
    control->SetupStatusPanes();
    control->ApplyLanguageSettings(1033);
  }
  ~Fixture() {
    control.reset();
    StopSpeaking();
    ShutdownSpeech();
    plat::speech5::fake::Uninstall();
    plat::speech4::fake::Uninstall();
    FakeDevice::Uninstall();
  }

  CSettings settings;
  FakeDevice* device = nullptr;
  QWidget window;
  CEditorControl editor;
  CReaderRichEdit copy;
  QComboBox languages, voices;
  BenchHost host;
  std::unique_ptr<CReadingControl> control;
};

// Reads a stretch of up to 30,000 characters that starts at `start` (a fraction of the document)
// with auto scrolling on, and returns the median time of `words` word events in milliseconds.
double PerWordMs(Fixture& f, qsizetype length, double start, int words) {
  f.editor.setPlainText(Novel(length));
  const int size = static_cast<int>(f.editor.document()->characterCount() - 1);
  const int from = static_cast<int>(size * start);
  QTextCursor c = f.editor.textCursor();
  c.setPosition(from);
  c.setPosition(std::min(size, from + 30000), QTextCursor::KeepAnchor);
  f.editor.setTextCursor(c);
  f.control->OnResume();
  if (!IsReading) return -1;
  f.control->OnAutoScroll();

  std::vector<double> times;
  QElapsedTimer clock;
  int last = f.control->WordEnd();
  int seen = 0;
  const int warmUp = 10;
  while (IsReading && seen < warmUp + words) {
    clock.start();
    f.device->AdvanceMs(2);
    QCoreApplication::processEvents();
    const qint64 ns = clock.nsecsElapsed();
    if (f.control->WordEnd() != last) {
      last = f.control->WordEnd();
      if (++seen > warmUp) times.push_back(ns / 1e6);
    }
  }
  f.control->OnStop();
  QCoreApplication::processEvents();
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Start on a document of one paragraph of 5,000 audio tags, each followed by a word, up to the
// first word spoken, in milliseconds; with tags false the same words without the tags.
double StartMs(Fixture& f, bool tags) {
  QString text;
  for (int i = 0; i < 5000; ++i) text += tags ? QStringLiteral(R"(<audio src="x.wav"/> word )") : QStringLiteral("word ");
  f.editor.setPlainText(text);
  f.settings.TagsEnabled = tags ? 1 : 0;
  QCoreApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  f.control->OnStart();
  const int first = f.control->WordEnd();
  while (IsReading && f.control->WordEnd() == first && clock.elapsed() < 600000) {
    f.device->AdvanceMs(2);
    QCoreApplication::processEvents();
  }
  const double ms = clock.nsecsElapsed() / 1e6;
  f.control->OnStop();
  QCoreApplication::processEvents();
  f.settings.TagsEnabled = 0;
  return IsReading ? -1 : ms;
}

// Start on a document of one run of `length` characters without a blank, up to its return (the
// reading copy prepared), in milliseconds.
double RunStartMs(Fixture& f, int length) {
  f.editor.setPlainText(QString(length, u'x'));
  QCoreApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  f.control->OnStart();
  QCoreApplication::processEvents();
  const double ms = clock.nsecsElapsed() / 1e6;
  const bool read = IsReading;
  f.control->OnStop();
  QCoreApplication::processEvents();
  return read ? ms : -1;
}

// The reference: the same text put into a plain box of the reading copy's size.
template <typename Box>
double PlainBoxMs(QWidget* window, int length) {
  const QString text(length, u'x');
  Box box(window);
  box.setGeometry(0, 0, 900, 700);
  box.show();
  QCoreApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  box.setPlainText(text);
  QCoreApplication::processEvents();
  return clock.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int words = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
  Fixture f;

  struct Size {
    const char* name;
    qsizetype length;
    std::vector<double> ms;
  };
  // 900 KB is the longest text the reading copy lays out whole; longer ones show the stretch read.
  Size sizes[] = {{"1 KB", 1000, {}}, {"900 KB", 900000, {}}, {"1 MB", 1000000, {}}, {"10 MB", 10000000, {}}};
  // Rounds in turn, so that a change of the machine's load falls on every size alike.
  for (int round = 0; round < 3; ++round) {
    for (Size& s : sizes) {
      // The 1 KB document is read from its start, the others far into the text.
      const bool small = s.length < 100000;
      const double ms = PerWordMs(f, s.length, small ? 0.0 : 0.9, small ? std::min(words, 100) : words);
      if (ms < 0) {
        std::printf("%s: no word was read\n", s.name);
        return 1;
      }
      s.ms.push_back(ms);
    }
  }
  for (Size& s : sizes) {
    std::sort(s.ms.begin(), s.ms.end());
    std::printf("per word event, %-6s document: %.3f ms\n", s.name, s.ms[s.ms.size() / 2]);
  }
  const double first = sizes[0].ms[sizes[0].ms.size() / 2];
  const double largest = sizes[3].ms[sizes[3].ms.size() / 2];
  std::printf("ratio 10 MB / 1 KB per word event: %.2f\n", largest / first);

  // Tags cost about what their text costs: Start on 5,000 tags against the same words alone.
  {
    std::vector<double> tagged, plain;
    for (int round = 0; round < 3; ++round) {
      tagged.push_back(StartMs(f, true));
      plain.push_back(StartMs(f, false));
    }
    std::sort(tagged.begin(), tagged.end());
    std::sort(plain.begin(), plain.end());
    const double t = tagged[1], p = plain[1];
    std::printf("Start to the first word, 5,000 audio tags: %.1f ms; the same words without tags: %.1f ms; "
                "ratio %.2f\n",
                t, p, t / p);
  }

  // Start on a run without blanks lays the reading copy out: about what a plain box costs.
  for (int length : {10000, 40000, 80000, 160000}) {
    std::vector<double> ours, plain, rich;
    for (int round = 0; round < 3; ++round) {
      ours.push_back(RunStartMs(f, length));
      plain.push_back(PlainBoxMs<QPlainTextEdit>(&f.window, length));
      rich.push_back(PlainBoxMs<QTextEdit>(&f.window, length));
    }
    const double o = Median(ours), p = Median(plain), r = Median(rich);
    if (o < 0) {
      std::printf("a run of %d characters was not read\n", length);
      return 1;
    }
    std::printf("Start on a run of %6d characters without a blank: %.1f ms; into a plain QPlainTextEdit: %.1f ms "
                "(ratio %.2f); into a plain QTextEdit: %.1f ms (ratio %.2f)\n",
                length, o, p, o / p, r, o / r);
  }

  // Opening a 20 MB file into the editor, then Start, which must refuse it at once.
  const QString path = QString::fromLocal8Bit(qgetenv("READING_BENCH_BIG"));
  if (!path.isEmpty()) {
    CDocumentCommands documents(f.settings, &f.editor, &f.window, {});
    QElapsedTimer clock;
    clock.start();
    if (!documents.LoadDocument(path)) {
      std::printf("could not open %s\n", qPrintable(path));
      return 1;
    }
    QCoreApplication::processEvents();
    const double openMs = clock.nsecsElapsed() / 1e6;
    // The reference: the same text put into a plain text box of the same size.
    double plainMs = 0;
    {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      const QString text = QString::fromUtf8(file.readAll());
      QTextEdit plain(&f.window);
      plain.setGeometry(0, 0, 900, 700);
      plain.show();
      clock.start();
      plain.setPlainText(text);
      QCoreApplication::processEvents();
      plainMs = clock.nsecsElapsed() / 1e6;
    }
    plat::ui::ScriptedMessageBoxes boxes;
    clock.start();
    f.control->OnStart();
    const double refuseMs = clock.nsecsElapsed() / 1e6;
    std::printf("open a %.1f MB file: %.0f ms; the same text into a plain text box: %.0f ms; ratio %.2f\n",
                QFile(path).size() / 1e6, openMs, plainMs, openMs / plainMs);
    std::printf("Start refuses it in %.1f ms (%s)\n", refuseMs,
                boxes.calls.size() == 1 && !IsReading ? "refused" : "NOT refused");

    // Replace All of a common word over the whole document, which ends with the last replacement
    // in view. The reference: bringing the end of the same text into view in a plain text box,
    // the least a caret moved there costs.
    double plainEndMs = 0;
    {
      QTextEdit plain(&f.window);
      plain.setGeometry(0, 0, 900, 700);
      plain.show();
      plain.setPlainText(f.editor.toPlainText());
      QCoreApplication::processEvents();
      clock.start();
      plain.moveCursor(QTextCursor::End);
      plain.ensureCursorVisible();
      QCoreApplication::processEvents();
      plainEndMs = clock.nsecsElapsed() / 1e6;
    }
    QTextCursor top = f.editor.textCursor();
    top.setPosition(0);
    f.editor.setTextCursor(top);
    CFindReplace find(&f.editor, &f.window);
    clock.start();
    find.OnFindReplace(FR_REPLACEALL | FR_DOWN, QStringLiteral("the"), QStringLiteral("a"));
    QCoreApplication::processEvents();
    const double replaceMs = clock.nsecsElapsed() / 1e6;
    std::printf("Replace All \"the\" in it: %.0f ms; its end brought into view in a plain text box: %.0f ms; "
                "ratio %.2f\n",
                replaceMs, plainEndMs, replaceMs / plainEndMs);
  }
  return 0;
}
