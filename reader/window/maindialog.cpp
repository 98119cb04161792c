/*
 * The reader's main window: an editor and a read-only reading copy stacked in one area, plus a
 * pane status bar with progress, language and voice controls, and menus, toolbar and tray menu all
 * built from one command table. Each command is a shared QAction with a replaceable handler, and
 * the window's behaviour runs through a set of hooks (m_hooks). Features install handlers and
 * hooks after construction, and UnplugFeatures returns to the window's own set captured in the
 * constructor. OnInitDialog must run once after construction: it registers the message window a
 * second start reaches, restores placement, shows the window and opens the first document.
 * Requests handed over by another start and the window's own close are queued or deferred until no
 * modal dialog, busy scope or session end is in the way.
 */
#include "maindialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "editorcontrol.h"
#include "ipc.h"
#include "readerrichedit.h"
#include "statuspanes.h"
#include "menus.h"
#include "statusbar.h"
#include "trayicon.h"
#include <QVBoxLayout>
#include "commandline.h"
#include "desktoplinks.h"
#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "lasterror.h"
#include "readericons.h"
#include "readersettings.h"
#include "readingplan.h"
#include "readingstate.h"
#include "runninginstance.h"
#include "sessionend.h"
#include "storewarning.h"
#include "translatewidgets.h"
#include "windowplacement.h"

