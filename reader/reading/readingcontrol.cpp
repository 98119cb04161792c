/*
 * Reads the editor's text aloud through a separate reading copy, which shows the whole text or,
 * for a long text, a window around the stretch being read. The copy is colour-coded as read, being
 * read or unread. When tags are on, the copy is the text with stray tag characters escaped for the
 * current engine kind, plus a map between editor and copy positions. SpeakRange plans one chunk at
 * a time: it either speaks the chunk through a StreamListener or acts on a control tag, which may
 * switch the voice or play a wave clip. Each finished chunk comes back through OnReadingChunkDone,
 * which either starts the single-shot chunk timer for the next chunk or calls EndReading. A stream
 * number, bumped by every new request, stop or silence, is stamped on each listener and clip, so
 * reactions to an older request are dropped. A repeating tick timer updates the progress and, if
 * set, restarts speech at the last word end every synchronizeTime ticks.
 */
#include "readingcontrol.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "editorcontrol.h"
#include "editorformat.h"
#include "errortext.h"
#include "languagetable.h"
#include "messagebox.h"
#include "qtfonts.h"
#include "readerrichedit.h"
#include "readingplan.h"
#include "readingstate.h"
#include "sessionend.h"
#include "settings.h"
#include "speechengine.h"
#include "speechtags.h"
#include "utilities.h"
#include "warningdialog.h"
#include "wavelimits.h"
#include "waveplayer.h"

namespace {

// A copy longer than this shows only the stretch being read, with this much text on either side.
constexpr int kWholeCopyLimit = 2 * kMaxReadingRest;
// Characters of context kept on each side of the read stretch in a windowed copy, and also the
// farthest BoxBoundary searches for a newline. For example, reading 100000 to 130000 shows about
// 80000 to 150000 before line alignment.
constexpr int kBoxContext = 20000;

// Unpacks a packed colour with red in the lowest byte, then green, then blue, and ignores the top
// byte. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor FromColorRef(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// A language's font in one of its colours.
QTextCharFormat Coloured(const QTextCharFormat& font, std::uint32_t colour) {
  // The copy keeps the language font's family and size; only the foreground changes.
  QTextCharFormat f = font;
  f.setForeground(FromColorRef(colour));
  return f;
}

}  // namespace

// Hands the speech layer's reactions on with the number of the request they belong to.
class CReadingControl::StreamListener : public SpeechListener {
 public:
  // The stream number is fixed when the listener is made, and each handler compares it with
  // m_stream, so a silenced request cannot move the highlight or start the next chunk.
  StreamListener(CReadingControl* owner, int stream) : m_owner(owner), m_stream(stream) {}
  void onSpeechStarted() override { m_owner->OnReadingStarted(m_stream); }
  void onSpeechFinished() override { m_owner->OnSpeechFinished(m_stream); }
  // start and end are offsets into the chunk's text; HighlightWord adds m_chunkStart to them.
  void onSpeechWord(int start, int end) override { m_owner->HighlightWord(m_stream, start, end); }

 private:
  CReadingControl* m_owner;
  int m_stream;
};

// The wave player is owned here and released in the destructor after speech has stopped.
CReadingControl::CReadingControl(CSettings& settings, CEditorControl* editor, CReaderRichEdit* readingCopy,
                                 QComboBox* languageCombo, QComboBox* voiceCombo, ReadingHost& host)
    : m_settings(settings),
      m_editor(editor),
      m_copy(readingCopy),
      m_languageCombo(languageCombo),
      m_voiceCombo(voiceCombo),
      m_host(host),
      m_player(std::make_unique<CWavePlayer>()) {
  // The default tick is 1 s, which is also the unit of synchronizeTime in OnTick.
  m_tickTimer.setInterval(1000);
  // OnReadingChunkDone starts this timer instead of calling SpeakRange directly, so the next chunk
  // begins on a later pass of the event loop.
  m_chunkTimer.setSingleShot(true);
  m_chunkTimer.setInterval(1);
  connect(&m_tickTimer, &QTimer::timeout, this, &CReadingControl::OnTick);
  connect(&m_chunkTimer, &QTimer::timeout, this, &CReadingControl::OnBetweenChunks);
  if (m_languageCombo) {
    // activated fires only for a user's choice, so the setCurrentIndex calls made here under
    // QSignalBlocker never reach these handlers.
    connect(m_languageCombo, &QComboBox::activated, this, [this] { OnLanguageChange(); });
  }
  if (m_voiceCombo) {
    connect(m_voiceCombo, &QComboBox::activated, this, [this] { OnVoiceChange(); });
  }
}

CReadingControl::~CReadingControl() {
  // The stream is bumped before stopping, so any speech callback that arrives during the stop is
  // ignored.
  ++m_stream;
  if (IsReading) StopSpeaking();
  m_player.reset();
}

void CReadingControl::SetTimerPeriods(int tickMs, int betweenChunksMs) {
  m_tickTimer.setInterval(tickMs);
  m_chunkTimer.setInterval(betweenChunksMs);
}

// Requires both the flag and the player itself, so a clip that has ended but whose completion has
// not yet been handled counts as not playing.
bool CReadingControl::ClipPlaying() const { return m_clipPlaying && m_player->IsPlaying(); }

// ---------------------------------------------------------------------------------------------
// Languages and voices

int CReadingControl::LanguageRecordIndex(int languageId) const {
  // A linear search that returns -1 when no record has this id; callers pass the result straight
  // to Language and test the pointer they get back.
  for (int i = 0; i < m_settings.languageCount; ++i) {
    if (m_settings.Language(i)->languageId == languageId) return i;
  }
  return -1;
}

