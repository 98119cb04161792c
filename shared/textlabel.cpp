/*
 * A QLabel that keeps a Windows-style font description as the source of its font and rebuilds the
 * QFont each time a setter changes that description. It paints its own background, frame, flashing
 * text and one-pixel white 3D copy, and can draw text rotated about its corner or its centre. As a
 * link, a left click either opens a checked target with the desktop or emits notify. The setters
 * return the label so calls can be chained. One timer serves both kinds of flashing, so starting
 * either kind stops the other.
 */
#include "textlabel.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <cmath>

#include "dialogservice.h"
#include "errortext.h"
#include "languagetable.h"
#include "lasterror.h"
#include "qtfonts.h"
#include "readablecolours.h"

using plat::ui::COLORREF;
using plat::ui::FromQColor;
using plat::ui::ToQColor;

namespace {
// Each tick flips the flash phase, so one full on-off cycle takes a second.
constexpr int kFlashMs = 500;
}

CTextLabel::CTextLabel(QWidget* parent) : CTextLabel(QString(), parent) {}

CTextLabel::CTextLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_logFont(MessageFont()) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setAutoFillBackground(false);
  Rebuild();
}

CTextLabel::~CTextLabel() {
  if (m_flashTimer) killTimer(m_flashTimer);
}

// The font is made again from the description and everything is drawn again at once.
void CTextLabel::Rebuild() {
  setFont(LogFontToQFont(m_logFont));
  update();
}

CTextLabel& CTextLabel::SetLogFont(const LOGFONT& lf) {
  m_logFont = lf;
  Rebuild();
  return *this;
}

CTextLabel& CTextLabel::SetBkColor(COLORREF colour) {
  m_bkColour = colour;
  update();
  return *this;
}

CTextLabel& CTextLabel::SetTextColor(COLORREF colour) {
  m_textColour = colour;
  m_linkColour = false;
  update();
  return *this;
}

CTextLabel& CTextLabel::SetLinkColour() {
  m_textColour.reset();
  m_linkColour = true;
  update();
  return *this;
}

QColor CTextLabel::Background() const {
  // Without an explicit colour, the background follows the palette's Button colour, which changes
  // with the style.
  return m_bkColour ? ToQColor(*m_bkColour) : palette().color(QPalette::Button);
}

// The colour is chosen in this order: an explicit colour, then the palette's link colour adjusted
// to stay readable on the background, then the palette's WindowText.
COLORREF CTextLabel::GetTextColor() const {
  if (m_textColour) return *m_textColour;
  if (m_linkColour) return FromQColor(Readable(palette().color(QPalette::Link), Background()));
  return FromQColor(palette().color(QPalette::WindowText));
}

CTextLabel& CTextLabel::SetText(const QString& text) {
  setText(text);
  return *this;
}

CTextLabel& CTextLabel::SetFontBold(bool bold) {
  m_logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  Rebuild();
  return *this;
}

CTextLabel& CTextLabel::SetFontName(const QString& face) {
  CopyFaceName(m_logFont.lfFaceName, face.toUtf8().constData());
  Rebuild();
  return *this;
}

CTextLabel& CTextLabel::SetFontUnderline(bool on) {
  m_logFont.lfUnderline = on ? 1 : 0;
  Rebuild();
  return *this;
}

CTextLabel& CTextLabel::SetFontItalic(bool on) {
  m_logFont.lfItalic = on ? 1 : 0;
  Rebuild();
  return *this;
}

// Tenths of a point become a negative character height: 120 tenths at 96 dpi is 120 × 96 / 720 =
// 16, so lfHeight is -16. The width is zeroed so it follows the height.
CTextLabel& CTextLabel::SetFontPointSize(int tenths) {
  const int dpi = DisplayPixelsPerInchY();
  m_logFont.lfHeight = -static_cast<int>(std::lround(tenths * dpi / 720.0));
  m_logFont.lfWidth = 0;
  m_pointSize = tenths;
  Rebuild();
  return *this;
}

CTextLabel& CTextLabel::SetFontStrikeOut(bool on) {
  m_logFont.lfStrikeOut = on ? 1 : 0;
  Rebuild();
  return *this;
}