namespace {

// Pane widths in pixels: the progress pane always keeps its width, the language and voice panes
// start at theirs and may grow, and kStatusTextRoom is the least room the status text keeps while
// they grow.
constexpr int kProgressPaneWidth = 100;
constexpr int kLanguagePaneWidth = 80;
constexpr int kVoicePaneWidth = 150;
constexpr int kStatusTextRoom = 160;
// Minimum height of the status bar, in pixels.
constexpr int kStatusBarHeight = 20;
// How long the start waits for the window system to show the window.
constexpr int kShowWaitMs = 2000;

// Addresses of the maker's pages (settings of this build).
constexpr const char* kFaqPage = "https://www.halvorn.example/parlanto/faq.html";
constexpr const char* kVoicesPage = "https://www.halvorn.example/parlanto/voices.html";
constexpr const char* kSupportMail = "mailto:support@halvorn.example";
// Sent as the Version value in the queries the FAQ and voices commands open.
constexpr const char* kVersionText = "1.12";

// Translates a UTF-8 literal into the interface language.
QString Tr(const char* english) { return Translate(QString::fromUtf8(english)); }

// Menu text with its accelerator label behind a tab.
QString MenuText(std::string_view english) {
  // The translated text first, then a tab and the command's accelerator label when it has one;
  // with label L, "&Paste" becomes the translated "&Paste", a tab, then L, and with no label there
  // is no tab.
  QString text = Translate(QString::fromUtf8(english.data(), qsizetype(english.size())));
  const std::string_view label = AcceleratorLabel(english);
  if (!label.empty()) text += "\t" + QString::fromUtf8(label.data(), qsizetype(label.size()));
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CMainDialog::CMainDialog(QWidget* parent) : QMainWindow(parent) {
  // The title set here is fixed text; from here on it follows the document through SetWindowTitle.
  setObjectName("Parlanto Class");
  setWindowTitle("Parlanto");
  setAcceptDrops(true);
  setWindowIcon(ReaderIcon(IconId::Application));
  // Starts off; UpdateCommandStates reads it for the command states.
  AutoScroll = false;
  // Its window number is only created in RegisterRunningHandle, when a second start can find it.
  m_messageWindow = std::make_unique<plat::ipc::MessageWindow>();

  // Default hooks: what the window can do on its own until the features plug in.
  m_hooks.askSaveChanges = [] { return true; };
  // The window's own loader: OpenRegularFile gives a descriptor, negative on failure, and QFile
  // takes it with AutoCloseHandle so it is closed when the file leaves scope; a failed open
  // records errno as the last error before returning false.
  m_hooks.loadDocument = [this](const QString& path) {
    const int fd = plat::files::OpenRegularFile(QFile::encodeName(path).toStdString());
    if (fd < 0) return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    // The whole file is read as UTF-8, then marked unmodified, since it matches what is on disk.
    m_editor->setPlainText(QString::fromUtf8(file.readAll()));
    m_editor->SetModified(false);
    // completeBaseName drops only the last suffix: "notes.draft.txt" gives the title "notes.draft
    // - Parlanto".
    SetWindowTitle(QFileInfo(path).completeBaseName() + " - Parlanto");
    return true;
  };
  m_hooks.onStart = [] {};
  m_hooks.onStop = [] {};
  m_hooks.paintReadingColours = [](int, bool) { return true; };
  m_hooks.onAutoScroll = [] {};
  m_hooks.applyLanguageSettings = [](int) { return false; };
  m_hooks.openCommandLineFile = [] { return false; };
  m_hooks.setupStatusPanes = [] {};
  // Handed text goes into the editor marked modified, so closing asks about it; the language is
  // ignored until a feature replaces this hook.
  m_hooks.readText = [this](const QString& text, int) {
    m_editor->setPlainText(text);
    m_editor->SetModified(true);
  };
  m_hooks.leaveFullScreen = [] {};
  m_hooks.onFullScreenMinimised = [] {};
  m_hooks.onFullScreenRestored = [] {};
  m_hooks.onEditorDblClk = [] {};
  m_hooks.scrollToCurrentWord = [] {};
  m_hooks.applyStoredFonts = [] {};
  // Calls whatever paintReadingColours hook is plugged in when it runs, not this default, then
  // moves focus to the reading copy.
  m_hooks.onRestoredWhileReading = [this] {
    m_hooks.paintReadingColours(-1, false);
    m_readingCopy->setFocus();
  };

  // InitControls installs the window's own command handlers, so the two snapshots below capture
  // them.
  InitControls();
  // The snapshot UnplugFeatures restores; hooks a feature sets later never reach it.
  m_ownHooks = m_hooks;
  for (const auto& [id, command] : m_commands)
    if (command.handler) m_ownHandlers[id] = command.handler;
}

// Only an initialised window not yet torn down by Close still has its tray and running handle to
// release; the application-wide filter from InitControls is removed either way.
CMainDialog::~CMainDialog() {
  if (m_initialised && !m_destroyed) DestroyOwnedWindows();
  qApp->removeEventFilter(this);
}

// Commands without an own handler go back to none, and the state update that follows disables
// them, because EnableCommand requires a handler.
void CMainDialog::UnplugFeatures() {
  m_hooks = m_ownHooks;
  for (auto& [id, command] : m_commands) {
    const auto own = m_ownHandlers.find(id);
    command.handler = own == m_ownHandlers.end() ? nullptr : own->second;
  }
  m_stateHooks.clear();
  UpdateCommandStates();
}

void CMainDialog::InitControls() {
  // The stacked area shows either the editor or the reading copy; Layout decides which.
  m_textArea = new QStackedWidget(this);
  m_editor = new CEditorControl(m_textArea);
  m_editor->setObjectName("editor");
  m_editor->SetOwner(this);
  m_readingCopy = new CReaderRichEdit(m_textArea);
  m_readingCopy->setObjectName("readingCopy");
  m_readingCopy->setReadOnly(true);
  m_readingCopy->SetOwner(this);
  m_textArea->addWidget(m_editor);
  m_textArea->addWidget(m_readingCopy);
  m_textArea->setCurrentWidget(m_editor);
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(m_textArea, 1);
  m_statusBar = new plat::ui::PaneStatusBar(central);
  m_statusBar->setObjectName("statusBar");
  column->addWidget(m_statusBar);
  setCentralWidget(central);
  // Dropped files go to the window, not into the text.
  m_editor->setAcceptDrops(false);
  m_readingCopy->setAcceptDrops(false);

  // Order matters: menus, toolbar and tray look up the actions BuildActions makes, the tray needs
  // the tray menu from BuildMenus, and the own handlers need the command map.
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  BuildTray();
  InstallOwnHandlers();

  // Every clipboard change re-decides whether Paste is enabled.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { OnClipboardChanged(); });
  // An application-wide filter: it sees key presses in every widget of this window and the status
  // bar's resizes.
  qApp->installEventFilter(this);
}

// One QAction per table entry, carrying its id as data; a tooltip is cut to 80 characters with the
// whole text as status tip, and without one the translated menu text minus '&' is used, so "&Open"
// becomes "Open".
void CMainDialog::BuildActions() {
  for (const CommandInfo& info : CommandTable()) {
    auto* action = new QAction(MenuText(info.text), this);
    action->setData(info.id);
    action->setCheckable(info.checkable);
    action->setIcon(CommandIcon(info.id));
    action->setIconVisibleInMenu(true);
    if (!info.tooltip.empty()) {
      const QString tip = Translate(QString::fromUtf8(info.tooltip.data(), qsizetype(info.tooltip.size())));
      action->setToolTip(tip.left(80));
      action->setStatusTip(tip);
    } else {
      action->setToolTip(Translate(QString::fromUtf8(info.text.data(), qsizetype(info.text.size()))).remove('&'));
    }
    const int id = info.id;
    // Plain commands just run; checkable ones are handled below.
    connect(action, &QAction::triggered, this, [this, id, action] {
      if (!action->isCheckable()) {
        RunCommand(id);
        return;
      }
      // A click flips the check mark at once; the mark must show the state the command really
      // leaves (it may ask first and be answered No).
      {
        // Silently puts the mark back to what it was before the click; UpdateCommandStates then
        // sets the mark the command really left. The QPointer guards against a command that
        // destroyed the window.
        const QSignalBlocker quiet(action);
        action->setChecked(!action->isChecked());
      }
      QPointer<CMainDialog> self(this);
      RunCommand(id);
      if (self && !m_destroyed) UpdateCommandStates();
    });
    Command command;
    command.info = &info;
    command.action = action;
    m_commands[id] = command;
  }
  // A separate Paste action for the editor's popup, so it can be enabled apart from the menu and
  // toolbar one; it calls the handler directly, without RunCommand's check of the main action's
  // enabled state.
  m_popupPaste = new QAction(MenuText("&Paste"), this);
  m_popupPaste->setIcon(CommandIcon(ID_PASTE));
  m_popupPaste->setData(ID_PASTE);
  connect(m_popupPaste, &QAction::triggered, this, [this] {
    const auto it = m_commands.find(ID_PASTE);
    if (it != m_commands.end() && it->second.handler) it->second.handler();
  });
}

// Id 0 in a layout is a separator; every other id adds the shared action, so enabling or checking
// a command shows in all menus at once.
void CMainDialog::BuildMenus() {
  for (const MenuLayout& layout : MainMenuLayout()) {
    QMenu* menu = menuBar()->addMenu(Tr(layout.caption.data()));
    for (int id : layout.items) {
      if (id == 0) menu->addSeparator();
      else menu->addAction(CommandAction(id));
    }
  }
  m_editorMenu = new QMenu(this);
  for (int id : EditorMenuLayout().items) {
    if (id == 0) m_editorMenu->addSeparator();
    else if (id == ID_PASTE) m_editorMenu->addAction(m_popupPaste);
    else m_editorMenu->addAction(CommandAction(id));
  }
  m_trayMenu = new QMenu(this);
  for (int id : TrayMenuLayout().items) {
    if (id == 0) m_trayMenu->addSeparator();
    else m_trayMenu->addAction(CommandAction(id));
  }
}

// Fixed, icon-only 16-pixel toolbar; disabling its toggle-view action keeps the user from hiding
// it through the context menu.
void CMainDialog::BuildToolBar() {
  m_toolbar = new QToolBar(this);
  m_toolbar->setObjectName("toolbar");
  m_toolbar->setMovable(false);
  m_toolbar->setFloatable(false);
  m_toolbar->setIconSize(QSize(16, 16));
  m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_toolbar->toggleViewAction()->setEnabled(false);
  for (int id : ToolbarLayout()) {
    if (id == 0) m_toolbar->addSeparator();
    else m_toolbar->addAction(CommandAction(id));
  }
  addToolBar(Qt::TopToolBarArea, m_toolbar);
}

// Panes are numbered in this order: 0 status, 1 progress, 2 language, 3 voice.
void CMainDialog::BuildStatusBar() {
  m_statusBar->SetIndicators({PANE_STATUS, PANE_PROGRESS, PANE_LANGUAGE, PANE_VOICE});
  m_statusBar->setMinimumHeight(kStatusBarHeight);
  m_statusBar->SetPaneBorderless(0, true);
  m_statusBar->SetPaneTooltip(0, Tr("Status"));
  m_statusBar->SetPaneTooltip(1, Tr("Process"));
  m_statusBar->SetPaneTooltip(3, Tr("Voice token name"));

  // Lays out the parts before the progress bar and the two combo boxes are put into their panes.
  LayoutStatusPanes();
  m_progress = new CStatusPaneProgress(m_statusBar);
  m_progress->setObjectName("progress");
  m_progress->Create(m_statusBar, PANE_PROGRESS);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  // The reading control fills the two combo boxes.
  m_languageCombo = new CStatusPaneCombo(m_statusBar);
  m_languageCombo->setObjectName("languageCombo");
  m_languageCombo->Create(m_statusBar, PANE_LANGUAGE);
  m_voiceCombo = new CStatusPaneCombo(m_statusBar);
  m_voiceCombo->setObjectName("voiceCombo");
  m_voiceCombo->Create(m_statusBar, PANE_VOICE);
  // Any change to a combo's items re-lays the panes, so their widths follow the longest name.
  for (CStatusPaneCombo* combo : {m_languageCombo, m_voiceCombo}) {
    QAbstractItemModel* model = combo->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &CMainDialog::LayoutStatusPanes);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CMainDialog::LayoutStatusPanes);
    connect(model, &QAbstractItemModel::modelReset, this, &CMainDialog::LayoutStatusPanes);
    connect(model, &QAbstractItemModel::dataChanged, this, &CMainDialog::LayoutStatusPanes);
  }
  SetStatusText(Tr("Ready."), StatusIcon::Ready);
}

