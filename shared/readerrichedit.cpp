#include "readerrichedit.h"

#include <QAbstractSlider>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "editorowner.h"
#include "longruns.h"
#include "qtfonts.h"
#include "readingstate.h"

using plat::ui::COLORREF;

namespace {
constexpr int kIdleSeconds = 5;
constexpr int kMoveSlack = 10;

// The same as the previous selection of any reading box: a new selection whose end differs from
// it moved its end, otherwise its start.
int g_prevSelStart = 0;
int g_prevSelEnd = 0;
}  // namespace

// Turns the selection handling off while a setter runs and, for format setters, puts the
// modified flag back afterwards.
class CReaderRichEdit::Mute {
 public:
  Mute(CReaderRichEdit* edit, bool keepModified)
      : m_edit(edit), m_muting(!edit->m_preview), m_keep(keepModified) {
    m_wasOn = edit->m_notifications;
    m_modified = edit->document()->isModified();
    if (m_muting) edit->m_notifications = false;
  }
  ~Mute() {
    if (m_keep) m_edit->document()->setModified(m_modified);
    if (m_muting) m_edit->m_notifications = m_wasOn;
  }
  Mute(const Mute&) = delete;
  Mute& operator=(const Mute&) = delete;

 private:
  CReaderRichEdit* m_edit;
  bool m_muting, m_keep, m_wasOn = true, m_modified = false;
};

CReaderRichEdit::CReaderRichEdit(QWidget* parent)
    : QTextEdit(parent), m_clock([] { return std::chrono::steady_clock::now(); }) {
  m_lastActivity = m_clock();
  setAcceptRichText(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_bar = new QScrollBar(Qt::Vertical, this);
  m_bar->setRange(0, 0);
  m_bar->hide();
  connect(m_bar, &QAbstractSlider::actionTriggered, this, &CReaderRichEdit::OnVScroll);
  connect(this, &QTextEdit::cursorPositionChanged, this, &CReaderRichEdit::OnSelChange);
  connect(this, &QTextEdit::selectionChanged, this, &CReaderRichEdit::OnSelChange);
  connect(document(), &QTextDocument::contentsChange, this, &CReaderRichEdit::OnContentsChange);
  WrapLongRunsAnywhere(this);
  // Painted spans follow the view: what comes into sight is handed to the text box.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CReaderRichEdit::ShowPaintedSpans);
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &CReaderRichEdit::ShowPaintedSpans);
  viewport()->setMouseTracking(true);
  ReWrap();
}

CReaderRichEdit::~CReaderRichEdit() = default;