// Falls back to the first voice, in settings order, whose language matches. It is used when the
// language's named voice is not installed.
int CReadingControl::FirstVoiceOfLanguage(int languageId) const {
  for (int i = 0; i < m_settings.voiceCount; ++i) {
    if (m_settings.Voice(i)->languageId == languageId) return i;
  }
  return -1;
}

int CReadingControl::VoiceKind(int voiceIndex) const {
  // 0 stands for a voice index that has no record, such as -1.
  const VoiceRecord* v = m_settings.Voice(voiceIndex);
  return v ? v->kind : 0;
}

// The engine kind the current copy was escaped for, recorded in PrepareCopy. Voice changes compare
// against it.
int CReadingControl::CurrentKindOfCopy() const { return m_copyKind; }

void CReadingControl::SetupStatusPanes() {
  // The default language supplies rate, volume and voice; if it has no record, those values stay
  // unchanged.
  m_languageId = m_settings.defaultLanguage;
  if (const LanguageRecord* rec = m_settings.Language(LanguageRecordIndex(m_languageId))) {
    m_rate = rec->rate;
    m_volume = rec->volume;
    int voice = FindVoice(rec->voiceName, kFindVoiceName);
    if (voice < 0) voice = FirstVoiceOfLanguage(m_languageId);
    if (voice >= 0) m_voiceIndex = voice;
  }
  if (m_languageCombo) {
    // Blocked so that filling the box does not run OnLanguageChange for each item added.
    const QSignalBlocker block(m_languageCombo);
    m_languageCombo->clear();
    for (int i = 0; i < m_settings.languageCount; ++i) {
      const LanguageRecord* rec = m_settings.Language(i);
      m_languageCombo->addItem(QString::fromStdString(rec->languageName), rec->languageId);
    }
    // findData gives -1 when the id is not listed, which leaves the box with no selection.
    m_languageCombo->setCurrentIndex(m_languageCombo->findData(m_languageId));
  }
  FillVoiceCombo();
  SpeakState = 0;
}

// Lists only the current language's voices. Each item's data is the voice's global index, which is
// what m_voiceIndex holds.
void CReadingControl::FillVoiceCombo() {
  if (!m_voiceCombo) return;
  const QSignalBlocker block(m_voiceCombo);
  m_voiceCombo->clear();
  for (int i = 0; i < m_settings.voiceCount; ++i) {
    const VoiceRecord* v = m_settings.Voice(i);
    if (v->languageId == m_languageId) m_voiceCombo->addItem(QString::fromStdString(v->name), i);
  }
  // If m_voiceIndex belongs to another language, no item ends up selected.
  m_voiceCombo->setCurrentIndex(m_voiceCombo->findData(m_voiceIndex));
}

bool CReadingControl::AskRestart(const char* text) {
  // Only a Yes answer counts as agreement; No or closing the box both give false.
  return ShowMessage(text, MB_YESNO | MB_ICONQUESTION, m_host.Window()) == IDYES;
}

void CReadingControl::OnLanguageChange() {
  if (!m_languageCombo) return;
  // The item data is the language id stored by SetupStatusPanes.
  const int languageId = m_languageCombo->currentData().toInt();
  const LanguageRecord* rec = m_settings.Language(LanguageRecordIndex(languageId));
  if (!rec) return;
  int voice = FindVoice(rec->voiceName, kFindVoiceName);
  if (voice < 0) voice = FirstVoiceOfLanguage(languageId);
  // A copy escaped for one engine would be misread by the other.
  if (IsReading && m_escapedCopy && VoiceKind(voice) != CurrentKindOfCopy()) {
    {
      // The box is put back to the reading's language before asking, so it stays true to what is
      // being read whatever the answer. A Yes stops the reading; in neither case is the new
      // language taken.
      const QSignalBlocker block(m_languageCombo);
      m_languageCombo->setCurrentIndex(m_languageCombo->findData(m_languageId));
    }
    if (AskRestart("Parlanto must restart the reading to make the escape sequences take effects "
                   "if switch to the new language, do you want to continue?")) {
      OnStop();
    }
    return;
  }
  TakeLanguage(*rec, voice);
  // A running speech (but not a clip) restarts at the last word end so that the new voice, rate
  // and volume take effect at once.
  if (IsReading && !ClipPlaying()) RestartAtWordEnd();
  m_host.UpdateCommandStates();
}

// Rate, volume and voice all come from the record, so any values set by tags are dropped.
void CReadingControl::TakeLanguage(const LanguageRecord& rec, int voice) {
  m_rate = rec.rate;
  m_volume = rec.volume;
  m_languageId = rec.languageId;
  m_voiceIndex = voice;
  FillVoiceCombo();
  ApplyLanguageSettings(rec.languageId);
}

// Chooses a language programmatically, without checking the escape kind and without restarting any
// speech in progress. It returns false for an unknown id.
bool CReadingControl::SelectReadingLanguage(int languageId) {
  const LanguageRecord* rec = m_settings.Language(LanguageRecordIndex(languageId));
  if (!rec) return false;
  int voice = FindVoice(rec->voiceName, kFindVoiceName);
  if (voice < 0) voice = FirstVoiceOfLanguage(languageId);
  if (m_languageCombo) {
    const QSignalBlocker block(m_languageCombo);
    m_languageCombo->setCurrentIndex(m_languageCombo->findData(languageId));
  }
  TakeLanguage(*rec, voice);
  m_host.UpdateCommandStates();
  return true;
}