// SetParts takes each pane's right edge, with -1 running to the end; the first pass uses the
// starting widths so the item rectangles can be measured.
void CMainDialog::LayoutStatusPanes() {
  // The progress pane keeps its width; the language and voice panes grow to show their names
  // whole, as far as the status text keeps its room.
  const int width = m_statusBar->width();
  // Example: width 800 gives most = (800 - 100 - 160) / 2 = 270, and the first parts are {470,
  // 570, 650, -1}.
  const int most = qMax(0, (width - kProgressPaneWidth - kStatusTextRoom) / 2);
  int language = kLanguagePaneWidth, voice = kVoicePaneWidth;
  auto setParts = [&] {
    m_statusBar->SetParts({width - kProgressPaneWidth - language - voice, width - language - voice, width - voice, -1});
  };
  setParts();
  // A pane's control is narrower than the pane by its edges (and the last one by the size grip).
  auto paneWidth = [most](const CStatusPaneCombo* combo, int least, int edges) {
    // Clamped to [least, most], with least winning if most is smaller; a null combo gets least. If
    // pane 2 measures 76 against 80, edges is 4, and names needing 200 give max(80, min(204, 270))
    // = 204.
    return qMax(least, qMin(combo ? combo->WholeNamesWidth() + edges : least, most));
  };
  language = paneWidth(m_languageCombo, kLanguagePaneWidth, language - m_statusBar->ItemRect(2).width());
  voice = paneWidth(m_voiceCombo, kVoicePaneWidth, voice - m_statusBar->ItemRect(3).width());
  setParts();
  // Each control is moved into its pane's new rectangle.
  for (QWidget* control : std::initializer_list<QWidget*>{m_progress, m_languageCombo, m_voiceCombo}) {
    RepositionPaneControl(control);
  }
}

// The tray icon is always created with the tray menu; it is only shown where a system tray is
// available.
void CMainDialog::BuildTray() {
  m_tray = new plat::ui::TrayIcon(this);
  m_tray->Create(ReaderIcon(IconId::Tray), "Parlanto", m_trayMenu, 0);
  if (plat::ui::TrayIcon::Available()) m_tray->Show();
}

// ---------------------------------------------------------------------------------------------
// Initialisation

bool CMainDialog::OnInitDialog(const std::vector<std::string>& arguments) {
  // A second call does nothing and reports success.
  if (m_initialised) return true;
  m_initialised = true;

  // A new untitled document.
  reader::SetUntitledDocument();
  SetWindowTitle(reader::WindowTitleText());

  // The ID_MORVICK command is off when its program path does not exist; UpdateCommandStates
  // re-checks the same on every update.
  if (!QFileInfo::exists(QString::fromStdString(reader::MorvickPath()))) EnableCommand(ID_MORVICK, false);
  m_readingCopy->clear();
  m_editor->SetModified(false);
  // The untitled start is neither modified nor undoable.
  m_editor->document()->clearUndoRedoStacks();
  // Runs whichever language hook a feature has plugged in by now; the default does nothing.
  m_hooks.applyLanguageSettings(reader::DefaultReadingLanguage());

  UpdateCommandStates();
  // Disabled after the general update because a fresh document has no selection.
  EnableCommand(ID_CUT, false);
  EnableCommand(ID_COPY, false);
  EnableCommand(ID_DELETE, false);

  m_hooks.setupStatusPanes();
  // From here on a second start can find this window and hand requests over.
  RegisterRunningHandle();
  OnClipboardChanged();
  RestorePlacement();
  // Set before anything can hide the window: HideToTray does nothing while this is false.
  m_shown = true;
  IsReading = false;
  // Switches to the editor and clears the reading copy.
  Layout(true, false);
  TranslateWindowText(this);
  ShowFirst();
  // A logout or kill meanwhile: the start-up ends the program instead of opening a document.
  if (!plat::ui::SessionEnding()) OpenFirstDocument(arguments);
  return true;
}

// The window is on screen before the first document is opened and read: its questions and
// messages then have a window, and a long document never leaves the screen empty.
void CMainDialog::ShowFirst() {
  // Waits up to kShowWaitMs in 20 ms slices until the window is exposed, no longer while the
  // session is ending; no user input or socket notifier events are handled meanwhile, and one last
  // pass handles what is still pending.
  show();
  QElapsedTimer waited;
  waited.start();
  const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
  while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kShowWaitMs &&
         !plat::ui::SessionEnding())
    QCoreApplication::processEvents(flags, 20);
  QCoreApplication::processEvents(flags);
}

