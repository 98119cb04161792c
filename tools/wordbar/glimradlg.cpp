#include "glimradlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <climits>
#include <cstdlib>

#include "aboutbox.h"
#include "barwindow.h"
#include "dialogunits.h"
#include "errortext.h"
#include "glimraicons.h"
#include "glimrasettings.h"
#include "ipc.h"
#include "menus.h"
#include "outputdlg.h"
#include "readingstate.h"
#include "readingvoice.h"
#include "sessionend.h"
#include "regsettings.h"
#include "storewarning.h"
#include "translatewidgets.h"
#include "transparentpicture.h"
#include "trayicon.h"
#include "voiceoptionsdlg.h"

namespace {

constexpr const char* kRunningKey = "Glimra\\Running";

// A stored coordinate: as atoi reads it, kept well inside what screen arithmetic can hold.
int Coordinate(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  return static_cast<int>(v < -1000000 ? -1000000 : v > 1000000 ? 1000000 : v);
}

std::uint32_t StoredRunningHandle() {
  return static_cast<std::uint32_t>(std::atoi(RegReadValue(kRunningKey, "Handle").c_str()));
}

}  // namespace

QPoint BarPosition(const std::string& stored, const QSize& barSize, const QList<QRect>& screens) {
  const QPoint fallback = screens.isEmpty() ? QPoint(0, 0) : screens.first().topLeft();
  // The last two numbers are passed over; what is left of the last two commas is "left,top".
  std::string rest = stored;
  for (int i = 0; i < 2; ++i) {
    const auto comma = rest.rfind(',');
    if (comma == std::string::npos) return fallback;
    rest.erase(comma);
  }
  const auto comma = rest.rfind(',');
  if (comma == std::string::npos) return fallback;
  const QPoint at(Coordinate(rest.c_str()), Coordinate(rest.c_str() + comma + 1));
  const QRect bar(at, barSize);
  for (const QRect& screen : screens)
    if (screen.intersects(bar)) return at;
  return screens.isEmpty() ? at : fallback;
}