void CTextLabel::UpdateFrame() {
  if (m_sunken && m_border)
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  else if (m_sunken)
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
  else if (m_border)
    setFrameStyle(QFrame::Box | QFrame::Plain);
  else
    setFrameStyle(QFrame::NoFrame);
  setLineWidth(1);
}

CTextLabel& CTextLabel::SetSunken(bool on) {
  m_sunken = on;
  UpdateFrame();
  return *this;
}

CTextLabel& CTextLabel::SetBorder(bool on) {
  m_border = on;
  UpdateFrame();
  return *this;
}

CTextLabel& CTextLabel::SetTransparent(bool on) {
  m_transparent = on;
  update();
  return *this;
}

CTextLabel& CTextLabel::FlashText(bool on) {
  if (m_flashTimer) killTimer(m_flashTimer), m_flashTimer = 0;
  // The phase starts false, which paintEvent draws in the background colour. The text therefore
  // vanishes first and comes back after 500 ms.
  if (on) {
    m_flashPhase = false;
    m_flashTimer = startTimer(kFlashMs);
    m_flashKind = FlashTextKind;
  } else {
    m_flashKind = FlashNone;
  }
  update();
  return *this;
}

CTextLabel& CTextLabel::FlashBackground(bool on) {
  if (m_flashTimer) killTimer(m_flashTimer), m_flashTimer = 0;
  if (on) {
    m_flashPhase = false;
    m_flashTimer = startTimer(kFlashMs);
    m_flashKind = FlashBackgroundKind;
  }
  update();
  return *this;
}

CTextLabel& CTextLabel::SetLinkText(const QString& target) {
  m_linkText = target;
  return *this;
}

CTextLabel& CTextLabel::SetLink(bool link, bool open) {
  // m_notifies decides whether left clicks are taken at all, and open decides whether a click
  // opens the target or emits notify.
  m_open = open;
  m_notifies = link;
  return *this;
}

CTextLabel& CTextLabel::SetLinkCursor(const QCursor& cursor) {
  m_linkCursor = cursor;
  setCursor(cursor);
  return *this;
}

CTextLabel& CTextLabel::Set3DText(bool on, int direction) {
  m_3dText = on;
  m_3dDirection = direction;
  update();
  return *this;
}

CTextLabel& CTextLabel::SetRotation(int degrees, bool centred) {
  // The font description counts angles in tenths of a degree, so 90 becomes 900.
  m_logFont.lfEscapement = m_logFont.lfOrientation = degrees * 10;
  m_centredRotation = centred;
  Rebuild();
  return *this;
}

// ---- link ------------------------------------------------------------------------------------

std::optional<QUrl> CTextLabel::LinkTarget(const QString& target) {
  const QString t = target.trimmed();
  if (t.isEmpty() || t.contains(QLatin1Char('\n'))) return std::nullopt;
  const QString lower = t.toLower();
  if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")) ||
      lower.startsWith(QLatin1String("mailto:"))) {
    const QUrl url(t, QUrl::StrictMode);
    // The host must be present exactly when the scheme is not mailto. So "mailto:a@b" passes with
    // no host, while an http address with an empty host is refused.
    if (url.isValid() && !url.host().isEmpty() == !lower.startsWith(QLatin1String("mailto:")))
      return url;
    return std::nullopt;
  }
  if (lower.startsWith(QLatin1String("www."))) {
    const QUrl url(QStringLiteral("http://") + t, QUrl::StrictMode);
    if (url.isValid()) return url;
    return std::nullopt;
  }
  QString path;
  if (lower.startsWith(QLatin1String("file://")))
    path = QUrl(t).toLocalFile();
  else if (t.startsWith(QLatin1Char('/')))
    path = t;
  if (!path.isEmpty()) {
    // A file is opened with the program for its kind; a program or a launcher is not started.
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    if (info.isFile() && (info.isExecutable() || info.suffix().compare("desktop", Qt::CaseInsensitive) == 0))
      return std::nullopt;
    return QUrl::fromLocalFile(info.absoluteFilePath());
  }
  if (!t.contains(QLatin1Char(' ')) && t.count(QLatin1Char('@')) == 1 && !t.startsWith('@') &&
      !t.endsWith('@')) {
    const QUrl url(QStringLiteral("mailto:") + t, QUrl::StrictMode);
    if (url.isValid()) return url;
  }
  return std::nullopt;
}