// The message window is created only once; re-registering later just writes the running handle and
// name again. If Create fails, no handle is written at all.
void CMainDialog::RegisterRunningHandle() {
  if (m_messageWindow->Handle() == 0) {
    // Handlers are attached once the window has its number (messages arrive on this thread).
    if (!m_messageWindow->Create()) return;
    m_messageWindow->Accept({plat::ipc::WM_COPYDATA, WM_SHOW_MAIN_WINDOW, WM_TOGGLE_MAIN_WINDOW});
    QPointer<CMainDialog> self(this);
    // Only the show and toggle messages are acted on; any other message, or a window already
    // destroyed, gets 0.
    m_messageWindow->SetHandler([self](std::uint32_t msg, plat::ipc::WPARAM, plat::ipc::LPARAM) -> plat::ipc::LRESULT {
      if (!self) return 0;
      if (msg == WM_SHOW_MAIN_WINDOW) self->OnShowMainWindow();
      else if (msg == WM_TOGGLE_MAIN_WINDOW) self->OnToggleMainWindow();
      return 0;
    });
    m_messageWindow->SetCopyDataHandler(
        [self](plat::ipc::WindowHandle, std::uint64_t, const std::string& bytes) -> plat::ipc::LRESULT {
          // The handed bytes are passed on as unsigned bytes for DecodeOpenRequest.
          if (self) self->OnCopyData(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
          return 0;
        });
    m_messageWindow->SetRaiseHandler([self] {
      if (self) self->OnShowMainWindow();
    });
  }
  // WriteRunningHandle returns the handle it replaced; a different one is kept so
  // StopTakingRequests can give it back to RemoveRunningHandle.
  const std::uint32_t replaced = reader::WriteRunningHandle(m_messageWindow->Handle());
  if (replaced != m_messageWindow->Handle()) m_replacedRunningHandle = replaced;
  m_messageWindow->SetName(reader::kMainWindowName);
}

// 0 when there is no message window.
std::uint32_t CMainDialog::WindowNumber() const { return m_messageWindow ? m_messageWindow->Handle() : 0; }

// The available area of every screen goes to RestoredFrame, which fits the stored rectangle
// against them.
void CMainDialog::RestorePlacement() {
  QList<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  // A maximised window still gets the stored frame: it is where a restore goes (and all a
  // desktop without a window manager shows).
  const QRect frame = RestoredFrame(reader::StoredFrameRectangle(), screens);
  move(frame.topLeft());
  resize(frame.size());
  // Remembering the maximised state lets a restore from the tray or taskbar return maximised.
  m_wasMaximised = reader::StoredWindowState() == SIZE_MAXIMIZED;
  m_sizeState = m_wasMaximised ? SIZE_MAXIMIZED : SIZE_RESTORED;
  if (m_wasMaximised) setWindowState(windowState() | Qt::WindowMaximized);
}

// A first-run path takes the place of the command line; it is loaded only when it names an
// existing file.
void CMainDialog::OpenFirstDocument(const std::vector<std::string>& arguments) {
  const std::string firstRun = reader::TakeFirstRunPath();
  if (!firstRun.empty()) {
    const QString path = QString::fromStdString(firstRun);
    if (QFileInfo(path).isFile()) m_hooks.loadDocument(path);
    return;
  }
  reader::SetCommandLineArguments(arguments);
  m_hooks.openCommandLineFile();
}

// ---------------------------------------------------------------------------------------------
// Commands

void CMainDialog::SetCommandHandler(int id, std::function<void()> handler) {
  // Unknown ids are ignored; each change re-runs the state update so enabling follows whether a
  // handler exists.
  const auto it = m_commands.find(id);
  if (it == m_commands.end()) return;
  it->second.handler = std::move(handler);
  UpdateCommandStates();
}

bool CMainDialog::HasCommandHandler(int id) const {
  const auto it = m_commands.find(id);
  return it != m_commands.end() && static_cast<bool>(it->second.handler);
}

void CMainDialog::RunCommand(int id) {
  const auto it = m_commands.find(id);
  // Unknown, handlerless or disabled commands do nothing.
  if (it == m_commands.end() || !it->second.handler || !it->second.action->isEnabled()) return;
  // A command may close the window; keep the handler alive while it runs.
  const std::function<void()> handler = it->second.handler;
  handler();
}

void CMainDialog::EnableCommand(int id, bool enabled) {
  const auto it = m_commands.find(id);
  if (it == m_commands.end()) return;
  // A command can only be enabled while it has a handler: enabling one without a handler leaves it
  // disabled.
  it->second.action->setEnabled(enabled && static_cast<bool>(it->second.handler));
}

void CMainDialog::CheckCommand(int id, bool checked) {
  // Unknown ids are ignored.
  if (QAction* action = CommandAction(id)) action->setChecked(checked);
}

bool CMainDialog::IsCommandEnabled(int id) const {
  const QAction* action = CommandAction(id);
  return action && action->isEnabled();
}

bool CMainDialog::IsCommandChecked(int id) const {
  const QAction* action = CommandAction(id);
  return action && action->isChecked();
}

QAction* CMainDialog::CommandAction(int id) const {
  const auto it = m_commands.find(id);
  return it == m_commands.end() ? nullptr : it->second.action;
}

void CMainDialog::AddCommandStateHook(std::function<void()> hook) {
  // Hooks run at the end of every state update, after the window's own rules, so their settings
  // win.
  m_stateHooks.push_back(std::move(hook));
  UpdateCommandStates();
}

// Collects the reading, speaking, scroll, full-screen, tag, undo, selection and clipboard inputs;
// ComputeCommandStates turns them into an enabled and checked state per id, and the check is
// applied only to checkable actions.
void CMainDialog::UpdateCommandStates() {
  CommandInputs in;
  in.reading = IsReading;
  in.speakState = reader::SpeakingKind();
  in.autoScroll = AutoScroll;
  in.fullScreen = m_fullScreen;
  in.tagsEnabled = reader::TagsOn();
  in.canUndo = m_editor->document()->isUndoAvailable();
  in.hasSelection = m_editor->textCursor().hasSelection();
  in.clipboardHasText = ClipboardHasText();
  for (const CommandState& state : ComputeCommandStates(in)) {
    EnableCommand(state.id, state.enabled);
    if (QAction* action = CommandAction(state.id); action && action->isCheckable()) action->setChecked(state.checked);
  }
  // The popup Paste follows only reading and the handler, not the clipboard; OnClipboardChanged
  // touches only the main Paste action.
  m_popupPaste->setEnabled(!IsReading && HasCommandHandler(ID_PASTE));

  // Commands whose state does not depend on reading: enabled when they have a handler.
  for (int id : {ID_NEW, ID_OPEN, ID_SAVE, ID_SAVE_AS, ID_EXIT, ID_SHOW_HIDE, ID_OPTIONS,
                 ID_EFFECT_SETTINGS, ID_VOICE_SETTINGS, ID_FONTS_SETTINGS, ID_LANGUAGE,
                 ID_GET_MORE_VOICES, ID_USER_MANUAL, ID_ONLINE_FAQ, ID_GET_SUPPORT, ID_ABOUT}) {
    EnableCommand(id, true);
  }
  // Enabled when any of the recorders SoundRecorderProgram looks for is installed.
  EnableCommand(ID_SOUND_RECORDER, !SoundRecorderProgram().isEmpty());
  EnableCommand(ID_MORVICK, QFileInfo::exists(QString::fromStdString(reader::MorvickPath())));

  for (const auto& hook : m_stateHooks) hook();
}

void CMainDialog::InstallOwnHandlers() {
  SetCommandHandler(ID_EXIT, [this] { Exit(); });
  SetCommandHandler(ID_SHOW_HIDE, [this] { OnToggleMainWindow(); });
  // Undo changes whether more undo is available, so the states are refreshed after it.
  SetCommandHandler(ID_UNDO, [this] {
    m_editor->Undo();
    UpdateCommandStates();
  });
  SetCommandHandler(ID_CUT, [this] { m_editor->Cut(); });
  SetCommandHandler(ID_COPY, [this] { m_editor->copy(); });
  // Plain text only, whatever else the clipboard offers.
  SetCommandHandler(ID_PASTE, [this] {
    const QString text = QApplication::clipboard()->text();
    // An empty clipboard leaves the editor untouched.
    if (!text.isEmpty()) m_editor->ReplaceSelection(text);
  });
  SetCommandHandler(ID_DELETE, [this] {
    // Without a selection Delete does nothing.
    if (m_editor->textCursor().hasSelection()) m_editor->ReplaceSelection(QString());
  });
  SetCommandHandler(ID_USER_MANUAL, [this] {
    // The manual is a local HTML file in the program folder, opened as a file URL; its path is
    // what an error names.
    const QString help = QString::fromStdString(plat::files::ProgramFolder()) + "/Parlanto.html";
    OpenOutside(QUrl::fromLocalFile(help).toString(), help);
  });
  SetCommandHandler(ID_ONLINE_FAQ, [this] {
    // The FAQ page gets the interface language and the version as LangID and Version in its query.
    const QString page =
        QString("%1?LangID=%2&Version=%3").arg(kFaqPage).arg(reader::InterfaceLanguage()).arg(kVersionText);
    OpenOutside(page, page);
  });
  SetCommandHandler(ID_GET_MORE_VOICES, [this] {
    // The two-string arg fills %1 and %2 in one call; the language and version then fill %3 and
    // %4.
    const QString page = QString("%1?Name=%2&LangID=%3&Version=%4")
                             .arg(kVoicesPage, "Parlanto")
                             .arg(reader::InterfaceLanguage())
                             .arg(kVersionText);
    OpenOutside(page, page);
  });
  SetCommandHandler(ID_GET_SUPPORT, [this] { OpenOutside(kSupportMail, kSupportMail); });
  SetCommandHandler(ID_SOUND_RECORDER, [this] {
    const QString program = SoundRecorderProgram();
    StartOutside(program, {}, program);
  });
  SetCommandHandler(ID_MORVICK, [this] {
    const QString program = QString::fromStdString(reader::MorvickPath());
    StartOutside(program, {}, program);
  });
}

// Returns the first of these found on the executable search path, in this order; empty when none
// is.
QString CMainDialog::SoundRecorderProgram() {
  for (const char* name : {"gnome-sound-recorder", "audio-recorder", "audacity", "qarecord"}) {
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty()) return found;
  }
  return {};
}