void CReaderRichEdit::SetPreviewMode(bool preview) {
  m_preview = preview;
  if (preview) {
    m_bar->hide();
    setViewportMargins(0, 0, 0, 0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
  } else {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ReWrap();
  }
  UpdateCursorShape();
}

void CReaderRichEdit::SetSmallVariant(bool small) {
  m_small = small;
  if (small) {
    m_bar->hide();
    setViewportMargins(0, 0, 0, 0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_cursorHiding = false;
  } else if (!m_preview) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  UpdateCursorShape();
}

void CReaderRichEdit::SetCursorHiding(bool on) {
  if (m_small) return;
  m_cursorHiding = on;
  if (on) {
    m_lastActivity = m_clock();
  } else {
    m_tracking = true;
    ShowCursor(true);
  }
}

// ---- quiet setters ---------------------------------------------------------------------------

void CReaderRichEdit::SetSelQuiet(int start, int end) {
  Mute mute(this, false);
  const int length = GetTextLength();
  start = qBound(0, start, length);
  end = qBound(0, end, length);
  QTextCursor c = textCursor();
  // While reading, a selection that starts at the caret keeps the caret at its start.
  if (IsReading && start == m_caretEnd) {
    c.setPosition(end);
    c.setPosition(start, QTextCursor::KeepAnchor);
  } else {
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
  }
  setTextCursor(c);
  m_lastSelStart = m_lastSelEnd = -1;
}

void CReaderRichEdit::SetTextQuiet(const QString& text) {
  Mute mute(this, false);
  m_spans.clear();
  ShowPaintedSpans();
  // The wrap mode is settled before the text comes in, so that it is laid out once (see
  // longruns.h).
  const QTextOption::WrapMode wrap =
      HasLongRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (wordWrapMode() != wrap) {
    setPlainText(QString());  // so that the old text is not laid out again in the new mode
    setWordWrapMode(wrap);
  }
  setPlainText(text);
  m_lastSelStart = m_lastSelEnd = -1;
}

int CReaderRichEdit::GetTextLength() const { return qMax(0, document()->characterCount() - 1); }

// ---- formats ---------------------------------------------------------------------------------

// Formats of a range are painted over the laid-out text rather than written into the document,
// so that colouring never becomes an edit (no modified flag, no undo step) and never lays the
// text out again: a word of a long book costs what a word of a note costs.
bool CReaderRichEdit::SetSelectionCharFormat(const QTextCharFormat& format) {
  const QTextCursor c = textCursor();
  return SetRangeCharFormat(c.selectionStart(), c.selectionEnd(), format);
}

bool CReaderRichEdit::SetRangeCharFormat(int s, int e, const QTextCharFormat& format) {
  Mute mute(this, true);
  s = qMax(0, s);
  e = qMin(e, GetTextLength());
  if (s >= e) return true;
  auto split = [this](int x) {
    auto it = m_spans.upper_bound(x);
    if (it == m_spans.begin()) return;
    --it;
    if (it->first < x && it->second.end > x) {
      Span tail{it->second.end, it->second.format};
      it->second.end = x;
      m_spans.emplace(x, tail);
    }
  };
  split(s);
  split(e);
  int pos = s;
  auto it = m_spans.lower_bound(s);
  while (pos < e) {
    if (it != m_spans.end() && it->first == pos) {
      it->second.format.merge(format);
      pos = it->second.end;
      ++it;
    } else {
      const int gapEnd = (it != m_spans.end() && it->first < e) ? it->first : e;
      m_spans.emplace(pos, Span{gapEnd, format});
      pos = gapEnd;
    }
  }
  // Neighbours that look the same become one span, so that a long reading stays small.
  auto first = m_spans.lower_bound(s);
  if (first != m_spans.begin()) --first;
  for (auto cur = first; cur != m_spans.end() && cur->first <= e;) {
    auto next = std::next(cur);
    if (next != m_spans.end() && cur->second.end == next->first &&
        cur->second.format == next->second.format) {
      cur->second.end = next->second.end;
      m_spans.erase(next);
    } else {
      cur = next;
    }
  }
  ShowPaintedSpans();
  return true;
}

bool CReaderRichEdit::SetDefaultCharFormat(const QTextCharFormat& format) {
  Mute mute(this, true);
  ApplyDefaultFormat(*this, format);
  return true;
}

bool CReaderRichEdit::SetSelectionCharFormat(const CHARFORMAT& format) {
  return SetSelectionCharFormat(CharFormatToTextFormat(format));
}

bool CReaderRichEdit::SetDefaultCharFormat(const CHARFORMAT& format) {
  return SetDefaultCharFormat(CharFormatToTextFormat(format));
}

COLORREF CReaderRichEdit::SetBackgroundColor(bool useSystemColour, COLORREF colour) {
  Mute mute(this, true);
  const COLORREF previous = plat::ui::FromQColor(palette().color(QPalette::Base));
  QPalette pal = palette();
  pal.setColor(QPalette::Base, useSystemColour ? QApplication::palette().color(QPalette::Base)
                                               : plat::ui::ToQColor(colour));
  setPalette(pal);
  ShowPaintedSpans();
  return previous;
}

QTextCharFormat CReaderRichEdit::CharFormatAt(int position) const {
  auto it = m_spans.upper_bound(position);
  if (it == m_spans.begin()) return {};
  --it;
  return it->second.end > position ? it->second.format : QTextCharFormat();
}

void CReaderRichEdit::OnContentsChange(int position, int removed, int added) {
  if (m_spans.empty()) return;
  if (removed != added || removed == 0) {
    std::map<int, Span> moved;
    const int shift = added - removed;
    for (const auto& [s, span] : m_spans) {
      if (span.end <= position) {
        moved.emplace(s, span);
      } else if (s >= position + removed) {
        moved.emplace(s + shift, Span{span.end + shift, span.format});
      } else {
        if (s < position) moved.emplace(s, Span{position, span.format});
        if (span.end > position + removed)
          moved.emplace(position + added, Span{span.end + shift, span.format});
      }
    }
    m_spans.swap(moved);
  }
  ShowPaintedSpans();
}

void CReaderRichEdit::HoldPaintedSpans(bool hold) {
  if (hold) {
    ++m_spanHolds;
  } else if (m_spanHolds > 0 && --m_spanHolds == 0) {
    ShowPaintedSpans();
  }
}

int CReaderRichEdit::LineEdgeAtY(qreal y, bool end) const {
  QTextBlock block = BlockAtY(y);
  const QTextLayout* tl = block.layout();
  const int count = tl ? tl->lineCount() : 0;
  if (count == 0) return end ? block.position() + block.length() : block.position();
  const qreal top = document()->documentLayout()->blockBoundingRect(block).top();
  // A paragraph may be thousands of lines long: its lines are searched, not walked.
  int lo = 0, hi = count - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const QTextLine l = tl->lineAt(mid);
    if (top + l.y() + l.height() > y)
      hi = mid;
    else
      lo = mid + 1;
  }
  if (end) {
    if (lo + 1 < count) {
      const QTextLine l = tl->lineAt(lo + 1);
      return block.position() + l.textStart() + l.textLength();
    }
    if (block.next().isValid()) block = block.next();
    return block.position() + block.length();
  }
  if (lo > 0) return block.position() + tl->lineAt(lo - 1).textStart();
  if (block.previous().isValid()) return block.previous().position();
  return block.position();
}

// Hands the painted spans that can be seen to the text box, which draws them over the laid-out
// text; spans out of sight cost nothing until a scroll brings them in.
void CReaderRichEdit::ShowPaintedSpans() {
  if (m_spanHolds > 0) return;
  if (m_spans.empty()) {
    if (m_spansShown) setExtraSelections({});
    m_spansShown = false;
    return;
  }
  QTextDocument* doc = document();
  // The stretch in view is found again only when the view or the layout moved.
  EnsureLineIndex();
  const int top = verticalScrollBar()->value();
  const int height = viewport()->height();
  if (!(m_shownKey == m_indexKey) || top != m_shownTop || height != m_shownHeight) {
    // Lines, not paragraphs: a document of one long paragraph shows only what is in view.
    m_shownFrom = LineEdgeAtY(top, false);
    m_shownTo = qMax(m_shownFrom, LineEdgeAtY(top + height, true));
    m_shownKey = m_indexKey;
    m_shownTop = top;
    m_shownHeight = height;
  }
  const int from = m_shownFrom, to = m_shownTo;

  const QColor background = palette().color(QPalette::Base);
  QList<QTextEdit::ExtraSelection> shown;
  auto it = m_spans.upper_bound(from);
  if (it != m_spans.begin()) --it;
  for (; it != m_spans.end() && it->first < to; ++it) {
    const int s = qMax(it->first, from), e = qMin(it->second.end, to);
    if (e <= s) continue;
    QTextEdit::ExtraSelection sel;
    sel.cursor = QTextCursor(doc);
    sel.cursor.setPosition(s);
    sel.cursor.setPosition(e, QTextCursor::KeepAnchor);
    sel.format = it->second.format;
    // The text box skips a coloured stretch that touches another one on the same line unless
    // it has a background of its own; the box's own background keeps the look.
    if (!sel.format.hasProperty(QTextFormat::BackgroundBrush)) sel.format.setBackground(background);
    shown.append(sel);
  }
  m_spansHandedOver += static_cast<std::uint64_t>(shown.size());
  setExtraSelections(shown);
  m_spansShown = true;
}

// ---- lines -----------------------------------------------------------------------------------

CReaderRichEdit::LayoutKey CReaderRichEdit::CurrentLayoutKey() const {
  const QTextDocument* doc = document();
  return {doc->revision(), doc->pageSize(), doc->defaultFont(), doc->documentMargin(),
          static_cast<int>(doc->defaultTextOption().wrapMode())};
}

// Counts the lines of every block once; the counts stay good until the text, its font or its
// width change. Line numbers are then a lookup, whatever the length of the text.
void CReaderRichEdit::EnsureLineIndex() const {
  const LayoutKey key = CurrentLayoutKey();
  if (m_indexValid && key == m_indexKey) return;
  QTextDocument* doc = document();
  doc->documentLayout()->documentSize();  // lays out what is not laid out yet
  m_firstLine.assign(static_cast<size_t>(doc->blockCount()) + 1, 0);
  int lines = 0, i = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i) {
    m_firstLine[static_cast<size_t>(i)] = lines;
    if (const QTextLayout* tl = b.layout()) lines += tl->lineCount();
  }
  m_firstLine[static_cast<size_t>(i)] = lines;
  m_indexKey = key;
  m_indexValid = true;
}

