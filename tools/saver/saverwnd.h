#pragma once
// The screen saver's reading window. It reads the stored list of text files aloud one after
// another, in list order or at random, showing each text and colouring it while it is spoken:
// the word being spoken in the reading colour, the text before it in the read colour, the rest in
// the unread colour. With the typing effect the line being read stays at the bottom of the
// window (the fonts dialog then makes the unread colour the background's, so the text seems to
// be typed as it is spoken); without it the line stays in the middle.
//
// It runs full screen and on top, ended by input (a mouse move of more than 5 pixels, a key, a
// button); as the small preview inside another window, which ignores input and scales its font
// down to its size; or inside the window of a screen-saver host, which handles input itself and
// ends the program.
#include <QPointer>
#include <QTextCharFormat>
#include <QWidget>
#include <random>

#include "speechengine.h"

class CReaderRichEdit;
class QTimer;
class QWindow;

namespace murmora {
class CSettings;
}

class CSaverWnd : public QWidget, public SpeechListener {
  Q_OBJECT
 public:
  enum class Kind { FullScreen, Preview, Hosted };

  explicit CSaverWnd(murmora::CSettings& settings);
  ~CSaverWnd() override;

  // Full screen: parent null. Preview and Hosted: the window covers parent, a widget of this
  // program.
  bool Create(Kind kind, QWidget* parent = nullptr);
  // Preview and Hosted inside a window of another program (an X11 window number); false when the
  // number names no window. The run ends when that window goes away.
  bool CreateIn(Kind kind, unsigned long long window);

  // Shows one file and starts speaking it; false when it could not be read (nothing changes) or
  // not be spoken (a box says why).
  bool LoadTextFile(const QString& path);
  // The file after the one just read: the next in the list, or a random one.
  bool OpenNextFile();
  bool SelectReadingVoice();
  bool ApplyLanguageFormat(int languageId);
  void ColourWord(int start, int end);

  // The random order's generator (seeded from the clock at construction).
  void SeedRandom(unsigned seed) { m_random.seed(seed); }

  int FileIndex() const { return m_fileIndex; }
  int LanguageId() const { return m_languageId; }
  int VoiceIndex() const { return m_voiceIndex; }
  CReaderRichEdit* ReadingCtrl() const { return m_readingCtrl; }
  const QTextCharFormat& WordFormat() const { return m_cfWord; }
  const QTextCharFormat& ReadFormat() const { return m_cfRead; }
  const QTextCharFormat& UnreadFormat() const { return m_cfUnread; }

 signals:
  // The window has closed: the program's run is over.
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onSpeechStarted() override { m_prevWordStart = 0; }
  void onSpeechFinished() override { OpenNextFile(); }
  void onSpeechWord(int start, int end) override { ColourWord(start, end); }

  void OnCreate();
  // Reads File<index>; a file that cannot be read is skipped for the next one, until every
  // listed file has failed once in a row.
  void ReadFrom(int index, int failures);
  int DrawFile(int count);
  void OnMouseMove();
  void PostClose();

  murmora::CSettings& m_settings;
  Kind m_kind = Kind::FullScreen;
  bool m_preview = false;
  CReaderRichEdit* m_readingCtrl = nullptr;
  int m_languageId = 0;
  int m_voiceIndex = 0;
  int m_prevWordStart = 0;
  int m_rate = 0;
  int m_volume = 50;
  int m_fileIndex = 0;
  QTextCharFormat m_cfWord, m_cfRead, m_cfUnread;

  std::minstd_rand m_random;
  bool m_speakFailed = false;  // a failed Speak ends the chain of files
  bool m_closing = false;
  bool m_cursorHidden = false;
  // The input filter: the cursor where the first mouse move (or deactivation) found it.
  QPoint m_firstCursor;
  bool m_firstTaken = false;
  // A window of another program that holds this one, and the check that it still exists.
  QPointer<QWindow> m_foreign;
  QTimer* m_parentWatch = nullptr;
};

// How many times the preview's fonts are made smaller: the screen's size over the client area's,
// the larger of the two directions, at least 1 (also for an empty area or one larger than the
// screen).
int PreviewScale(QSize screen, QSize client);