// An empty program counts as a failure; the error is access denied when the file exists and not
// found otherwise. The ModalScope keeps the tray quiet and hand-overs waiting while the error box
// is up.
void CMainDialog::StartOutside(const QString& program, const QStringList& arguments, const QString& shownName) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool started = !program.isEmpty() && QProcess::startDetached(program, arguments);
  QApplication::restoreOverrideCursor();
  if (!started) {
    SetLastError(QFileInfo::exists(program) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    ModalScope quiet(*this);
    ShowError((Tr("Can not start ") + shownName).toStdString().c_str(), nullptr);
  }
}

// When opening fails without a last error, ERROR_NO_ASSOCIATION is set so the message has a reason
// to show.
void CMainDialog::OpenOutside(const QString& target, const QString& shownName) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool opened = OpenWithDesktop(target);
  QApplication::restoreOverrideCursor();
  if (!opened) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NO_ASSOCIATION);
    ModalScope quiet(*this);
    // What could not be opened, then why.
    ShowError((Tr("Can not open ") + shownName).toStdString().c_str(), nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Clipboard, drop, keys

bool CMainDialog::ClipboardHasText() const {
  // Only non-empty text counts; other clipboard formats alone never enable Paste.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText() && !data->text().isEmpty();
}

void CMainDialog::OnClipboardChanged() {
  // Paste stays off while reading.
  EnableCommand(ID_PASTE, ClipboardHasText() && !IsReading);
}

void CMainDialog::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainDialog::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  OnDropFiles(urls);
}

// Only the first URL is used, and only when it is a local file that exists.
void CMainDialog::OnDropFiles(const QList<QUrl>& urls) {
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  const QString path = urls.first().toLocalFile();
  if (!QFileInfo(path).isFile()) return;
  // The busy scope holds hand-overs and a close back while the save question and the load run;
  // answering No keeps the current document.
  BusyScope busy(*this);
  if (!m_hooks.askSaveChanges()) return;
  m_hooks.loadDocument(path);
}

// The first command in map order whose key matches runs; the key counts as handled even if
// RunCommand does nothing because the command is disabled.
bool CMainDialog::TryTranslateAccelerator(QKeyEvent* key) {
  const QKeySequence pressed(key->keyCombination());
  for (const auto& [id, command] : m_commands) {
    if (command.info->key.empty()) continue;
    const QKeySequence accel(QString::fromUtf8(command.info->key.data(), qsizetype(command.info->key.size())),
                             QKeySequence::PortableText);
    if (accel == pressed) {
      RunCommand(id);
      return true;
    }
  }
  return false;
}