int CReaderRichEdit::LineCount() const {
  EnsureLineIndex();
  return qMax(1, m_firstLine.back());
}

int CReaderRichEdit::LineFromChar(int position) const {
  EnsureLineIndex();
  const QTextDocument* doc = document();
  position = qBound(0, position, GetTextLength());
  const QTextBlock block = doc->findBlock(position);
  if (!block.isValid()) return qMax(0, m_firstLine.back() - 1);
  doc->documentLayout()->blockBoundingRect(block);  // lays it out again after a relayout
  const QTextLine l = block.layout()->lineForTextPosition(position - block.position());
  return m_firstLine[static_cast<size_t>(block.blockNumber())] + (l.isValid() ? l.lineNumber() : 0);
}

int CReaderRichEdit::LineTop(int line) const {
  EnsureLineIndex();
  if (line <= 0) return 0;
  line = qMin(line, LineCount() - 1);
  // The block that holds the line: the last one whose first line is not after it.
  const auto it = std::upper_bound(m_firstLine.begin(), m_firstLine.end() - 1, line);
  const int index = static_cast<int>(it - m_firstLine.begin()) - 1;
  const QTextBlock block = document()->findBlockByNumber(qMax(0, index));
  const QRectF br = document()->documentLayout()->blockBoundingRect(block);
  const QTextLayout* tl = block.layout();
  const int inBlock = line - m_firstLine[static_cast<size_t>(qMax(0, index))];
  if (!tl || inBlock >= tl->lineCount()) return static_cast<int>(std::ceil(br.top()));
  return static_cast<int>(std::ceil(br.top() + tl->lineAt(inBlock).y()));
}