CGlimraDlg::CGlimraDlg(glimra::CSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_hIcon(GlimraIcon()) {
  // The window's title is not shown; task lists and window managers name the bar by it.
  setWindowTitle(QStringLiteral("Glimra"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowIcon(m_hIcon);
  setFont(plat::ui::DialogFont());
  const QFont f = font();

  m_picture = new CTransparentPicture(this);
  m_picture->SetBitmap(GlimraBarBitmap(palette().color(QPalette::Window)));
  m_picture->setFixedSize(m_picture->Bitmap().size());
  m_edit = new QLineEdit(this);
  m_edit->installEventFilter(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 2, 2, 2);
  row->setSpacing(plat::ui::DluToPixelsX(f, 1) + 1);
  row->addWidget(m_picture, 0, Qt::AlignVCenter);
  row->addWidget(m_edit, 1);
  const QSize size = plat::ui::DluSize(f, 125, 12);
  setFixedSize(size.width(), qMax(size.height(), m_edit->sizeHint().height() + 4));

  IsReading = false;
  LastHResult = 0;
}

CGlimraDlg::~CGlimraDlg() {
  StopOwnSpeech();
  if (m_messageWindow) m_messageWindow->Destroy();
}

std::uint32_t CGlimraDlg::WindowNumber() const { return m_messageWindow ? m_messageWindow->Handle() : 0; }

bool CGlimraDlg::OnInitDialog() {
  RegisterRunningHandle();
  SelectReadingVoice();
  BuildMenu();

  m_trayIcon = new plat::ui::TrayIcon(this);
  m_trayIcon->Create(m_hIcon, QStringLiteral("Glimra"), m_menu, 0);
  m_trayIcon->SetTooltip(QStringLiteral("Glimra"));
  // The tray icon shows only while the bar is hidden.
  m_trayIcon->Hide();

  QList<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  move(BarPosition(m_settings.frameRectangle, size(), screens));

  TranslateDialog(this);
  m_edit->setFocus();
  return true;
}

void CGlimraDlg::BuildMenu() {
  m_menu = new QMenu(this);
  m_menu->setObjectName(QStringLiteral("RightMenu"));
  const struct {
    int id;
    const char* text;
  } items[] = {{ID_SHOW_HIDE, "&Show/Hide window"},
               {ID_OUTPUT_SETTING, "Output s&etting"},
               {ID_VOICE_SETTINGS, "&Voice settings"},
               {ID_ABOUT, "&About"},
               {0, nullptr},
               {ID_EXIT, "E&xit"}};
  for (const auto& item : items) {
    if (!item.text) {
      m_menu->addSeparator();
      continue;
    }
    QAction* action = plat::ui::AddCommand(m_menu, item.id, QString::fromUtf8(item.text), GlimraMenuImage(item.id));
    const int id = item.id;
    // Queued, so a command never runs inside the menu's or the tray's own handling.
    connect(action, &QAction::triggered, this, [this, id] {
      QTimer::singleShot(0, this, [this, id] {
        switch (id) {
          case ID_SHOW_HIDE: OnShowHide(); break;
          case ID_OUTPUT_SETTING: OnOutputSettings(); break;
          case ID_VOICE_SETTINGS: OnVoiceSettings(); break;
          case ID_ABOUT: OnAbout(); break;
          case ID_EXIT: OnExit(); break;
          default: break;
        }
      });
    });
  }
}

bool CGlimraDlg::RegisterRunningHandle() {
  if (!m_messageWindow) {
    m_messageWindow = std::make_unique<plat::ipc::MessageWindow>();
    if (!m_messageWindow->Create()) {
      m_messageWindow.reset();
      return true;
    }
    m_messageWindow->Accept({WM_SHOW_MAIN_WINDOW});
    QPointer<CGlimraDlg> self(this);
    m_messageWindow->SetHandler([self](std::uint32_t msg, plat::ipc::WPARAM, plat::ipc::LPARAM) -> plat::ipc::LRESULT {
      if (self && msg == WM_SHOW_MAIN_WINDOW) self->OnShowMainWindow();
      return 0;
    });
    m_messageWindow->SetRaiseHandler([self] {
      if (self) self->OnSecondStart();
    });
  }
  const std::string text = std::to_string(static_cast<std::int32_t>(m_messageWindow->Handle()));
  RegWriteValue(kRunningKey, "Handle", text.c_str(), REG_SZ);
  m_messageWindow->SetName(glimra::kWindowName);
  return true;
}

bool CGlimraDlg::SelectReadingVoice() {
  m_languageId = m_settings.ReadingLanguageId;
  TakeReadingVoice(m_settings, m_languageId, &m_rate, &m_volume, &m_voiceIndex);
  return true;
}

// ---- keys and speaking ----------------------------------------------------------------------

bool CGlimraDlg::PreTranslateMessage(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (focusWidget() == m_edit) OnEnter();
      return true;  // Enter never ends the bar
    case Qt::Key_Escape:
      StopOwnSpeech();
      return true;
    default:
      return false;
  }
}

void CGlimraDlg::OnEnter() {
  m_text = m_edit->text();
  StopOwnSpeech();
  m_edit->setModified(false);
  // An empty line has nothing to say.
  if (m_text.trimmed().isEmpty()) return;
  if (Speak(this, m_rate, m_volume, m_voiceIndex, m_text.toStdString(), nullptr, false)) {
    ++m_outstanding;
    return;
  }
  ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, this);
}

bool CGlimraDlg::Speaking() const { return IsReading || m_outstanding > 0; }

void CGlimraDlg::StopOwnSpeech() {
  if (Speaking()) StopSpeaking();
}

void CGlimraDlg::OnSpeechStarted() {
  m_text = m_edit->text();
  IsReading = true;
  // The spoken text stays selected, so typing replaces it.
  if (!m_edit->isModified()) m_edit->selectAll();
}

void CGlimraDlg::OnSpeechEnded() {
  m_text = m_edit->text();
  if (m_outstanding > 0) --m_outstanding;
  IsReading = false;
  if (!m_edit->isModified()) m_edit->selectAll();
}

void CGlimraDlg::OnWordBoundary(int, int) {}

void CGlimraDlg::OnEditSetFocus() {
  m_text = m_edit->text();
  m_edit->selectAll();
}

bool CGlimraDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit && event->type() == QEvent::FocusIn) OnEditSetFocus();
  return QDialog::eventFilter(watched, event);
}