bool CMainDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Status bar resizes re-lay the panes and still reach the status bar.
  if (type == QEvent::Resize && watched == m_statusBar) {
    LayoutStatusPanes();
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only keys in this window's widgets are handled, and none while a modal dialog is active.
  if (!widget || widget->window() != this || QApplication::activeModalWidget()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const QKeySequence pressed(key->keyCombination());
  bool isAccel = false;
  for (const auto& [id, command] : m_commands) {
    if (!command.info->key.empty() &&
        QKeySequence(QString::fromUtf8(command.info->key.data(), qsizetype(command.info->key.size())),
                     QKeySequence::PortableText) == pressed) {
      isAccel = true;
      break;
    }
  }
  // Accepting the override makes the key arrive as a KeyPress, which this filter takes before the
  // widget acts on it.
  if (type == QEvent::ShortcutOverride) {
    // Keep the editor's own bindings from taking the accelerator keys first.
    if (isAccel) event->accept();
    return false;
  }
  if (isAccel) return TryTranslateAccelerator(key);
  // Escape is always swallowed; it leaves full screen only when the window is in it.
  if (key->key() == Qt::Key_Escape) {
    if (m_fullScreen) m_hooks.leaveFullScreen();
    return true;
  }
  // Return and Enter are swallowed everywhere but in the editor and its children, for example in
  // the status bar's combo boxes.
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && widget != m_editor &&
      !m_editor->isAncestorOf(widget)) {
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Layout and status

bool CMainDialog::Layout(bool switchView, bool showReading) {
  // A minimised window is not laid out and reports false.
  if (!m_editor || !m_readingCopy || m_sizeState == SIZE_MINIMIZED) return false;
  // Without a view switch the current reading state decides the view.
  if (!switchView) showReading = IsReading;
  if (showReading) {
    m_textArea->setCurrentWidget(m_readingCopy);
    ScheduleReadingScroll();
  } else {
    m_textArea->setCurrentWidget(m_editor);
    if (switchView) {
      // Going back to the editor empties the reading copy without sending its change signals.
      const QSignalBlocker quiet(m_readingCopy);
      m_readingCopy->clear();
    }
  }
  return true;
}

// The copy lays its text out for its new size when the resize reaches it, after this window's
// own; the word is placed once that is done, and once for a burst of resizes.
void CMainDialog::ScheduleReadingScroll() {
  // The pending flag makes a burst of calls run the scroll once, from the event loop, and only if
  // reading is still shown then.
  if (m_readingScrollPending) return;
  m_readingScrollPending = true;
  QTimer::singleShot(0, this, [this] {
    m_readingScrollPending = false;
    if (IsReading && m_textArea->currentWidget() == m_readingCopy) m_hooks.scrollToCurrentWord();
  });
}

void CMainDialog::SetStatusText(const QString& text, StatusIcon icon) {
  // The text always goes to pane 0; any icon other than Reading or Stopped shows as Ready.
  m_statusBar->SetPaneText(0, text);
  IconId id = IconId::StatusReady;
  if (icon == StatusIcon::Reading) id = IconId::StatusReading;
  else if (icon == StatusIcon::Stopped) id = IconId::StatusStopped;
  m_statusBar->SetPaneIcon(0, ReaderIcon(id));
}

QString CMainDialog::StatusText() const { return m_statusBar->PaneText(0); }

QString CMainDialog::WindowTitle() const { return windowTitle(); }

void CMainDialog::SetWindowTitle(const QString& title) {
  setWindowTitle(title);
  // The tray tooltip follows the title.
  if (m_tray) m_tray->SetTooltip(title);
}

void CMainDialog::EnableCommand(int id, bool enable, int places) {
  // Only Paste has a separate popup action; MainMenu and Toolbar both set the one shared action,
  // since the menu and the toolbar use the same QAction.
  if (id == ID_PASTE && (places & PopupMenu)) m_popupPaste->setEnabled(enable);
  if (places & (MainMenu | Toolbar)) EnableCommand(id, enable);
}

void CMainDialog::OnEditorDblClk() { m_hooks.onEditorDblClk(); }

void CMainDialog::OnEditorRClick() {
  // The editor's popup opens where the mouse pointer is.
  OnEditorRClick(QCursor::pos());
  m_readingCopy->NoteActivity(true);
}

void CMainDialog::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Keeps the current view; while reading, this schedules the word to be placed again for the new
  // size.
  Layout(false, false);
}

// ---------------------------------------------------------------------------------------------
// Window states and the tray

void CMainDialog::RefreshCommandIcons() {
  // Each command icon is drawn again for the current palette.
  for (auto& [id, command] : m_commands)
    if (command.action) command.action->setIcon(CommandIcon(id, palette()));
  if (m_popupPaste) m_popupPaste->setIcon(CommandIcon(ID_PASTE, palette()));
}

void CMainDialog::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A desktop switching between light and dark: the pictures follow.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
    RefreshCommandIcons();
    return;
  }
  if (event->type() != QEvent::WindowStateChange) return;
  const Qt::WindowStates state = windowState();
  // The previous maximised state is taken from the old state only on the change into minimised, so
  // repeated minimise events do not overwrite it.
  if (state & Qt::WindowMinimized) {
    const bool wasMinimised = m_sizeState == SIZE_MINIMIZED;
    if (!wasMinimised) {
      m_wasMaximised = (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized) != 0;
    }
    m_sizeState = SIZE_MINIMIZED;
    // The title bar's minimise button: on to the tray when that is chosen.
    if (!wasMinimised && reader::MinimizeToTray() && m_shown && plat::ui::TrayIcon::Available()) {
      // Going to the tray is posted to the event loop rather than done inside this state-change
      // event.
      QTimer::singleShot(0, this, [this] { HideToTray(); });
    }
    // The full-screen hooks run only on the change into or out of minimised.
    if (!wasMinimised && m_fullScreen) m_hooks.onFullScreenMinimised();
  } else {
    const bool wasMinimised = m_sizeState == SIZE_MINIMIZED;
    m_sizeState = (state & Qt::WindowMaximized) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    if (wasMinimised && m_fullScreen) m_hooks.onFullScreenRestored();
  }
}