void CReadingControl::OnVoiceChange() {
  if (!m_voiceCombo) return;
  const int voice = m_voiceCombo->currentData().toInt();
  // Checks that the item's data names an existing voice. Only the voice changes; rate and volume
  // keep their values.
  if (!m_settings.Voice(voice)) return;
  if (IsReading && m_escapedCopy && VoiceKind(voice) != CurrentKindOfCopy()) {
    {
      const QSignalBlocker block(m_voiceCombo);
      m_voiceCombo->setCurrentIndex(m_voiceCombo->findData(m_voiceIndex));
    }
    if (AskRestart("Parlanto must restart the reading to make the escape sequences take effects "
                   "if switch to the new voice, do you want to continue?")) {
      OnStop();
    }
    return;
  }
  m_voiceIndex = voice;
  if (IsReading && !ClipPlaying()) RestartAtWordEnd();
  m_host.UpdateCommandStates();
}

// Undoes what voice tags changed. Rate and volume come back from the boxed language's record, and
// the voice is taken from the voice box, else the record's named voice, else the language's first
// voice. EndReading calls this, as do tags naming a voice that is not installed.
void CReadingControl::RestoreFromCombo() {
  const int languageId = m_languageCombo ? m_languageCombo->currentData().toInt() : m_languageId;
  const LanguageRecord* rec = m_settings.Language(LanguageRecordIndex(languageId));
  if (!rec) return;
  m_languageId = languageId;
  m_rate = rec->rate;
  m_volume = rec->volume;
  // The voice the user picked in the voice box, which voice tags may have replaced.
  int voice = m_voiceCombo && m_voiceCombo->currentIndex() >= 0 ? m_voiceCombo->currentData().toInt() : -1;
  if (!m_settings.Voice(voice)) voice = FindVoice(rec->voiceName, kFindVoiceName);
  if (voice < 0) voice = FirstVoiceOfLanguage(languageId);
  if (voice >= 0) m_voiceIndex = voice;
}

// Builds the five copy formats from the language's editor font in its five colours. Returns false
// if the language has no record.
bool CReadingControl::ApplyLanguageSettings(int languageId) {
  const LanguageRecord* rec = m_settings.Language(LanguageRecordIndex(languageId));
  if (!rec) return false;
  const QTextCharFormat font = CharFormatToTextFormat(LoadEditorSettings(languageId));
  m_readingFormat = Coloured(font, rec->readingColor);
  m_readFormat = Coloured(font, rec->readColor);
  m_unreadFormat = Coloured(font, rec->unreadColor);
  m_tagFormat = Coloured(font, rec->bookmarkColor);
  m_background = rec->backgroundColor;
  // The background colour used as foreground makes this text blend into the background; it is used
  // for hidden tags and for unread text under the typing effect.
  m_hiddenFormat = Coloured(font, m_background);
  m_languageId = languageId;
  // New formats: the next colouring of the copy starts afresh.
  m_paintedTo = -1;
  if (!IsReading) m_editor->SetDefaultCharFormat(m_settings.editorFormat);
  // A reading copy (also one paused in the voice settings) takes the language's look at once.
  if (!m_copyText.isEmpty()) {
    ApplyCopyFont();
    if (IsReading) PaintReadingColours(m_wordEnd, false);
  }
  return true;
}

void CReadingControl::ApplyStoredFonts() { ApplyLanguageSettings(m_languageId); }