void CTextLabel::Click() {
  if (m_open) {
    // The link text is used when set; otherwise the label's own text is the target. A target that
    // LinkTarget refuses is ignored without any message.
    const QString target = m_linkText.isEmpty() ? text() : m_linkText;
    // Where the desktop has no program for it, the click says so, as the menu commands do.
    if (const auto url = LinkTarget(target); url && !plat::ui::Dialogs().OpenUrl(*url)) {
      SetLastError(ERROR_NO_ASSOCIATION);
      ShowError((Translate(QStringLiteral("Can not open ")) + target).toStdString().c_str(), nullptr);
    }
  } else {
    emit notify(m_id, kClicked);
  }
}

void CTextLabel::mousePressEvent(QMouseEvent* event) {
  if (m_notifies && event->button() == Qt::LeftButton) {
    Click();
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);  // a plain label lets the click through to the window beneath
}

// ---- painting --------------------------------------------------------------------------------

void CTextLabel::timerEvent(QTimerEvent* event) {
  // Only this label's flash timer is handled here; any other timer goes to the base class. repaint
  // draws at once so the blink keeps time.
  if (event->timerId() == m_flashTimer) {
    m_flashPhase = !m_flashPhase;
    repaint();
    return;
  }
  QLabel::timerEvent(event);
}

void CTextLabel::changeEvent(QEvent* event) {
  // Colours taken from the palette are read at paint time, so a palette or style change only needs
  // a repaint.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
  QLabel::changeEvent(event);
}

int CTextLabel::TextFlags() const {
  const Qt::Alignment a = alignment();
  // With vertical centring, a single line is centred both ways. Multi-line text is centred across
  // and starts from the top, since vertical centring would be applied to a single line only.
  if (a & Qt::AlignVCenter) {  // the centred-image look
    return text().contains(QLatin1Char('\n')) ? int(Qt::AlignHCenter | Qt::AlignTop)
                                             : int(Qt::AlignCenter | Qt::TextSingleLine);
  }
  if (a & Qt::AlignHCenter) return Qt::AlignHCenter | Qt::AlignTop;
  if (a & Qt::AlignRight) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

void CTextLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect area = contentsRect();
  // A transparent label skips the fill, so the parent shows through behind the text.
  if (!m_transparent) p.fillRect(area, Background());
  drawFrame(&p);

  QColor textColour = ToQColor(GetTextColor());
  if (m_flashKind == FlashTextKind && !m_flashPhase)
    textColour = m_bkColour ? ToQColor(*m_bkColour) : QColor(Qt::black);
  p.setFont(font());
  // Clips to the contents so that rotated text cannot spill over the frame.
  p.setClipRect(area);
  const QString t = text();
  const qreal degrees = m_logFont.lfEscapement / 10.0;

  // Centred rotation draws from the middle on the baseline. It ignores the alignment flags and the
  // 3D copy.
  if (m_centredRotation) {
    p.save();
    p.translate(area.left() + area.width() / 2, area.top() + area.height() / 2);
    // The font description's angle runs counter-clockwise, while QPainter::rotate turns clockwise
    // on screen, hence the minus sign.
    p.rotate(-degrees);
    p.setPen(textColour);
    p.drawText(QPointF(0, 0), t);  // on the baseline, starting at the middle
    p.restore();
    return;
  }
  auto draw = [&](const QRect& r, const QColor& c) {
    p.save();
    p.setPen(c);
    if (degrees != 0) {
      p.translate(r.topLeft());
      p.rotate(-degrees);
      p.drawText(QRect(QPoint(0, 0), r.size()), TextFlags(), t);
    } else {
      p.drawText(r, TextFlags(), t);
    }
    p.restore();
  };
  draw(area, textColour);
  // The white copy is drawn after the main text, shifted one pixel up-left for direction 0 and
  // down-right otherwise, so it lies over the main text.
  if (m_3dText) draw(m_3dDirection == 0 ? area.translated(-1, -1) : area.translated(1, 1), Qt::white);
}