// The state is saved before it is marked minimised, since SaveWindowState stores nothing for a
// minimised window.
void CMainDialog::HideToTray() {
  if (!m_shown) return;
  SaveWindowState();
  m_sizeState = SIZE_MINIMIZED;
  // Without a tray the window only minimises: it must stay reachable.
  if (m_tray->HideWindow(this)) m_shown = false;
}

// Marks the window shown and records the restored or maximised size state.
void CMainDialog::ShowAndRestore(bool maximised) {
  m_shown = true;
  plat::ui::TrayIcon::RestoreWindow(this, maximised);
  m_sizeState = maximised ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

void CMainDialog::OnSysCommand(int id) {
  // The low four bits are masked off, so SC_CLOSE with any of them set still counts as close.
  switch (id & 0xFFF0) {
    case SC_CLOSE:
      // With close-minimises set, closing takes the minimise path and the window stays.
      if (reader::CloseMinimizes()) OnSysCommand(SC_MINIMIZE);
      else Close(false);
      return;
    case SC_MINIMIZE:
      // The maximised state is remembered only when not already minimised.
      if (m_sizeState != SIZE_MINIMIZED) m_wasMaximised = (m_sizeState == SIZE_MAXIMIZED);
      if (reader::MinimizeToTray()) {
        HideToTray();
      } else {
        showMinimized();
        m_sizeState = SIZE_MINIMIZED;
      }
      return;
    case SC_MAXIMIZE:
      ShowAndRestore(true);
      return;
    case SC_RESTORE:
      // In full screen and not minimised, a restore leaves full screen instead of restoring the
      // frame.
      if (m_fullScreen && m_sizeState != SIZE_MINIMIZED) {
        m_hooks.leaveFullScreen();
        return;
      }
      ShowAndRestore(false);
      return;
    default:
      return;
  }
}

void CMainDialog::OnToggleMainWindow() {
  // A shown, unminimised window is minimised (to the tray or taskbar); otherwise it returns to its
  // previous maximised or normal state and takes the focus.
  if (m_sizeState != SIZE_MINIMIZED && m_shown) {
    OnSysCommand(SC_MINIMIZE);
    return;
  }
  OnSysCommand(m_wasMaximised ? SC_MAXIMIZE : SC_RESTORE);
  if (IsReading) m_hooks.onRestoredWhileReading();
  else m_editor->setFocus();
}

void CMainDialog::OnShowMainWindow() {
  // A visible window is only raised and activated; a hidden or minimised one is restored first,
  // without moving focus to the editor.
  if (m_sizeState != SIZE_MINIMIZED && m_shown) {
    raise();
    activateWindow();
    return;
  }
  OnSysCommand(m_wasMaximised ? SC_MAXIMIZE : SC_RESTORE);
  if (IsReading) m_hooks.onRestoredWhileReading();
}

void CMainDialog::OnTrayDoubleClick() {
  // The tray answers only when TrayAnswers allows it.
  if (!TrayAnswers()) return;
  m_tray->OnActivated(QSystemTrayIcon::DoubleClick);
}

bool CMainDialog::OnTrayContextMenu(const QPoint& at) {
  if (!TrayAnswers()) return false;
  m_trayMenu->popup(at);
  return true;
}

void CMainDialog::OnEditorRClick(const QPoint& globalPos) {
  // States are refreshed first so the popup shows what applies now.
  UpdateCommandStates();
  m_editorMenu->popup(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Modal dialogs, waits and the hand-over

CMainDialog::ModalScope::ModalScope(CMainDialog& window) : m_window(&window) {
  // Each scope raises the modal depth; while it is above zero the tray is quieted and closes and
  // hand-overs wait.
  ++window.m_modalDepth;
  window.UpdateTrayAnswers();
}

CMainDialog::ModalScope::~ModalScope() {
  if (!m_window) return;
  // Leaving any scope re-checks the tray and retries pending requests and a pending close; both
  // check the depths themselves.
  --m_window->m_modalDepth;
  m_window->UpdateTrayAnswers();
  m_window->SchedulePendingRequests();
  m_window->RunPendingClose();
}

void CMainDialog::UpdateTrayAnswers() {
  if (m_tray) m_tray->SetAnswers(TrayAnswers());
}

// The requests run from a zero-delay timer so the code leaving a scope unwinds first; the QPointer
// covers a window destroyed before then.
void CMainDialog::SchedulePendingRequests() {
  if (m_pendingRequests.empty()) return;
  QPointer<CMainDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->RunPendingRequests();
  });
}

// WindowBlocked and WindowUnblocked are what Qt sends this window when an application-modal dialog
// starts and ends.
bool CMainDialog::event(QEvent* event) {
  // Any modal dialog (also one another part opens without a ModalScope) quiets the tray and
  // holds hand-overs back until it has ended.
  if (event->type() == QEvent::WindowBlocked) {
    m_blocked = true;
    UpdateTrayAnswers();
  } else if (event->type() == QEvent::WindowUnblocked) {
    m_blocked = false;
    UpdateTrayAnswers();
    SchedulePendingRequests();
  }
  return QMainWindow::event(event);
}

CMainDialog::BusyScope::BusyScope(CMainDialog& window) : m_window(&window) { ++window.m_busyDepth; }

CMainDialog::BusyScope::~BusyScope() {
  if (m_window) m_window->LeaveBusy();
}

// Only the outermost busy scope's end retries requests and the pending close.
void CMainDialog::LeaveBusy() {
  if (--m_busyDepth > 0) return;
  SchedulePendingRequests();
  RunPendingClose();
}

// Runs only when a close was deferred and no busy or modal scope is left; the close itself is
// posted, keeping the Exit-or-window choice that was asked for.
void CMainDialog::RunPendingClose() {
  if (!m_closePending || m_busyDepth > 0 || m_modalDepth > 0) return;
  m_closePending = false;
  const bool fromExit = m_closePendingFromExit;
  QPointer<CMainDialog> self(this);
  QTimer::singleShot(0, this, [self, fromExit] {
    if (self) self->Close(fromExit);
  });
}

// The dialog runs inside a modal scope, so hand-overs and closes wait until it returns.
int CMainDialog::RunModal(QDialog& dialog) {
  ModalScope quiet(*this);
  return dialog.exec();
}

// The modal hold lasts until the returned pointer is dropped.
std::unique_ptr<CommandWindow::ModalHold> CMainDialog::HoldModal() { return std::make_unique<ModalScope>(*this); }

// The menu bar, toolbar and status bar are shown or hidden together.
void CMainDialog::ShowFrameParts(bool show) {
  menuBar()->setVisible(show);
  if (m_toolbar) m_toolbar->setVisible(show);
  if (m_statusBar) m_statusBar->setVisible(show);
}

void CMainDialog::OnCopyData(const std::uint8_t* data, std::size_t size) {
  // Undecodable data is ignored.
  const std::optional<OpenRequest> request = DecodeOpenRequest(data, size);
  if (!request) return;
  // The sender gets its answer now; the request runs from this window's own loop, after any
  // dialog that is open has ended.
  m_pendingRequests.push_back(*request);
  // While a dialog is up the window is only brought forward; the request runs when the dialog ends
  // and the scope's end or the unblock event schedules it.
  if (m_modalDepth > 0 || m_blocked || QApplication::activeModalWidget()) {
    OnShowMainWindow();
    return;
  }
  SchedulePendingRequests();
}

void CMainDialog::RunPendingRequests() {
  // Stops as soon as anything blocks, for example a request that opens a dialog; the rest stay
  // queued until the next scope end, unblock or busy end schedules them again.
  while (!m_pendingRequests.empty() && m_modalDepth == 0 && !m_blocked &&
         !QApplication::activeModalWidget() && m_busyDepth == 0 && !m_destroyed &&
         !plat::ui::SessionEnding()) {
    const OpenRequest request = m_pendingRequests.front();
    m_pendingRequests.pop_front();
    HandleRequest(request);
  }
}

void CMainDialog::HandleRequest(const OpenRequest& request) {
  // The busy scope keeps a close asked for during this request waiting until it ends.
  BusyScope busy(*this);
  // The close that this request kept from ending has just asked about the text, which is as it was.
  const bool answered =
      std::exchange(m_saveAnswered, false) && m_editor->document()->revision() == m_answeredRevision;
  if (!answered && !m_hooks.askSaveChanges()) return;
  if (request.kind == OPEN_REQUEST_DOCUMENT) {
    // A loaded document starts reading at once; a failed one shows the last error unless the
    // session is ending.
    if (m_hooks.loadDocument(QString::fromStdString(request.second))) {
      m_hooks.onStart();
    } else if (!plat::ui::SessionEnding()) {
      // The same box a first start shows for its command-line document.
      ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, this);
    }
  } else if (request.kind == OPEN_REQUEST_TEXT) {
    // RequestLanguage chooses from the request's, the user's and the default reading language; 0
    // drops the text.
    const int language =
        RequestLanguage(request.languageId, reader::UserLanguage(), reader::DefaultReadingLanguage());
    if (language != 0) m_hooks.readText(QString::fromStdString(request.third), language);
  }
}

