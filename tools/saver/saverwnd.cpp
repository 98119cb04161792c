#include "saverwnd.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <ctime>

#include "colorref.h"
#include "editorformat.h"
#include "errortext.h"
#include "murmorasettings.h"
#include "qtfonts.h"
#include "readablecolours.h"
#include "readerrichedit.h"
#include "readingstate.h"
#include "readingvoice.h"
#include "textfile.h"
#include "utilities.h"
#include "x11window.h"

namespace {

// Further than this (across plus down) from where the first mouse move found the cursor ends
// the saver; a nudge of the desk does not.
constexpr int kMoveSlack = 5;
constexpr int kParentWatchMs = 1000;
// Heights from the store beyond any screen are taken as the largest that makes sense.
constexpr int kMaxFontTwips = 20000;
constexpr int kMaxLineHeight = 2000;

// A text colour the same as the background would hide its text: it is drawn readable on it
// instead, and the stored colour stays as it is. The typing effect hides the text not yet read
// that way on purpose.
std::uint32_t Drawn(std::uint32_t colour, std::uint32_t background) {
  if (colour != background) return colour;
  return plat::ui::FromQColor(Readable(plat::ui::ToQColor(colour), plat::ui::ToQColor(background)));
}

QSize ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize(640, 480);
}

}  // namespace

int PreviewScale(QSize screen, QSize client) {
  const int sx = client.width() > 0 ? screen.width() / client.width() : 1;
  const int sy = client.height() > 0 ? screen.height() / client.height() : 1;
  return std::max({1, sx, sy});
}

CSaverWnd::CSaverWnd(murmora::CSettings& settings)
    : m_settings(settings), m_random(static_cast<unsigned>(std::time(nullptr))) {
  setWindowTitle(QStringLiteral("Murmora"));
}

CSaverWnd::~CSaverWnd() {
  if (!m_closing && IsReading) StopSpeaking();
  if (m_cursorHidden) ShowMouseCursor(1);
  if (m_foreign) {
    // Our window is a child of the foreign one: it goes first.
    destroy();
    delete m_foreign;
  }
}

bool CSaverWnd::Create(Kind kind, QWidget* parent) {
  if ((kind == Kind::FullScreen) != (parent == nullptr)) return false;
  m_kind = kind;
  m_preview = kind == Kind::Preview;
  if (kind == Kind::FullScreen) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setGeometry(QRect(QPoint(0, 0), ScreenSize()));
  } else {
    setParent(parent);
    setGeometry(parent->rect());
  }
  OnCreate();
  if (kind == Kind::FullScreen) {
    showFullScreen();
    raise();
    activateWindow();
    setFocus();
  } else {
    show();
  }
  return true;
}

bool CSaverWnd::CreateIn(Kind kind, unsigned long long window) {
  if (kind == Kind::FullScreen) return false;
  const std::optional<QSize> area = x11::WindowSize(window);
  if (!area) return false;
  QWindow* foreign = QWindow::fromWinId(static_cast<WId>(window));
  if (!foreign) return false;
  m_foreign = foreign;
  m_kind = kind;
  m_preview = kind == Kind::Preview;
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_NativeWindow);
  winId();
  windowHandle()->setParent(foreign);
  setGeometry(QRect(QPoint(0, 0), *area));
  // The holder closes or dies without telling us: when its window is gone, so is the run.
  m_parentWatch = new QTimer(this);
  m_parentWatch->setInterval(kParentWatchMs);
  connect(m_parentWatch, &QTimer::timeout, this, [this, window] {
    if (!x11::WindowSize(window)) close();
  });
  m_parentWatch->start();
  OnCreate();
  show();
  return true;
}

void CSaverWnd::OnCreate() {
  m_readingCtrl = new CReaderRichEdit(this);
  m_readingCtrl->SetSmallVariant(true);
  // The saver moves the view itself; the reader has nothing to scroll, select or type.
  m_readingCtrl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_readingCtrl->setFrameShape(QFrame::NoFrame);
  m_readingCtrl->setReadOnly(true);
  m_readingCtrl->setTextInteractionFlags(Qt::NoTextInteraction);
  m_readingCtrl->setFocusPolicy(Qt::NoFocus);
  m_readingCtrl->setGeometry(rect());
  m_readingCtrl->show();
  setAutoFillBackground(true);
  setMouseTracking(true);
  setFocusPolicy(m_kind == Kind::FullScreen ? Qt::StrongFocus : Qt::NoFocus);
  for (QObject* o : {static_cast<QObject*>(this), static_cast<QObject*>(m_readingCtrl),
                     static_cast<QObject*>(m_readingCtrl->viewport())})
    o->installEventFilter(this);

  SelectReadingVoice();
  ApplyLanguageFormat(m_settings.ReadingLanguageId);
  m_readingCtrl->ReWrap();
  AutoScroll = true;
  if (!m_preview) {
    ShowMouseCursor(0);
    m_cursorHidden = true;
  }

  const int count = murmora::FileCount();
  if (count > 0) ReadFrom(m_settings.ReadingOrder ? 1 : DrawFile(count), 0);
}

bool CSaverWnd::SelectReadingVoice() {
  m_languageId = m_settings.ReadingLanguageId;
  TakeReadingVoice(m_settings, m_languageId, &m_rate, &m_volume, &m_voiceIndex);
  return true;
}