// The first block that reaches below a height of the laid-out text (the last block when none).
QTextBlock CReaderRichEdit::BlockAtY(qreal y) const {
  EnsureLineIndex();
  const QTextDocument* doc = document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  int lo = 0, hi = doc->blockCount() - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (layout->blockBoundingRect(doc->findBlockByNumber(mid)).bottom() > y)
      hi = mid;
    else
      lo = mid + 1;
  }
  return doc->findBlockByNumber(lo);
}

int CReaderRichEdit::FirstVisibleLine() const {
  const qreal y = verticalScrollBar()->value() + 0.5;
  const QTextBlock block = BlockAtY(y);
  const QRectF br = document()->documentLayout()->blockBoundingRect(block);
  const int firstOfBlock = m_firstLine[static_cast<size_t>(block.blockNumber())];
  const QTextLayout* tl = block.layout();
  const int count = tl ? tl->lineCount() : 0;
  for (int i = 0; i < count; ++i) {
    const QTextLine line = tl->lineAt(i);
    if (br.top() + line.y() + line.height() > y) return firstOfBlock + i;
  }
  return qMax(0, m_firstLine.back() - 1);
}

void CReaderRichEdit::ScrollViewToLine(int line) {
  line = qBound(0, line, LineCount() - 1);
  const int y = LineTop(line);
  if (y > verticalScrollBar()->maximum()) {
    // The text box learns the height of text laid out since only from a timer of the layout; a
    // scroll to a far line must not be cut short before that.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
  }
  verticalScrollBar()->setValue(y);
}

// The text area's height, right also for a box that has never been shown.
int CReaderRichEdit::ViewHeight() const { return contentsRect().height(); }

int CReaderRichEdit::GetLinesPerPage() {
  if (m_lineHeight <= 0) {
    m_linesPerPage = 0;
    return 0;
  }
  m_linesPerPage = qMax(1, ViewHeight() / m_lineHeight);
  return m_linesPerPage;
}

