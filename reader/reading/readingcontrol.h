#pragma once
// Reading the document aloud: the reading copy, chunks cut at control tags, the speech
// notifications that colour the spoken word, voice and audio tags between chunks, Start, Resume,
// Stop, Jump to current, Skip a sentence, Auto scrolling, the language and voice combo boxes and
// the reading timers.
//
// Every request to the speech engine and every clip gets a stream number of its own; only the
// current stream's notifications are followed. A stopped or replaced request can therefore never
// end the chunk that follows it, and nothing needs to wait for a purged stream's end.
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controltags.h"

class CEditorControl;
class CReaderRichEdit;
class CSettings;
struct LanguageRecord;
class CWavePlayer;
class QComboBox;
class QWidget;

enum class ReadingStatus { Reading, Ready, Stopped };

// What the reading needs of the window that holds it.
class ReadingHost {
 public:
  virtual ~ReadingHost() = default;
  // Owner of message boxes and of the clip's notice.
  virtual QWidget* Window() = 0;
  // The reading copy in place of the editor (true) or the editor again, the copy emptied (false).
  virtual void ShowReadingView(bool reading) = 0;
  virtual void SetStatus(const QString& text, ReadingStatus icon) = 0;
  virtual void SetProgress(int percent) = 0;
  // Minimised to the task bar or hidden in the tray: nothing is drawn.
  virtual bool IsMinimised() const = 0;
  virtual bool InFullScreen() const = 0;
  virtual void LeaveFullScreen() = 0;
  virtual void UpdateCommandStates() = 0;
  // Audio tags name their files relative to the document's folder.
  virtual QString DocumentPath() const = 0;
};

class CReadingControl : public QObject {
  Q_OBJECT

 public:
  CReadingControl(CSettings& settings, CEditorControl* editor, CReaderRichEdit* readingCopy,
                  QComboBox* languageCombo, QComboBox* voiceCombo, ReadingHost& host);
  ~CReadingControl() override;

  // Reading language, rate, volume and voice from the default language; fills the combo boxes.
  void SetupStatusPanes();

  // Commands.
  void OnStart();
  void OnResume();
  void OnStop();
  void OnJumpToCurrent();
  void OnSkipSentence();
  void OnAutoScroll();
  // The reading language, its rate, volume and voice, selected in the combo boxes (false when
  // the language has no record).
  bool SelectReadingLanguage(int languageId);
  // Combo boxes.
  void OnLanguageChange();
  void OnVoiceChange();
  // A double click in the reading copy while reading moves the reading there.
  void OnReadingDblClk();

  // The voice settings dialog: what it starts from and, after OK, hands back.
  struct VoiceChoice {
    QString languageName;  // the reading language shown first
    int voiceIndex = -1;
    int rate = 0;
    int volume = 0;
  };
  // Runs the dialog stand-alone; true on OK with the choice filled in.
  using VoiceDialogRunner = std::function<bool(VoiceChoice& choice)>;
  void SetVoiceDialogRunner(VoiceDialogRunner run) { m_runVoiceDialog = std::move(run); }
  // The dialog before reading ("Show Voice Settings") or during it; false when the caller is not
  // to go on. previousKind: the engine kind the reading copy was escaped for.
  bool AskVoiceSettings(bool goOnIfCancelled, int previousKind);
  // The "Voice settings" command, also while reading: afterwards the reading goes on from the
  // current word with what was chosen.
  void OnVoiceSettings();

  bool PaintReadingColours(int position, bool force);
  // The fonts stored for the language (LoadEditorSettings) with its colours; the editor takes the
  // general editor font, the reading copy (while reading) the language's. Reads the store anew,
  // so a fonts page calls it after saving.
  bool ApplyLanguageSettings(int languageId);
  // After the stored fonts or colours changed: the current language's look applied again.
  void ApplyStoredFonts();
  // While reading: the current word's line to the middle of the reading copy.
  void ScrollToCurrentWord();
  // The window came back from the task bar or the tray while reading: colours brought up to the
  // current word (they are not painted while minimised), its line in the middle, focus there.
  void OnRestoredWhileReading();
  // After a document was loaded: positions back to the start.
  void ResetPositions(int textLength);

  // State.
  int LanguageId() const { return m_languageId; }
  int VoiceIndex() const { return m_voiceIndex; }
  int Rate() const { return m_rate; }
  int Volume() const { return m_volume; }
  int RangeStart() const { return m_rangeStart; }
  int RangeEnd() const { return m_rangeEnd; }
  int ChunkEnd() const { return m_chunkEnd; }
  int ReadFrontier() const { return m_readFrontier; }
  int WordEnd() const { return m_wordEnd; }
  bool EscapedCopy() const { return m_escapedCopy; }
  bool ClipPlaying() const;