// The copy shows the language's font: unread text in its colour, on its background, paged by
// the height of its lines.
void CReadingControl::ApplyCopyFont() {
  // The format is set before the text so that the text is laid out once, as PrepareCopy relies on.
  m_copy->SetDefaultCharFormat(m_unreadFormat);
  m_copy->SetBackgroundColor(false, m_background);
  m_copy->SetLineHeight(m_copy->FontLineHeight());
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CReadingControl::AskAboutStrayCharacters() {
  // Returns true to go on. A Yes selects the first stray character for the user to correct and
  // returns false; Cancel also returns false.
  if (!m_settings.TagsEnabled) return true;
  const int pos = FindStrayTagChar(m_editor->toPlainText());
  if (pos < 0) return true;
  const int answer = ShowMessage("<, > and \\ not in control tags found, do you want to correct them now?",
                                 MB_YESNOCANCEL | MB_ICONQUESTION, m_host.Window());
  if (answer == IDNO) return true;
  if (answer == IDYES) {
    QTextCursor c = m_editor->textCursor();
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(c);
    m_editor->setFocus();
  }
  return false;
}

EscapedText CReadingControl::MakeCopyText() const {
  const QString text = m_editor->toPlainText();
  // Escaping depends on the voice's engine kind, which is why copies made for different kinds
  // cannot share a voice change.
  if (m_settings.TagsEnabled) return EscapeStrayTagChars(text, VoiceKind(m_voiceIndex));
  EscapedText plain;
  plain.text = text;
  return plain;
}

void CReadingControl::RefuseTooLong() {
  ShowMessage("The text selected is too long to be read. Please select the shorter one and try again.",
              MB_ICONHAND, m_host.Window());
  // Puts the status, progress and commands back as if no reading had been asked for.
  m_host.SetStatus(Translate(QStringLiteral("Ready.")), ReadingStatus::Ready);
  m_host.SetProgress(0);
  m_host.UpdateCommandStates();
}

void CReadingControl::PrepareCopy(EscapedText copy, int from, int to) {
  // The copy is consumed: the map converts between editor and copy positions for the rest of the
  // reading. from and to only place the window.
  m_escapes = std::move(copy.map);
  // Set when stray characters were escaped; from then on, switching to a voice of another kind
  // needs a restart.
  m_escapedCopy = copy.strayMet;
  m_copyKind = VoiceKind(m_voiceIndex);
  m_copyText = std::move(copy.text);
  // Found once per copy. The lower_bound searches in BoxBoundary and PaintTags need these spans in
  // position order.
  m_copyTags = m_settings.TagsEnabled ? FindAllTags(m_copyText) : std::vector<TagSpan>();
  // A long text would have to be laid out up to the stretch read before that stretch could be
  // shown, which takes minutes for a book of many megabytes: the box then shows that stretch
  // with some text on either side.
  if (CopyLength() <= kWholeCopyLimit) {
    m_boxStart = 0;
    m_boxEnd = CopyLength();
  } else {
    m_boxStart = BoxBoundary(std::max(0, from - kBoxContext), false);
    m_boxEnd = BoxBoundary(std::min(CopyLength(), to + kBoxContext), true);
  }
  // The font first, so that the text is laid out once.
  ApplyCopyFont();
  m_copy->SetTextQuiet(m_copyText.mid(m_boxStart, m_boxEnd - m_boxStart));
  // Forced because the reading has not begun. With position 0, the whole copy gets the unread
  // format and the tags get their own format.
  PaintReadingColours(0, true);
  m_paintedTo = -1;  // the reading's own first paint decides what counts as read
  const QTextCursor ec = m_editor->textCursor();
  // The editor's selection is mapped into copy and then box positions, so the copy opens showing
  // the same selection.
  m_copy->SetSelQuiet(Box(m_escapes.ToCopy(ec.selectionStart())), Box(m_escapes.ToCopy(ec.selectionEnd())));
}

// A line start (or, going forward, a line end) near pos, never inside a tag.
int CReadingControl::BoxBoundary(int pos, bool forward) const {
  // Looks at most kBoxContext characters in the given direction. Going forward, pos lands on the
  // newline; going back, it lands just after the newline. If there is no newline, pos is
  // unchanged. For example, going back from 80000 with a newline at 79990 gives 79991.
  const QStringView text(m_copyText);
  const int limit = forward ? std::min(CopyLength(), pos + kBoxContext) : std::max(0, pos - kBoxContext);
  if (forward) {
    const qsizetype nl = text.mid(pos, limit - pos).indexOf(u'\n');
    if (nl >= 0) pos += static_cast<int>(nl);
  } else {
    const qsizetype nl = text.mid(limit, pos - limit).lastIndexOf(u'\n');
    if (nl >= 0) pos = limit + static_cast<int>(nl) + 1;
  }
  // The first tag ending after pos; if it also starts before pos, pos is inside it and moves to
  // the tag's end going forward or to its start going back.
  auto tag = std::lower_bound(m_copyTags.begin(), m_copyTags.end(), pos,
                              [](const TagSpan& t, int p) { return t.end <= p; });
  if (tag != m_copyTags.end() && tag->start < pos) pos = forward ? tag->end : tag->start;
  return pos;
}

// Positions outside the window land on its edges. With a window from 80000 to 150000, copy
// position 70000 gives 0, 90000 gives 10000 and 200000 gives 70000.
int CReadingControl::Box(int copyPos) const { return std::clamp(copyPos, m_boxStart, m_boxEnd) - m_boxStart; }

// No clamp here: the box's positions always lie inside the window.
int CReadingControl::FromBox(int boxPos) const { return boxPos + m_boxStart; }

void CReadingControl::ShowCopy() {
  m_host.ShowReadingView(true);
  m_copyShown = true;
}

int CReadingControl::CopyLength() const { return static_cast<int>(m_copyText.size()); }

int CReadingControl::EditorLength() const { return static_cast<int>(m_editor->GetCharCount()); }

void CReadingControl::OnStart() {
  if (IsReading) return;
  // Escapes only add characters: a text too long in the editor is too long in the copy.
  if (EditorLength() > kMaxReadingRest) {
    RefuseTooLong();
    return;
  }
  if (!AskAboutStrayCharacters()) return;
  if (m_settings.showVoiceSettings && !AskVoiceSettings(false, 0)) return;
  EscapedText copy = MakeCopyText();
  // Checked again after escaping, since escapes lengthen the text.
  if (copy.text.size() > kMaxReadingRest) {
    RefuseTooLong();
    return;
  }
  const int length = static_cast<int>(copy.text.size());
  PrepareCopy(std::move(copy), 0, length);
  m_rangeStart = 0;
  m_rangeEnd = CopyLength();
  m_rangeLength = m_rangeEnd - m_rangeStart;
  m_wordEnd = 0;
  ShowCopy();
  // Reading starts at the top, so the copy's caret goes there.
  m_copy->SetSelQuiet(0, 0);
  m_copy->setFocus();
  SpeakRange(0);
  // SpeakRange can fail and leave IsReading false, so the view scrolls only when reading really
  // began.
  if (IsReading) m_copy->ScrollToMiddle(Box(m_chunkStart));
}

void CReadingControl::OnResume() {
  if (IsReading) return;
  const QTextCursor ec = m_editor->textCursor();
  // This first check uses editor positions; it is repeated in copy positions once the copy is
  // escaped.
  if ((ec.hasSelection() ? ec.selectionEnd() : EditorLength()) - ec.selectionStart() > kMaxReadingRest) {
    RefuseTooLong();
    return;
  }
  if (!AskAboutStrayCharacters()) return;
  if (m_settings.TagsEnabled) {
    const QString text = m_editor->toPlainText();
    // The warning is shown if either end of the selection lies inside a tag.
    const bool inTag = !GetTagAtCaret(text, ec.selectionStart(), ec.selectionStart()).isEmpty() ||
                       !GetTagAtCaret(text, ec.selectionEnd(), ec.selectionEnd()).isEmpty();
    if (inTag && m_settings.showWarning) {
      CWarningDialog warning(m_host.Window(), m_settings);
      warning.SetMessageText(QStringLiteral("Unclosed control tags selected will make Parlanto unable to read "
                                            "the text correctly. Do you want to continue?"));
      if (warning.exec() != QDialog::Accepted) return;
    }
  }
  if (m_settings.showVoiceSettings && !AskVoiceSettings(false, 0)) return;
  EscapedText copy = MakeCopyText();
  // From the selection's start, or the caret, to the end of the selection or of the text.
  const int from = copy.map.ToCopy(ec.selectionStart());
  const int to = ec.hasSelection() ? copy.map.ToCopy(ec.selectionEnd()) : static_cast<int>(copy.text.size());
  if (to - from > kMaxReadingRest) {
    RefuseTooLong();
    return;
  }
  PrepareCopy(std::move(copy), from, to);
  if (ec.hasSelection()) {
    // With a selection, only the selection is read, and progress is measured over it alone.
    m_rangeStart = from;
    m_rangeEnd = to;
  } else {
    // From the caret to the end; what stands before it counts as read.
    m_rangeStart = 0;
    m_rangeEnd = CopyLength();
  }
  m_rangeLength = m_rangeEnd - m_rangeStart;
  m_wordEnd = from;
  ShowCopy();
  m_copy->setFocus();
  SpeakRange(from);
  if (IsReading) {
    m_copy->ScrollToMiddle(Box(m_chunkStart));
    // Collapses the copy's selection, which PrepareCopy set to mirror the editor's, onto the range
    // start.
    m_copy->SetSelQuiet(Box(m_rangeStart), Box(m_rangeStart));
  }
}

// Stops the sound but leaves the reading state alone: it bumps the stream, cancels a pending chunk
// and closes a clip or stops speech. Returns true for a clip, else StopSpeaking's result.
bool CReadingControl::Silence() {
  ++m_stream;
  m_chunkTimer.stop();
  if (m_clipPlaying) {
    m_clipPlaying = false;
    m_player->Stop();
    m_player->Close();
    return true;
  }
  return StopSpeaking();
}

void CReadingControl::OnStop() {
  // The copy may be on screen before anything speaks: a question at the first tag.
  if (!IsReading && !m_clipPlaying && !m_chunkTimer.isActive() && !m_copyShown) return;
  // A clip stops through the player, and the stream bump makes its pending completion a no-op.
  if (m_clipPlaying) {
    m_clipPlaying = false;
    ++m_stream;
    m_player->Stop();
    m_player->Close();
  } else if (!StopSpeaking()) {
    // An engine that refuses to stop keeps reading, and so does the window.
    return;
  }
  EndReading(ReadingStatus::Stopped);
}

void CReadingControl::EndReading(ReadingStatus status) {
  // The stream bump and timer stops come first, so that no late callback can restart the reading
  // once the state is reset.
  ++m_stream;
  m_chunkTimer.stop();
  m_tickTimer.stop();
  IsReading = false;
  m_escapedCopy = false;
  RestoreFromCombo();
  m_host.SetStatus(Translate(status == ReadingStatus::Stopped ? QStringLiteral("Stopped.")
                                                              : QStringLiteral("Ready.")),
                   status);
  m_host.SetProgress(0);
  if (m_host.InFullScreen()) m_host.LeaveFullScreen();
  // OnAutoScroll toggles, so this switches auto scroll off; SpeakRange switches it on again for
  // the typing effect.
  if (AutoScroll) OnAutoScroll();
  // Where reading stopped, or where the last chunk ended, in the editor's own text.
  const int copyPos = status == ReadingStatus::Stopped ? m_wordEnd : m_chunkEnd;
  // characterCount includes the document's final paragraph separator, so count - 1 is the last
  // position a cursor can take.
  const int editorPos = std::clamp(m_escapes.ToEditor(copyPos), 0,
                                   static_cast<int>(m_editor->document()->characterCount()) - 1);
  m_wordEnd = editorPos;
  PutEditorCaret(editorPos);
  m_host.ShowReadingView(false);
  m_copyShown = false;
  // With the copy text empty, PaintReadingColours and ScrollToCurrentWord do nothing until the
  // next PrepareCopy.
  m_copyText.clear();
  m_copyTags.clear();
  m_boxStart = m_boxEnd = 0;
  m_paintedTo = -1;
  m_host.UpdateCommandStates();
}

void CReadingControl::PutEditorCaret(int editorPos) {
  QTextCursor c = m_editor->textCursor();
  c.setPosition(editorPos);
  m_editor->setTextCursor(c);
  m_editor->ensureCursorVisible();
  m_editor->setFocus();
}

void CReadingControl::OnJumpToCurrent() {
  if (!IsReading) return;
  // Moves the copy's caret and view to the end of the last highlighted word.
  m_copy->SetSelQuiet(Box(m_wordEnd), Box(m_wordEnd));
  m_copy->ScrollToMiddle(Box(m_wordEnd));
}

void CReadingControl::ScrollToCurrentWord() {
  if (IsReading && !m_copyText.isEmpty()) m_copy->ScrollToMiddle(Box(m_wordEnd));
}

void CReadingControl::OnRestoredWhileReading() {
  if (!IsReading) return;
  PaintReadingColours(m_wordEnd, false);
  ScrollToCurrentWord();
  m_copy->setFocus();
}

void CReadingControl::OnSkipSentence() {
  if (IsReading) SkipSentence();
}

void CReadingControl::OnAutoScroll() {
  // The toggle itself. If it is turned on during a reading, the view jumps to the current word.
  AutoScroll = !AutoScroll;
  if (AutoScroll && IsReading) m_copy->ScrollToMiddle(Box(m_wordEnd));
  m_copy->ReWrap();
  m_host.UpdateCommandStates();
}

void CReadingControl::RestartAtWordEnd() {
  // Speech resumes after the last highlighted word with the current voice, rate and volume; this
  // is how mid-reading changes take effect.
  Silence();
  SpeakRange(m_wordEnd);
}

void CReadingControl::OnReadingDblClk() {
  if (!IsReading) return;
  const QTextCursor sel = m_copy->textCursor();
  int s = FromBox(sel.selectionStart());
  int e = FromBox(sel.selectionEnd());
  // A double click inside a tag is ignored.
  if (m_settings.TagsEnabled && !GetTagAtCaret(m_copyText, s, e).isEmpty()) return;
  // A click inside an escape reads from the escaped character.
  s = m_escapes.ToCopy(m_escapes.ToEditor(s));
  e = m_escapes.ToCopy(m_escapes.ToEditor(e));
  // Reading jumps to the selection's end. A jump outside the current range widens it to the whole
  // copy, so m_rangeEnd does not cut the reading short.
  Silence();
  if (s < m_rangeStart || e > m_rangeEnd) {
    m_rangeStart = 0;
    m_rangeEnd = CopyLength();
  }
  m_rangeLength = m_rangeEnd - m_rangeStart;
  SpeakRange(e);
}

bool CReadingControl::AskVoiceSettings(bool goOnIfCancelled, int previousKind) {
  // With no dialog callback installed, the caller simply goes on.
  if (!m_runVoiceDialog) return true;
  VoiceChoice choice;
  choice.languageName = QString::fromStdString(GetLanguageName(m_languageId));
  choice.voiceIndex =
      m_voiceCombo && m_voiceCombo->currentIndex() >= 0 ? m_voiceCombo->currentData().toInt() : m_voiceIndex;
  const QTextCursor saved = m_copy->textCursor();
  m_copy->NoteActivity(false);
  // Cancelling returns goOnIfCancelled: true resumes an interrupted reading, while false aborts a
  // start.
  bool result = goOnIfCancelled;
  const VoiceRecord* voice = nullptr;
  if (m_runVoiceDialog(choice) && (voice = m_settings.Voice(choice.voiceIndex)) != nullptr) {
    // Only during an interrupted reading of an escaped copy does a change of engine kind need the
    // question; in that case the dialog's choice is not taken.
    if (goOnIfCancelled && m_escapedCopy && voice->kind != previousKind) {
      // Yes ends the reading (the caller stops it); No reads on with the old voice.
      result = !AskRestart("Parlanto must restart the reading to make the escape sequences take effects "
                           "if switch to the new voice, do you want to continue?");
    } else {
      // The chosen voice's language becomes both the default and the current language.
      m_settings.defaultLanguage = m_languageId = voice->languageId;
      if (m_languageCombo) {
        const QSignalBlocker block(m_languageCombo);
        m_languageCombo->setCurrentIndex(m_languageCombo->findData(m_languageId));
      }
      // IsReading is false here (OnVoiceSettings clears it), so this neither runs the escape check
      // nor restarts speech.
      OnLanguageChange();
      ApplyLanguageSettings(m_languageId);
      // The dialog's choice stands even where the language's record says otherwise.
      m_rate = choice.rate;
      m_volume = choice.volume;
      m_voiceIndex = choice.voiceIndex;
      FillVoiceCombo();
      result = true;
    }
  }
  m_copy->NoteActivity(true);
  // The copy's selection is put back exactly as it was before the dialog opened.
  m_copy->SetSelQuiet(saved.anchor(), saved.position());
  return result;
}

void CReadingControl::OnVoiceSettings() {
  // Speech is silenced and IsReading cleared while the dialog is open, so no callback or box
  // handler restarts it in the meantime.
  const bool wasReading = IsReading;
  const int kind = CurrentKindOfCopy();
  if (wasReading) {
    Silence();
    IsReading = false;
  }
  const bool goOn = AskVoiceSettings(wasReading, kind);
  if (wasReading) {
    if (goOn) {
      // Resumes at the last word end with whatever the dialog set.
      SpeakRange(m_wordEnd);
    } else if (!m_copyText.isEmpty()) {
      EndReading(ReadingStatus::Stopped);
    }
  }
  m_host.UpdateCommandStates();
}

// ---------------------------------------------------------------------------------------------
// Chunks

void CReadingControl::SpeakRange(int from) {
  // A pending next-chunk timer is cancelled so that it cannot speak a second chunk.
  m_chunkTimer.stop();
  from = std::clamp(from, 0, CopyLength());
  const int kind = VoiceKind(m_voiceIndex);
  // PlanChunk decides whether to refuse the text, act on a tag at from, or speak up to chunkEnd,
  // stopping no later than m_rangeEnd.
  const ChunkPlan plan = PlanChunk(m_copyText, from, m_rangeEnd, m_settings.TagsEnabled != 0, kind);
  if (plan.action == ChunkPlan::TooLong) {
    ShowMessage("The text selected is too long to be read. Please select the shorter one and try again.",
                MB_ICONHAND, m_host.Window());
    IsReading = false;
    // With IsReading false, OnReadingChunkDone ends the reading as Ready.
    m_chunkEnd = from;
    OnReadingChunkDone();
    return;
  }
  // Every request gets a new stream number, and the previous listener is dropped.
  const int stream = ++m_stream;
  m_listener.reset();
  if (plan.action == ChunkPlan::ActOnTag) {
    m_chunkStart = from;
    // The tag counts as read: every position moves past it before it is acted on.
    m_readFrontier = m_wordEnd = m_chunkEnd = plan.tag.end;
    const TagOutcome outcome =
        OnTagReached(m_copyText.mid(plan.tag.start, plan.tag.end - plan.tag.start));
    // Stopped means OnStop already ended the reading, so nothing else may run.
    if (outcome == TagOutcome::Stopped) return;
    if (outcome == TagOutcome::Continue) {
      OnReadingChunkDone();
      return;
    }
    // Playing: a clip has started, and OnClipDone will report its end.
    OnReadingStarted(m_stream);
  } else {
    m_chunkEnd = plan.chunkEnd;
    m_chunkStart = m_readFrontier = m_wordEnd = from;
    if (m_chunkEnd <= from) {
      // Nothing left to say here.
      OnReadingChunkDone();
      return;
    }
    // The chunk is passed as std::string. ConvertPauseTags rewrites pause tags for the voice and
    // lists the pauses for Speak.
    std::string text = m_copyText.mid(from, m_chunkEnd - from).toStdString();
    PauseMarkupList pauses;
    if (m_settings.TagsEnabled) text = ConvertPauseTags(m_voiceIndex, text, &pauses);
    m_listener = std::make_unique<StreamListener>(this, stream);
    if (!Speak(m_listener.get(), m_rate, m_volume, m_voiceIndex, text, nullptr,
               m_settings.TagsEnabled != 0, &pauses)) {
      m_listener.reset();
      // On failure the error is shown, and OnReadingChunkDone decides whether the reading goes on
      // or ends.
      ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, m_host.Window());
      OnReadingChunkDone();
      return;
    }
  }
  // The typing effect needs auto scroll, so it is switched on here.
  if (m_settings.typingEffect && !AutoScroll) OnAutoScroll();
  IsReading = true;
  m_tickTimer.start();
  m_tickCount = 0;
  // Paints from the chunk start; text before it becomes read.
  PaintReadingColours(m_chunkStart, false);
  m_host.UpdateCommandStates();
}