bool CReaderRichEdit::BarShouldShow() const {
  return !m_preview && !m_small && GetTextLength() > 0 && !(AutoScroll && IsReading) &&
         LineCount() > m_linesPerPage;
}

bool CReaderRichEdit::LineScrollBarShown() const { return !m_bar->isHidden(); }

void CReaderRichEdit::PlaceBar() {
  const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int f = frameWidth();
  m_bar->setGeometry(width() - f - w, f, w, height() - 2 * f);
  setViewportMargins(0, 0, m_bar->isHidden() ? 0 : w, 0);
}

// The bar's range follows the platform's scroll bars: positions 0..lines - page.
void CReaderRichEdit::UpdateBarRange(bool show) {
  const int page = GetLinesPerPage();
  const int count = LineCount();
  const QSignalBlocker block(m_bar);
  m_bar->setRange(0, qMax(0, count - qMax(1, page)));
  m_bar->setPageStep(qMax(1, page));
  m_bar->setSingleStep(1);
  m_bar->setValue(m_barPos);
  if (show) {
    const bool want = BarShouldShow();
    if (want == m_bar->isHidden()) {
      m_bar->setVisible(want);
      PlaceBar();
    }
  }
}

void CReaderRichEdit::ScrollToLine(int line) {
  UpdateBarRange(false);
  m_barPos = qBound(m_bar->minimum(), line, m_bar->maximum());
  {
    const QSignalBlocker block(m_bar);
    m_bar->setValue(m_barPos);
  }
  ScrollViewToLine(m_barPos);
}

int CReaderRichEdit::ScrollToMiddle(int position) {
  setUpdatesEnabled(false);
  if (position == -1) position = textCursor().selectionEnd();
  const int line = LineFromChar(position);
  const int page = GetLinesPerPage();
  UpdateBarRange(true);
  const int n = static_cast<int>(page * 0.5 - 1 + 0.5);
  ScrollToLine(line - n);
  setUpdatesEnabled(true);
  viewport()->update();
  return 1;
}

int CReaderRichEdit::ScrollToBottom(int position) {
  setUpdatesEnabled(false);
  if (position == -1) position = textCursor().selectionEnd();
  const int line = LineFromChar(position);
  const int page = GetLinesPerPage();
  UpdateBarRange(true);
  ScrollToLine(line - page + 1);
  setUpdatesEnabled(true);
  viewport()->update();
  return 1;
}

void CReaderRichEdit::OnVScroll(int action) {
  if (AutoScroll) {
    m_bar->setSliderPosition(m_barPos);
    return;
  }
  int line = m_barPos;
  const int page = qMax(1, m_linesPerPage);
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: line -= 1; break;
    case QAbstractSlider::SliderSingleStepAdd: line += 1; break;
    case QAbstractSlider::SliderPageStepSub: line -= page; break;
    case QAbstractSlider::SliderPageStepAdd: line += page; break;
    case QAbstractSlider::SliderMove: line = m_bar->sliderPosition(); break;
    case QAbstractSlider::SliderToMinimum: line = m_bar->minimum(); break;
    case QAbstractSlider::SliderToMaximum: line = m_bar->maximum(); break;
    default: return;
  }
  ScrollToLine(qBound(m_bar->minimum(), line, m_bar->maximum()));
  m_bar->setSliderPosition(m_barPos);
}

int CReaderRichEdit::TestFontSize() {
  SetTextQuiet(QStringLiteral(" \n "));
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  const QTextBlock first = document()->begin();
  const QTextBlock second = first.next();
  if (!second.isValid()) return -1;
  const QRectF r0 = layout->blockBoundingRect(first);
  const QRectF r1 = layout->blockBoundingRect(second);
  const qreal y0 = r0.top() + first.layout()->lineAt(0).y();
  const QTextLine l1 = second.layout()->lineAt(0);
  const qreal y2 = r1.top() + l1.y();
  // Both test lines must fit the box; otherwise the font is too large for it.
  if (y2 + l1.height() > ViewHeight()) return -1;
  return static_cast<int>(std::lround(y2 - y0));
}