void CGlimraDlg::keyPressEvent(QKeyEvent* event) {
  if (PreTranslateMessage(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- mouse: drag with the left button, the menu on the right --------------------------------

void CGlimraDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setCursor(Qt::SizeAllCursor);
    // Where a program may not place its windows (Wayland) the compositor moves the bar. On X11
    // the bar follows the mouse itself: the window manager's move would start from where Qt
    // believes the bar is, which after a start at a stored place is 0,0.
    const bool compositorMoves = QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) &&
                                 windowHandle() && windowHandle()->startSystemMove();
    m_dragging = !compositorMoves;
    m_dragOffset = event->globalPosition().toPoint() - ScreenPosition();
    event->accept();
    return;
  }
  if (event->button() == Qt::RightButton) {
    m_menu->popup(event->globalPosition().toPoint());
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void CGlimraDlg::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragging && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - m_dragOffset);
  QDialog::mouseMoveEvent(event);
}

void CGlimraDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_dragging = false;
    setCursor(Qt::ArrowCursor);
  }
  QDialog::mouseReleaseEvent(event);
}

void CGlimraDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // A thin frame keeps the bar apart from whatever lies behind it.
  QPainter p(this);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- showing and hiding ---------------------------------------------------------------------

void CGlimraDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const Qt::WindowStates state = windowState();
  m_showState = state & Qt::WindowMinimized ? kHidden : state & Qt::WindowMaximized ? kMaximised : kShown;
  // Brought back by its task-bar button: the bar has none when it is shown.
  if (m_showState != kHidden && m_taskbarButton) {
    m_taskbarButton = false;
    barwindow::SkipTaskbar(this, true);
  }
}

void CGlimraDlg::showEvent(QShowEvent* event) {
  // Every time: a window manager forgets the window's states while it is hidden.
  if (!event->spontaneous()) barwindow::SkipTaskbar(this, !m_taskbarButton);
  QDialog::showEvent(event);
}

QPoint CGlimraDlg::ScreenPosition() const { return barwindow::ServerPosition(this).value_or(geometry().topLeft()); }

void CGlimraDlg::OnShowHide() {
  if (m_showState != kHidden) {
    // Where the desktop has no tray the bar is minimised instead, and then it needs a task-bar
    // button to be found again.
    m_inTray = m_trayIcon->HideToTray(this);
    if (!m_inTray) {
      // Task bars list a window afresh only when it is shown: the bar leaves and comes back
      // minimised, with a button. It is not minimised where it stands first: a task bar would
      // see it minimised without a button, then gone, then back. Its show gives it the button
      // (showEvent) before the window manager takes it; the word to the manager after it changes
      // nothing then, and mends a manager that kept the state from before.
      m_taskbarButton = true;
      hide();
      showMinimized();
      barwindow::SkipTaskbar(this, false);
      barwindow::StayOnTop(this);
    }
    m_showState = kHidden;
    return;
  }
  const bool wasMinimised = !m_inTray;
  m_inTray = false;
  m_taskbarButton = false;
  m_trayIcon->Hide();
  if (wasMinimised) hide();
  showNormal();
  barwindow::SkipTaskbar(this, true);
  barwindow::StayOnTop(this);
  TakeFocus();
  m_showState = kShown;
}

void CGlimraDlg::TakeFocus() {
  // The bar is there to be typed into: shown, it has the keyboard, as a dialog that opens does.
  raise();
  activateWindow();
  m_edit->setFocus();
}

void CGlimraDlg::ShowAtStart() {
  show();
  TakeFocus();
}