CReadingControl::TagOutcome CReadingControl::OnTagReached(const QString& tagText) {
  // Any speech still running is cut off before the tag takes effect.
  if (IsReading) StopSpeaking();
  VoiceTagFields fields;
  QString path;
  if (ParseVoiceTag(tagText, fields)) {
    int voice = FindVoice(fields.name.toStdString(), kFindVoiceName);
    // A voice that is not installed falls back to the boxed language's named voice, else that
    // language's first voice.
    const bool installed = voice >= 0;
    if (!installed) {
      const int languageId = m_languageCombo ? m_languageCombo->currentData().toInt() : m_languageId;
      const LanguageRecord* rec = m_settings.Language(LanguageRecordIndex(languageId));
      voice = rec ? FindVoice(rec->voiceName, kFindVoiceName) : -1;
      if (voice < 0) voice = FirstVoiceOfLanguage(languageId);
    }
    if (m_escapedCopy && voice >= 0 && VoiceKind(voice) != CurrentKindOfCopy()) {
      if (AskRestart("Parlanto must restart the reading to make the escape sequences take effects "
                     "if switch to the setting of the following control tag, do you want to continue?")) {
        OnStop();
        // If the stop did not take, the reading carries on past the tag; a No answer also goes on,
        // with the old voice.
        if (!IsReading) return TagOutcome::Stopped;
      }
      return TagOutcome::Continue;
    }
    if (installed) {
      // An installed voice takes the tag's rate and volume; otherwise RestoreFromCombo brings back
      // the boxes' settings.
      m_rate = fields.rate;
      m_volume = fields.volume;
      m_voiceIndex = voice;
    } else {
      RestoreFromCombo();
    }
  } else if (ParseAudioTag(tagText, path)) {
    // Audio paths are relative to the open document's folder.
    const QString folder = QFileInfo(m_host.DocumentPath()).absolutePath() + u'/';
    const std::string absolute = MakeAbsolutePath(folder.toStdString(), path.toStdString());
    if (m_player->Open(absolute)) {
      // The clip captures the current stream, so if the clip is silenced or superseded, its late
      // completion is ignored.
      const int clip = m_stream;
      if (m_player->Play(this, [this, clip] { OnClipDone(clip); })) {
        m_clipPlaying = true;
        IsReading = true;
        return TagOutcome::Playing;
      }
    } else if (GetLastError() == ERROR_ARITHMETIC_OVERFLOW) {
      // A wave longer than its header can describe is refused as a build refuses it, and said
      // so; the reading goes on behind it.
      FormatErrorText(WaveLimitContext(absolute).c_str(), nullptr);
      // Any other failure to open or play is silently skipped, and the reading goes on past the
      // tag.
      if (!plat::ui::SessionEnding()) ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, m_host.Window());
    }
  }
  // Every outcome that reaches this point keeps the reading going, so OnReadingChunkDone will
  // schedule the next chunk.
  IsReading = true;
  return TagOutcome::Continue;
}