int CReaderRichEdit::FontLineHeight() const {
  QTextDocument probe;
  probe.setDefaultFont(document()->defaultFont());
  probe.setDocumentMargin(document()->documentMargin());
  probe.setTextWidth(10000);
  probe.setPlainText(QStringLiteral(" \n "));
  QAbstractTextDocumentLayout* layout = probe.documentLayout();
  const QTextBlock first = probe.begin();
  const QTextBlock second = first.next();
  const qreal y0 = layout->blockBoundingRect(first).top() + first.layout()->lineAt(0).y();
  const qreal y1 = layout->blockBoundingRect(second).top() + second.layout()->lineAt(0).y();
  return qMax(1, static_cast<int>(std::lround(y1 - y0)));
}

int CReaderRichEdit::ReWrap() {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int wrapWidth = qMax(1, width() - bar - 4);
  setUpdatesEnabled(false);
  // Setting the width lays the whole text out again, also when it stays the same.
  if (lineWrapMode() != QTextEdit::FixedPixelWidth) setLineWrapMode(QTextEdit::FixedPixelWidth);
  if (lineWrapColumnOrWidth() != wrapWidth) setLineWrapColumnOrWidth(wrapWidth);
  UpdateBarRange(true);
  setUpdatesEnabled(true);
  viewport()->update();
  return 1;
}

// ---- selection -------------------------------------------------------------------------------

void CReaderRichEdit::OnSelChange() {
  if (m_preview || (IsReading && AutoScroll) || !m_notifications) return;
  const QTextCursor c = textCursor();
  const int start = c.selectionStart(), end = c.selectionEnd();
  if (start == m_lastSelStart && end == m_lastSelEnd) return;  // one change, two signals
  m_lastSelStart = start;
  m_lastSelEnd = end;
  m_caretEnd = end != g_prevSelEnd ? end : start;
  g_prevSelStart = start;
  g_prevSelEnd = end;

  const int caretLine = LineFromChar(m_caretEnd);
  const int first = FirstVisibleLine();
  const int last = first + m_linesPerPage - 1;
  UpdateBarRange(false);
  if (caretLine < first)
    ScrollViewToLine(caretLine);
  else if (caretLine > last)
    ScrollViewToLine(first + (caretLine - last));
  // The bar's thumb stands where the view now starts.
  m_barPos = qBound(m_bar->minimum(), FirstVisibleLine(), m_bar->maximum());
  {
    const QSignalBlocker block(m_bar);
    m_bar->setValue(m_barPos);
  }
  UpdateBarRange(true);

  if (m_owner && !m_small) {
    const bool selected = start != end;
    const int all = CEditorOwner::MainMenu | CEditorOwner::PopupMenu | CEditorOwner::Toolbar;
    m_owner->EnableCommand(ID_CMD_CUT, selected, all);
    m_owner->EnableCommand(ID_CMD_COPY, selected, all);
    m_owner->EnableCommand(ID_CMD_DELETE, selected, all);
    if (!IsReading)
      m_owner->EnableCommand(ID_CMD_UNDO, document()->isUndoAvailable(),
                             CEditorOwner::MainMenu | CEditorOwner::Toolbar);
  }
}

// ---- cursor ----------------------------------------------------------------------------------

void CReaderRichEdit::StampActivity(const QPoint* point) {
  m_lastActivity = m_clock();
  if (point) m_lastPoint = *point;
}

void CReaderRichEdit::ShowCursor(bool show) {
  m_cursorHidden = !show;
  UpdateCursorShape();
}

void CReaderRichEdit::UpdateCursorShape() {
  if (m_cursorHidden)
    viewport()->setCursor(Qt::BlankCursor);
  else if (m_small || (IsReading && !m_preview))
    viewport()->setCursor(Qt::ArrowCursor);
  else
    viewport()->setCursor(Qt::IBeamCursor);
}

int CReaderRichEdit::HideIdleCursor() {
  if (m_small || !m_tracking) return 0;
  const auto now = m_clock();
  const auto idle = std::chrono::duration_cast<std::chrono::seconds>(now - m_lastActivity).count();
  if (idle > kIdleSeconds) {
    m_lastActivity = now;
    m_lastPoint = QCursor::pos();
    ShowCursor(false);
    m_tracking = false;
    return 0;
  }
  return 1;
}

int CReaderRichEdit::NoteActivity(bool tracking) {
  if (!m_cursorHiding) return 0;
  StampActivity(nullptr);
  m_tracking = tracking;
  return 1;
}