  // The character formats of the current reading language.
  const QTextCharFormat& ReadingFormat() const { return m_readingFormat; }
  const QTextCharFormat& ReadFormat() const { return m_readFormat; }
  const QTextCharFormat& UnreadFormat() const { return m_unreadFormat; }

  // Timer 1's period and the pause between chunks (tests shorten them).
  void SetTimerPeriods(int tickMs, int betweenChunksMs);

 private:
  class StreamListener;
  enum class TagOutcome { Continue, Playing, Stopped };

  bool AskAboutStrayCharacters();
  // The reading copy's text for the editor's text (escaped for the voice when tags are on).
  EscapedText MakeCopyText() const;
  // Too long to be read: said before anything is filled or laid out.
  void RefuseTooLong();
  // Fills the reading copy for a reading of from .. to (positions in the copy's text).
  void PrepareCopy(EscapedText copy, int from, int to);
  int BoxBoundary(int pos, bool forward) const;
  // Positions of the copy's text in the text box, which may hold only a stretch of it, and back.
  int Box(int copyPos) const;
  int FromBox(int boxPos) const;
  // The reading copy in place of the editor, until the reading ends.
  void ShowCopy();
  void SpeakRange(int from);
  TagOutcome OnTagReached(const QString& tagText);
  void OnReadingStarted(int stream);
  void OnReadingChunkDone();
  void HighlightWord(int stream, int start, int end);
  void OnSpeechFinished(int stream);
  void OnClipDone(int stream);
  void OnTick();
  void OnBetweenChunks();
  void EndReading(ReadingStatus status);
  // Ends what speaks or plays now; its late notifications are dropped.
  bool Silence();
  void RestartAtWordEnd();
  void RestoreFromCombo();
  void TakeLanguage(const LanguageRecord& rec, int voice);
  void FillVoiceCombo();
  int LanguageRecordIndex(int languageId) const;
  int FirstVoiceOfLanguage(int languageId) const;
  int VoiceKind(int voiceIndex) const;
  int CurrentKindOfCopy() const;
  bool AskRestart(const char* text);
  void PaintRange(int from, int to, const QTextCharFormat& format);
  void PaintTags(int from, int to);
  void ApplyCopyFont();
  void PutEditorCaret(int editorPos);
  int CopyLength() const;
  int EditorLength() const;

  CSettings& m_settings;
  CEditorControl* m_editor;
  CReaderRichEdit* m_copy;
  QComboBox* m_languageCombo;
  QComboBox* m_voiceCombo;
  ReadingHost& m_host;

  int m_languageId = 0;
  int m_voiceIndex = -1;
  int m_rate = 0;
  int m_volume = 100;
  int m_rangeStart = 0;
  int m_rangeEnd = 0;
  int m_rangeLength = 0;
  int m_chunkStart = 0;
  int m_chunkEnd = 0;
  int m_readFrontier = 0;
  int m_wordEnd = 0;
  int m_tickCount = 0;
  bool m_escapedCopy = false;
  int m_copyKind = 0;  // the engine kind the copy's escapes were made for
  EscapeMap m_escapes;
  QString m_copyText;  // the reading copy's text while reading
  bool m_copyShown = false;
  std::vector<TagSpan> m_copyTags;  // its tags, found once when it is filled
  // The stretch of the copy's text that the text box holds.
  int m_boxStart = 0;
  int m_boxEnd = 0;

  // What the last PaintReadingColours left: read up to m_paintedTo (-1: nothing to build on),
  // the rest in m_paintedTail. The next call paints only what changed since.
  int m_paintedTo = -1;
  int m_paintedFrom = 0;
  QTextCharFormat m_paintedTail;

  // The stream being followed; every request and clip takes the next number.
  int m_stream = 0;
  std::unique_ptr<StreamListener> m_listener;
  std::unique_ptr<CWavePlayer> m_player;
  bool m_clipPlaying = false;

  VoiceDialogRunner m_runVoiceDialog;
  QTimer m_tickTimer;     // timer 1: progress and the synchronize restarts
  QTimer m_chunkTimer;    // timer 3: the next chunk
  QTextCharFormat m_readingFormat, m_readFormat, m_unreadFormat, m_tagFormat, m_hiddenFormat;
  std::uint32_t m_background = 0xFFFFFF;
};