void CReadingControl::OnClipDone(int stream) {
  // The completion counts only if it belongs to the current stream and a clip is still flagged as
  // playing.
  if (stream != m_stream || !m_clipPlaying) return;
  m_clipPlaying = false;
  m_player->Close();
  OnReadingChunkDone();
}

void CReadingControl::OnReadingStarted(int stream) {
  if (stream != m_stream) return;
  // Highlighting starts at the chunk start, whatever earlier words set.
  m_readFrontier = m_chunkStart;
  m_host.SetStatus(Translate(QStringLiteral("Reading...")), ReadingStatus::Reading);
  IsReading = true;
  m_host.UpdateCommandStates();
}

void CReadingControl::OnSpeechFinished(int stream) {
  if (stream != m_stream) return;
  OnReadingChunkDone();
}

void CReadingControl::OnReadingChunkDone() {
  // Everything up to the chunk's end is painted as read before the next chunk starts.
  PaintReadingColours(m_chunkEnd, false);
  // The next chunk runs only if the range has text left and the reading was not stopped.
  if (m_chunkEnd < m_rangeEnd && IsReading) {
    m_chunkTimer.start();
    return;
  }
  EndReading(ReadingStatus::Ready);
}

void CReadingControl::OnBetweenChunks() {
  if (!IsReading) return;
  // A clip still flagged as playing is silenced, which also bumps the stream, so its completion
  // cannot end the chunk again.
  if (m_clipPlaying) Silence();
  SpeakRange(m_chunkEnd);
}