// ---- input -----------------------------------------------------------------------------------

bool CReaderRichEdit::Swallows(const QKeyEvent* event) const {
  if (m_preview || m_small || !IsReading) return false;
  const int key = event->key();
  if (AutoScroll) {
    const bool passes = (key >= Qt::Key_F1 && key <= Qt::Key_F12) || key == Qt::Key_Return ||
                        key == Qt::Key_Enter || key == Qt::Key_Escape;
    return !passes;
  }
  return key == Qt::Key_Space;
}

bool CReaderRichEdit::event(QEvent* event) {
  // A key this box swallows must not reach the window's shortcuts either.
  if (event->type() == QEvent::ShortcutOverride && !m_preview && !m_small) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (m_cursorHiding) {
      StampActivity(nullptr);
      m_tracking = true;
      ShowCursor(true);
    }
    if (Swallows(key)) {
      event->accept();
      return true;
    }
  }
  return QTextEdit::event(event);
}

void CReaderRichEdit::keyPressEvent(QKeyEvent* event) {
  if (m_preview || m_small) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  if (m_cursorHiding) {
    StampActivity(nullptr);
    m_tracking = true;
    ShowCursor(true);
  }
  if (Swallows(event)) {
    if (!AutoScroll && event->key() == Qt::Key_Space && m_owner)
      m_owner->OnCommand(ID_CMD_JUMP_TO_CURRENT);
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void CReaderRichEdit::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  PlaceBar();
  if (!m_preview) ReWrap();
  ShowPaintedSpans();
}

void CReaderRichEdit::mousePressEvent(QMouseEvent* event) {
  QTextEdit::mousePressEvent(event);
  if (m_preview || m_small) return;
  const QPoint global = event->globalPosition().toPoint();
  if (event->button() == Qt::LeftButton && m_cursorHiding) {
    StampActivity(&global);
    m_tracking = true;
    ShowCursor(true);
  } else if (event->button() == Qt::RightButton) {
    if (m_cursorHiding) {
      StampActivity(&global);
      NoteActivity(false);
      ShowCursor(true);
    }
    if (m_owner) m_owner->OnEditorRClick();
  }
}

void CReaderRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextEdit::mouseDoubleClickEvent(event);
  if (m_preview || AutoScroll) return;
  const QPoint p = event->position().toPoint();
  if (IsReading && !m_small) {
    // The character under the mouse: the nearest boundary, or the one before it when the click
    // lies left of that character.
    QTextCursor at = cursorForPosition(p);
    int c = at.position();
    if (c > 0 && p.x() < cursorRect(at).x()) --c;
    SetSelQuiet(c, c);
  }
  if (m_owner) m_owner->OnEditorDblClk();
  if (IsReading && m_cursorHiding) {
    const QPoint global = event->globalPosition().toPoint();
    StampActivity(&global);
    m_tracking = true;
    ShowCursor(true);
  }
}

void CReaderRichEdit::mouseMoveEvent(QMouseEvent* event) {
  if (m_small && m_owner) m_owner->OnEditorMouseMove();
  if (!m_preview && !m_small && m_cursorHiding) {
    const QPoint global = event->globalPosition().toPoint();
    if (std::abs(global.x() - m_lastPoint.x()) > kMoveSlack ||
        std::abs(global.y() - m_lastPoint.y()) > kMoveSlack) {
      StampActivity(&global);
      ShowCursor(true);
      m_tracking = true;
    }
  }
  UpdateCursorShape();
  QTextEdit::mouseMoveEvent(event);
}

void CReaderRichEdit::wheelEvent(QWheelEvent* event) {
  if (m_preview || m_small || AutoScroll) {
    QTextEdit::wheelEvent(event);
    return;
  }
  const int lines = qMax(1, QApplication::wheelScrollLines());
  const int delta = event->angleDelta().y();
  const int n = -delta * lines / 120;
  const int action = delta > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
  for (int i = 0; i < std::abs(n); ++i) OnVScroll(action);
  if (m_cursorHiding) {
    const QPoint global = event->globalPosition().toPoint();
    StampActivity(&global);
    m_tracking = true;
    ShowCursor(true);
  }
  event->accept();
}

void CReaderRichEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The owner shows its own menu on the right click.
  event->accept();
}