void CGlimraDlg::OnSecondStart() {
  if (m_showState == kHidden && m_inTray) return;
  OnShowMainWindow();
}

void CGlimraDlg::OnShowMainWindow() {
  if (m_exited) return;
  if (m_showState == kHidden) {
    OnShowHide();
    return;
  }
  TakeFocus();
}

// ---- the menu's dialogs ---------------------------------------------------------------------

void CGlimraDlg::SetOnTop(bool onTop) {
  // On X11 through the window manager alone: a changed flag would make Qt build the bar's window
  // anew at its next show, without the marks the bar gave the old one.
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    barwindow::SetState(this, "_NET_WM_STATE_ABOVE", onTop);
    return;
  }
  // Elsewhere through the native window, so the bar is not hidden and shown again on the way.
  if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

int CGlimraDlg::RunModal(QDialog& dialog) {
  plat::ui::TrayAnswersOff quiet(m_trayIcon);
  SetOnTop(false);
  const int result = dialog.exec();
  SetOnTop(true);
  // A shown bar keeps no task-bar button from the dialog's time and takes the keyboard back from
  // it, as the dialog's owner.
  if (isVisible()) barwindow::SkipTaskbar(this, !m_taskbarButton);
  if (isVisible() && !isMinimized()) TakeFocus();
  return result;
}

void CGlimraDlg::OnOutputSettings() {
  OutputDlgSettings values;
  values.tables = &m_settings;
  values.defaultLanguage = &m_settings.ReadingLanguageId;
  values.defaultOutputFormat = &m_settings.SavedOutputFormat;
  values.save = [this] {
    // OK keeps both values even when the user chose what was there before.
    m_settings.Changed(glimra::CSettings::kReadingLanguage | glimra::CSettings::kOutputFormat);
    return m_settings.Save() == 1;
  };
  values.isReading = &IsReading;
  COutputDlg dialog(values);
  dialog.EnsureCreated();
  if (RunModal(dialog) == QDialog::Accepted) SelectReadingVoice();
}

void CGlimraDlg::OnVoiceSettings() {
  VoiceOptionsSettings values;
  values.tables = &m_settings;
  values.defaultLanguage = m_settings.ReadingLanguageId;
  values.saveLanguage = [this](int languageId) { return m_settings.SaveLanguageRecord(languageId) == 1; };
  values.isReading = &IsReading;
  CVoiceOptionsDlg dialog(values);
  RunModal(dialog);
  SelectReadingVoice();
}

void CGlimraDlg::OnAbout() {
  CAboutBox about(QStringLiteral("Glimra"), m_hIcon);
  RunModal(about);
}

// ---- ending ---------------------------------------------------------------------------------

void CGlimraDlg::OnExit() {
  if (m_exited) return;
  m_exited = true;
  StopOwnSpeech();
  // The value may name a bar started since (this one was left for dead); that one keeps it.
  const std::uint32_t handle = WindowNumber();
  if (handle != 0 && StoredRunningHandle() == handle) RegDeleteEntry(kRunningKey, "Handle");
  if (m_messageWindow) m_messageWindow->Destroy();
  if (m_showState == kShown) {
    // The bar has no frame; its place and size are what the user sees.
    const QRect frame(ScreenPosition(), size());
    m_settings.frameRectangle = std::to_string(frame.left()) + "," + std::to_string(frame.top()) + "," +
                                std::to_string(frame.left() + frame.width()) + "," +
                                std::to_string(frame.top() + frame.height());
    m_settings.Changed(glimra::CSettings::kFrameRectangle);
  }
  // Said at an Exit the user is there for; a logout or kill ends without asking anything.
  if (!m_settings.Save() && !plat::ui::SessionEnding()) ShowSettingsNotSavedAtExit(nullptr);
  if (m_trayIcon) m_trayIcon->Hide();
  QDialog::done(QDialog::Rejected);
}

void CGlimraDlg::closeEvent(QCloseEvent* event) {
  // Closed by the window manager or the session: the same road as Exit.
  OnExit();
  event->accept();
}