bool CSaverWnd::ApplyLanguageFormat(int languageId) {
  const LanguageRecord* record = m_settings.Language(FindVoice(std::to_string(languageId), kFindLanguage));
  if (!record) return false;
  m_readingCtrl->SetBackgroundColor(false, record->backgroundColor);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, plat::ui::ToQColor(record->backgroundColor));
  setPalette(pal);

  CHARFORMAT base = LoadEditorSettings(languageId, nullptr, true);
  base.yHeight = std::clamp(base.yHeight, 1, kMaxFontTwips);
  int lineHeight = std::clamp(record->fontHeight, 1, kMaxLineHeight);
  if (m_preview) {
    const int scale = PreviewScale(ScreenSize(), size());
    base.yHeight = std::max(1, base.yHeight / scale);
    lineHeight = std::max(1, lineHeight / scale);
  }
  m_readingCtrl->SetLineHeight(lineHeight);
  base.dwMask |= CFM_COLOR;
  base.dwEffects &= ~CFE_AUTOCOLOR;
  auto coloured = [&base](std::uint32_t colour) {
    CHARFORMAT cf = base;
    cf.crTextColor = colour;
    return CharFormatToTextFormat(cf);
  };
  const std::uint32_t background = record->backgroundColor;
  m_cfWord = coloured(Drawn(record->readingColor, background));
  m_cfRead = coloured(Drawn(record->readColor, background));
  m_cfUnread = coloured(m_settings.TypingEffect ? record->unreadColor : Drawn(record->unreadColor, background));
  // The font of the layout; the colours are painted over it.
  m_readingCtrl->SetDefaultCharFormat(m_cfUnread);
  m_languageId = languageId;
  return true;
}

bool CSaverWnd::LoadTextFile(const QString& path) {
  QString text;
  // Nothing to say is a file to skip, like one that cannot be read: speaking it would end at
  // once and open the sound device again for the next file, over and over.
  if (ReadTextFile(path, &text) != TextFileResult::Read ||
      std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
    return false;

  CReaderRichEdit* c = m_readingCtrl;
  c->setUpdatesEnabled(false);
  // The control's default format is the unread one already: no colour over the whole text, which
  // would lay all of it out a second time.
  c->SetTextQuiet(text);
  // Speech positions count in this text, which is the control's own.
  const std::string spoken = c->toPlainText().toStdString();
  c->SetSelQuiet(0, 0);
  m_prevWordStart = 0;
  const bool spoke = Speak(this, m_rate, m_volume, m_voiceIndex, spoken, nullptr, false);
  if (spoke) {
    IsReading = true;
    c->ReWrap();
  } else {
    m_speakFailed = true;
  }
  c->setUpdatesEnabled(true);
  c->viewport()->update();
  if (!spoke) ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, this);
  return spoke;
}

int CSaverWnd::DrawFile(int count) { return static_cast<int>(m_random() % static_cast<unsigned>(count)) + 1; }

bool CSaverWnd::OpenNextFile() {
  IsReading = false;
  if (m_closing) return true;
  // The settings dialog may have rewritten the list meanwhile, or emptied it.
  const int count = murmora::FileCount();
  if (count == 0) return true;
  ReadFrom(m_settings.ReadingOrder ? (m_fileIndex + 1 > count ? 1 : m_fileIndex + 1) : DrawFile(count), 0);
  return true;
}

void CSaverWnd::ReadFrom(int index, int failures) {
  if (m_closing) return;
  m_fileIndex = index;
  if (LoadTextFile(QString::fromStdString(murmora::FilePath(index))) || m_speakFailed) return;
  if (failures + 1 >= murmora::FileCount()) return;  // every listed file failed: stay silent
  // One file per turn of the event loop, so that a long list of missing files never holds input.
  QTimer::singleShot(0, this, [this, index, failures] {
    const int count = murmora::FileCount();
    if (count > 0) ReadFrom(index >= count ? 1 : index + 1, failures + 1);
  });
}

void CSaverWnd::ColourWord(int start, int end) {
  if (end <= start || m_closing) return;
  CReaderRichEdit* c = m_readingCtrl;
  if (start > m_prevWordStart) {
    c->SetSelQuiet(m_prevWordStart, start);
    c->SetSelectionCharFormat(m_cfRead);
  }
  c->SetSelQuiet(start, end);
  c->SetSelectionCharFormat(m_cfWord);
  c->SetSelQuiet(end, end);
  m_prevWordStart = start;
  // After the selection, which would otherwise pull the view to itself.
  if (m_settings.TypingEffect)
    c->ScrollToBottom(end);
  else
    c->ScrollToMiddle(end);
}

void CSaverWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_readingCtrl) m_readingCtrl->setGeometry(rect());
}

// ---- input ----------------------------------------------------------------------------------

bool CSaverWnd::eventFilter(QObject* watched, QEvent* event) {
  const bool fullScreen = m_kind == Kind::FullScreen;
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::WindowDeactivate:
      if (fullScreen) OnMouseMove();
      break;
    case QEvent::KeyPress:
      if (fullScreen) PostClose();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      if (!fullScreen) return true;  // the preview, and the host's window, are only looked at
      PostClose();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void CSaverWnd::OnMouseMove() {
  const QPoint at = QCursor::pos();
  if (!m_firstTaken) {
    m_firstCursor = at;
    m_firstTaken = true;
  } else if ((at - m_firstCursor).manhattanLength() > kMoveSlack) {
    PostClose();
  }
}

void CSaverWnd::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

void CSaverWnd::closeEvent(QCloseEvent* event) {
  if (!m_closing) {
    m_closing = true;
    if (m_parentWatch) m_parentWatch->stop();
    if (m_cursorHidden) {
      ShowMouseCursor(1);
      m_cursorHidden = false;
    }
    StopSpeaking();
    IsReading = false;
    emit closed();
  }
  event->accept();
}
