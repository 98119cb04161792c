#pragma once
// The rich-text box that shows a text while it is read aloud: the reader's reading copy, the
// preview boxes and the font test boxes. Besides a plain text box it has selection and text
// setters that do not trigger its own selection handling ("quiet"), colour and format setters
// that leave the modified flag and the undo history alone, a line-counting scroll bar of its own
// that follows the caret, idle cursor hiding for full-screen reading and a key filter while
// reading. In preview mode it behaves as a plain text box. The small programs use a smaller
// variant: the platform's own scrolling, mouse moves passed to the owner, an arrow cursor, and
// no key filter, idle cursor, right-click notification or command states.
#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextEdit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "colorref.h"
#include "editorformat.h"

class CEditorOwner;
class QScrollBar;

class CReaderRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit CReaderRichEdit(QWidget* parent = nullptr);
  ~CReaderRichEdit() override;

  // Set by the window that holds the control (null: nobody is told anything).
  void SetOwner(CEditorOwner* owner) { m_owner = owner; }
  CEditorOwner* Owner() const { return m_owner; }
  // Height in pixels of one line of the current font.
  void SetLineHeight(int pixels) { m_lineHeight = pixels; }
  int LineHeight() const { return m_lineHeight; }
  void SetPreviewMode(bool preview);
  // The small programs' variant (set before use).
  void SetSmallVariant(bool small);
  // On while reading full screen with cursor hiding wanted.
  void SetCursorHiding(bool on);
  bool CursorHiding() const { return m_cursorHiding; }
  bool CursorHidden() const { return m_cursorHidden; }
  // The clock of the idle cursor (a test may replace it).
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  // Quiet setters.
  void SetSelQuiet(int start, int end);
  void SetTextQuiet(const QString& text);
  int GetTextLength() const;

  // Format and colour setters that keep the modified flag and the undo history. Range formats
  // are painted over the laid-out text: their colours show, the font is the default format's.
  bool SetSelectionCharFormat(const QTextCharFormat& format);
  bool SetRangeCharFormat(int from, int to, const QTextCharFormat& format);
  bool SetDefaultCharFormat(const QTextCharFormat& format);
  // The same from a stored character format (the members its mask names).
  bool SetSelectionCharFormat(const CHARFORMAT& format);
  bool SetDefaultCharFormat(const CHARFORMAT& format);
  // Returns the previous background colour.
  plat::ui::COLORREF SetBackgroundColor(bool useSystemColour, plat::ui::COLORREF colour);
  // The format painted over a character (its own, without the default format).
  QTextCharFormat CharFormatAt(int position) const;
  // While held (calls nest), painted formats are kept but not shown; the last release shows
  // what is in view once. Many ranges painted in a row then cost one hand-over, not one each.
  void HoldPaintedSpans(bool hold);
  // Painted stretches handed to the text box so far (the work painting costs the box).
  std::uint64_t SpansHandedOver() const { return m_spansHandedOver; }

  int ScrollToMiddle(int position);
  int ScrollToBottom(int position);
  void ScrollToLine(int line);
  int GetLinesPerPage();
  int TestFontSize();
  int ReWrap();
  int HideIdleCursor();
  int NoteActivity(bool tracking);
  // The height of one line of the default font as this box lays it out.
  int FontLineHeight() const;

  // Line arithmetic of the laid-out text. The first call after the text, the font or the width
  // changed lays the whole text out and counts its lines; later calls look them up.
  int LineCount() const;
  int LineFromChar(int position) const;
  int FirstVisibleLine() const;
  // The own scroll bar (range 0..lines - page, page = lines per page).
  QScrollBar* LineScrollBar() const { return m_bar; }
  bool LineScrollBarShown() const;
  // The caret end of the last selection change (the end that moved).
  int CaretEnd() const { return m_caretEnd; }

  // The selection-change handling (also run by the text box's own selection signals).
  void OnSelChange();
  // The scroll bar's actions (QAbstractSlider::SliderAction), public so tests can press them.
  void OnVScroll(int action);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Span {
    int end;
    QTextCharFormat format;
  };
  // What the layout of the text depends on; the line index is valid while it stays the same.
  struct LayoutKey {
    int revision = -1;
    QSizeF page;
    QFont font;
    qreal margin = -1;
    int wrap = -1;
    bool operator==(const LayoutKey&) const = default;
  };
  class Mute;

  bool Swallows(const QKeyEvent* event) const;
  void StampActivity(const QPoint* point);
  void ShowCursor(bool show);
  void UpdateCursorShape();
  void UpdateBarRange(bool show);
  bool BarShouldShow() const;
  void PlaceBar();
  void ScrollViewToLine(int line);
  int LineTop(int line) const;
  int ViewHeight() const;
  LayoutKey CurrentLayoutKey() const;
  void EnsureLineIndex() const;
  QTextBlock BlockAtY(qreal y) const;
  // The text position at the start (or, with end, behind the end) of the line at height y,
  // moved by one line further out so that a partly shown line stays whole.
  int LineEdgeAtY(qreal y, bool end) const;
  void OnContentsChange(int position, int removed, int added);
  void ShowPaintedSpans();

  CEditorOwner* m_owner = nullptr;
  int m_linesPerPage = 1;
  int m_lineHeight = 1;
  bool m_preview = false;
  bool m_small = false;
  bool m_cursorHiding = false;
  bool m_tracking = true;
  bool m_cursorHidden = false;
  QPoint m_lastPoint;
  std::chrono::steady_clock::time_point m_lastActivity;
  Clock m_clock;
  QScrollBar* m_bar = nullptr;
  int m_barPos = 0;
  bool m_notifications = true;
  int m_caretEnd = 0;
  std::map<int, Span> m_spans;  // formats painted over the text, by start
  bool m_spansShown = false;
  int m_spanHolds = 0;
  std::uint64_t m_spansHandedOver = 0;
  // The stretch of text in view when the spans were last handed over, and what it was found for.
  int m_shownFrom = 0, m_shownTo = 0, m_shownTop = -1, m_shownHeight = -1;
  LayoutKey m_shownKey;
  // Per block, the number of its first line; the last entry is the line count.
  mutable std::vector<int> m_firstLine;
  mutable LayoutKey m_indexKey;
  mutable bool m_indexValid = false;
  int m_lastSelStart = -1, m_lastSelEnd = -1;
};