namespace {
// Shows the reading copy's painted formats once, when the last of the paints in its scope is done.
class SpanBatch {
 public:
  // Nested batches are not counted: the first batch to be destroyed releases the hold.
  explicit SpanBatch(CReaderRichEdit* edit) : m_edit(edit) { m_edit->HoldPaintedSpans(true); }
  ~SpanBatch() { m_edit->HoldPaintedSpans(false); }
  SpanBatch(const SpanBatch&) = delete;
  SpanBatch& operator=(const SpanBatch&) = delete;

 private:
  CReaderRichEdit* m_edit;
};
}  // namespace

void CReadingControl::HighlightWord(int stream, int start, int end) {
  if (stream != m_stream) return;
  // Chunk offsets become copy positions clamped into the chunk. With a chunk from 500 to 900,
  // offsets 10 and 15 give 510 and 515.
  const int ws = std::clamp(start + m_chunkStart, m_chunkStart, m_chunkEnd);
  const int we = std::clamp(end + m_chunkStart, ws, m_chunkEnd);
  // While the window is minimised, or after a stop, only the position is kept; painting is left to
  // PaintReadingColours on restore.
  if (m_host.IsMinimised() || !IsReading) {
    m_wordEnd = we;
    return;
  }
  if (AutoScroll) {
    if (m_settings.typingEffect) {
      m_copy->ScrollToBottom(Box(we));
    } else {
      m_copy->ScrollToMiddle(Box(we));
    }
  }
  const SpanBatch batch(m_copy);
  if (ws > m_readFrontier) {
    // Text from the previous word's start up to this word is marked read. Moving the frontier only
    // to ws lets the current word turn read on the next call.
    PaintRange(m_readFrontier, ws, m_readFormat);
    // Pause tags inside an older engine's chunk keep their own colour.
    PaintTags(m_readFrontier, ws);
  }
  PaintRange(ws, we, m_readingFormat);
  m_readFrontier = ws;
  m_wordEnd = we;
}