// ---------------------------------------------------------------------------------------------
// Closing

void CMainDialog::Exit() { Close(true); }

void CMainDialog::EndSession() {
  // Marks the session as ending, which skips the save question and the settings message in Close.
  m_endingSession = true;
  // Before the window's set-up the start-up itself ends the program (it asks SessionEnding).
  if (m_initialised) Close(true);
}

void CMainDialog::closeEvent(QCloseEvent* event) {
  // Only the close that Close itself starts is accepted.
  if (m_exiting) {
    event->accept();
    return;
  }
  // Every other close from the window system goes through SC_CLOSE, so close-minimises applies to
  // the title bar button too.
  event->ignore();
  // The window system's close: the title bar's button, or the desktop asking.
  OnSysCommand(SC_CLOSE);
}

void CMainDialog::Close(bool fromExit) {
  if (m_exiting || m_destroyed) return;
  // Inside a busy or modal scope the close is only recorded; RunPendingClose runs it when the last
  // scope ends.
  if (m_busyDepth > 0 || m_modalDepth > 0) {
    // A handler is still waiting inside this window: close once it has unwound.
    m_closePending = true;
    m_closePendingFromExit = fromExit;
    return;
  }
  {
    BusyScope busy(*this);
    if (!m_endingSession) {
      // Answering No or Cancel keeps the window open.
      if (!m_hooks.askSaveChanges()) return;
      // A document or text handed over while the question was up was taken: the window stays
      // to open it (the end of this scope runs it), and the text just answered for is not asked
      // about again.
      const bool taken = std::any_of(m_pendingRequests.begin(), m_pendingRequests.end(), [](const OpenRequest& r) {
        return r.kind == OPEN_REQUEST_DOCUMENT || r.kind == OPEN_REQUEST_TEXT;
      });
      if (taken) {
        m_saveAnswered = true;
        m_answeredRevision = m_editor->document()->revision();
        return;
      }
    }
    // The close is decided: from here on a second start finds no window to hand anything to.
    StopTakingRequests();
    m_hooks.onStop();
    // Said at an Exit the user is there for; a logout or kill ends without asking anything.
    if (!SaveWindowState() && !m_endingSession) ShowSettingsNotSavedAtExit(this);
    DestroyOwnedWindows();
  }
  m_closePending = false;
  // Set before close() so closeEvent accepts this close.
  m_exiting = true;
  close();
  // Emitted once the window is closed.
  emit finished();
}

bool CMainDialog::SaveWindowState() {
  // Full screen is no place to come back to: the values of the state before it are kept.
  if (m_sizeState == SIZE_MINIMIZED || m_fullScreen || !m_initialised) return true;
  // A maximised window stores its state with an empty frame string; otherwise the frame is its
  // position and size.
  return reader::StoreWindowState(m_sizeState, m_sizeState == SIZE_MAXIMIZED
                                            ? std::string()
                                            : FormatFrameRectangle(QRect(pos(), size())));
}

void CMainDialog::DestroyOwnedWindows() {
  // Runs once: the tray is hidden and requests stop.
  if (m_destroyed) return;
  m_destroyed = true;
  if (m_tray) m_tray->Hide();
  StopTakingRequests();
}

void CMainDialog::StopTakingRequests() {
  // The number is read before the message window is destroyed, so RemoveRunningHandle gets it
  // together with the handle this one replaced.
  const std::uint32_t handle = WindowNumber();
  if (m_messageWindow) m_messageWindow->Destroy();
  reader::RemoveRunningHandle(handle, m_replacedRunningHandle);
}