void CReadingControl::OnTick() {
  if (!IsReading) return;
  ++m_tickCount;
  if (!m_host.IsMinimised()) {
    // Progress measures the frontier against the range. With a range starting at 0, 2000 long, and
    // the frontier at 500, it shows 25; an empty range shows 100.
    const unsigned percent =
        m_rangeLength == 0
            ? 100u
            : (static_cast<unsigned>(std::max(m_readFrontier - m_rangeStart, 0)) * 100u) /
                  static_cast<unsigned>(m_rangeLength);
    m_host.SetProgress(static_cast<int>(std::min(percent, 100u)));
  }
  const int every = m_settings.synchronizeTime;
  // Every synchronizeTime ticks, speech restarts at the word end; for example, 30 at the default 1
  // s tick means every 30 s. Clips are never cut this way.
  if (every > 0 && m_tickCount % every == 0 && !m_clipPlaying) RestartAtWordEnd();
  if (m_host.InFullScreen() && m_settings.hideCursor) m_copy->HideIdleCursor();
}

// ---------------------------------------------------------------------------------------------
// Colours


void CReadingControl::PaintRange(int from, int to, const QTextCharFormat& format) {
  // Both ends are clamped into the copy, and an empty or reversed range paints nothing. Box then
  // pulls positions outside the window onto its edges.
  from = std::clamp(from, 0, CopyLength());
  to = std::clamp(to, from, CopyLength());
  if (to > from) m_copy->SetRangeCharFormat(Box(from), Box(to), format);
}

void CReadingControl::PaintTags(int from, int to) {
  // When hideTags is set, tags are painted in the background colour.
  const QTextCharFormat& f = m_settings.hideTags ? m_hiddenFormat : m_tagFormat;
  // Finds the first tag ending after from; the loop then takes every tag that starts before to,
  // which includes tags that only partly overlap.
  auto it = std::lower_bound(m_copyTags.begin(), m_copyTags.end(), from,
                             [](const TagSpan& t, int pos) { return t.end <= pos; });
  for (; it != m_copyTags.end() && it->start < to; ++it) PaintRange(it->start, it->end, f);
}

bool CReadingControl::PaintReadingColours(int position, bool force) {
  // Outside a reading and unforced, only the editor's format is reset, and the result is true.
  if (!IsReading && !force) {
    // The editor shows the whole text in the general editor font.
    m_editor->SetDefaultCharFormat(m_settings.editorFormat);
    return true;
  }
  if (m_copyText.isEmpty()) return false;
  if (position < 0) position = m_wordEnd;
  // The typing effect hides unread text during a reading.
  const QTextCharFormat& tail = m_settings.typingEffect && IsReading ? m_hiddenFormat : m_unreadFormat;
  const SpanBatch batch(m_copy);
  // The cheap path needs forward movement, the same range start and the same tail format. For
  // example, painted to 400 and now at 520, only 400 to 520 are painted.
  if (m_paintedTo >= 0 && position >= m_paintedTo && m_paintedFrom == m_rangeStart && tail == m_paintedTail) {
    // Only the stretch read since the last call changes.
    PaintRange(m_paintedTo, position, m_readFormat);
    PaintTags(m_paintedTo, position);
  } else {
    // The full repaint marks rangeStart up to position as read and everything after it in the tail
    // format, then redoes every tag. Text before rangeStart is not painted read here.
    if (position > 0) PaintRange(m_rangeStart, position, m_readFormat);
    PaintRange(position, CopyLength(), tail);
    PaintTags(0, CopyLength());
  }
  m_paintedTo = position;
  m_paintedFrom = m_rangeStart;
  m_paintedTail = tail;
  return true;
}

void CReadingControl::ResetPositions(int textLength) {
  // The range becomes the whole text of the given length, and all reading positions go back to its
  // start.
  m_rangeStart = 0;
  m_rangeEnd = textLength;
  m_readFrontier = m_wordEnd = m_chunkEnd = 0;
}
