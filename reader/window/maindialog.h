#pragma once
// The reader's main window: editor and reading copy, menu bar, toolbar, status panes, tray icon.
//
// Features that live in other files plug in here:
//   - SetCommandHandler(id, fn): a command runs fn; a command without a handler stays disabled.
//   - AddCommandStateHook(fn): fn runs at the end of every UpdateCommandStates and may enable,
//     disable or check commands with EnableCommand / CheckCommand.
//   - hooks(): the document and reading operations the window itself calls (save question,
//     loading a document, start, stop, voice settings, colours...). Each has a safe default.
//   - RunModal(dialog) / ModalScope: every modal dialog the window runs goes through one of
//     them, so the tray stays quiet and hand-overs wait until the dialog has ended.
//   - BusyScope: a handler that waits (pumps events) holds one, so that closing waits until the
//     handler has unwound.
#include <QMainWindow>
#include <QPointer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "buildcommand.h"
#include "commands.h"
#include "commandwindow.h"
#include "editorowner.h"
#include "fullscreenhost.h"
#include "openrequest.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QStackedWidget;
class CEditorControl;
class CReaderRichEdit;
class CStatusPaneCombo;
class CStatusPaneProgress;
class QToolBar;
class QUrl;

namespace plat::ipc {
class MessageWindow;
}
namespace plat::ui {
class PaneStatusBar;
class TrayIcon;
}

// Status bar panes (indicator ids).
enum : int { PANE_STATUS = 102, PANE_PROGRESS = 103, PANE_LANGUAGE = 104, PANE_VOICE = 105 };

// Status pane 0's icon.
enum class StatusIcon { Reading, Ready, Stopped };

class CMainDialog : public QMainWindow,
                    public CEditorOwner,
                    public CommandWindow,
                    public FullScreenHost,
                    public BuildHost {
  Q_OBJECT

 public:
  struct Hooks {
    // False when the user cancelled (the caller then does nothing more).
    std::function<bool()> askSaveChanges;
    // Opens a document into the editor; false (reason in the last error text) when it failed.
    std::function<bool(const QString& path)> loadDocument;
    std::function<void()> onStart;
    std::function<void()> onStop;
    std::function<bool(int languageId)> applyLanguageSettings;
    std::function<bool(int position, bool force)> paintReadingColours;
    std::function<void()> onAutoScroll;
    // Opens and reads the document named on the command line; false when none was named.
    std::function<bool()> openCommandLineFile;
    // Reading settings and the status bar's combo boxes, once at start.
    std::function<void()> setupStatusPanes;
    // Makes the text of a hand-over the new untitled document in the given language (one that
    // has a record) and reads it: stops a reading under way, keeps auto scrolling as it was.
    std::function<void(const QString& text, int languageId)> readText;
    // Leaves full-screen mode.
    std::function<void()> leaveFullScreen;
    // In full-screen mode the window went to the task bar or the tray, or came back from there.
    std::function<void()> onFullScreenMinimised;
    std::function<void()> onFullScreenRestored;
    // The window came back from the tray or the task bar while reading: repaint the reading
    // colours up to the current word (they are not painted while minimised), bring that word's
    // line to the middle and focus the reading copy.
    std::function<void()> onRestoredWhileReading;
    // A double click in the editor or the reading copy.
    std::function<void()> onEditorDblClk;
    // While reading: the current word's line to the middle of the reading copy (after the copy
    // was shown or resized).
    std::function<void()> scrollToCurrentWord;
    // The stored fonts and colours changed (a fonts page saved them): apply them to the editor
    // and, while reading, to the reading copy.
    std::function<void()> applyStoredFonts;
  };

  explicit CMainDialog(QWidget* parent = nullptr);
  ~CMainDialog() override;

  // Builds the controls, registers the window as the running instance, restores the placement,
  // translates the captions, shows the window and opens the first document. Call once.
  bool OnInitDialog(const std::vector<std::string>& arguments = {});

  Hooks& hooks() { return m_hooks; }
  // Puts back the window's own hooks and command handlers and drops every command state hook:
  // the features call it as they go, so that the window can outlive them.
  void UnplugFeatures();

  // --- Commands ---
  QWidget* Window() override { return this; }
  void SetCommandHandler(int id, std::function<void()> handler) override;
  bool HasCommandHandler(int id) const;
  // Runs a command as the menus do; nothing when it is disabled or has no handler.
  void RunCommand(int id);
  // Sets a command alike in the menu bar, the editor's pop-up menu, the tray menu and the toolbar.
  void EnableCommand(int id, bool enabled);
  void CheckCommand(int id, bool checked);
  bool IsCommandEnabled(int id) const;
  bool IsCommandChecked(int id) const;
  QAction* CommandAction(int id) const;
  void UpdateCommandStates() override;
  void AddCommandStateHook(std::function<void()> hook) override;

  // --- Window ---
  // Places the editor or the reading copy in the text area (see the .cpp).
  bool Layout(bool switchView, bool showReading);
  // False, with the last error set, when the place could not be stored.
  bool SaveWindowState();
  void DestroyOwnedWindows();
  void RegisterRunningHandle();
  void OnSysCommand(int id) override;
  void OnShowMainWindow();
  void OnToggleMainWindow();
  // Closes as Exit does (save question first; Cancel keeps the program running). A document or
  // text handed over while the question is up keeps the window open instead, and is opened.
  void Exit();
  // Closes as Exit does but asks nothing: the desktop is ending the program (logout, kill).
  // Changes not yet saved are not written anywhere.
  void EndSession();
  // The window has been closed for good.
  bool Finished() const override { return m_exiting; }

  // Handles a hand-over record from a second start; malformed records are ignored. While a
  // modal dialog runs the window comes to the front and the request waits for the dialog's end.
  void OnCopyData(const std::uint8_t* data, std::size_t size);

  // Files dropped on the window: the first one is opened (not read aloud) when it exists.
  void OnDropFiles(const QList<QUrl>& urls);

  // --- Modal dialogs and waits ---
  int RunModal(QDialog& dialog) override;
  std::unique_ptr<ModalHold> HoldModal() override;
  class ModalScope : public ModalHold {
   public:
    explicit ModalScope(CMainDialog& window);
    ~ModalScope() override;
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    QPointer<CMainDialog> m_window;
  };
  class BusyScope {
   public:
    explicit BusyScope(CMainDialog& window);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    QPointer<CMainDialog> m_window;
  };
  bool TrayAnswers() const { return m_modalDepth == 0 && !m_blocked; }
  // What the tray icon's double click and its menu do; nothing while a modal dialog runs.
  void OnTrayDoubleClick();
  bool OnTrayContextMenu(const QPoint& at);

  // --- Status bar ---
  void SetStatusText(const QString& text, StatusIcon icon);
  QString StatusText() const;

  // --- Controls ---
  CEditorControl* Editor() const override { return m_editor; }
  CReaderRichEdit* ReadingCopy() const override { return m_readingCopy; }
  CStatusPaneProgress* Progress() const { return m_progress; }
  CStatusPaneCombo* LanguageCombo() const { return m_languageCombo; }
  CStatusPaneCombo* VoiceCombo() const { return m_voiceCombo; }
  QToolBar* ToolBar() const { return m_toolbar; }
  QMenu* EditorMenu() const { return m_editorMenu; }
  QMenu* TrayMenu() const { return m_trayMenu; }
  plat::ui::TrayIcon* Tray() const { return m_tray; }
  plat::ui::PaneStatusBar* StatusBar() const { return m_statusBar; }
  // Shows the editor's context menu at a global position.
  void OnEditorRClick(const QPoint& globalPos);

  // What the editor and the reading copy tell the window.
  void OnEditorDblClk() override;
  void OnEditorRClick() override;
  void OnCommand(int id) override { RunCommand(id); }
  void EnableCommand(int id, bool enable, int places) override;
  QString WindowTitle() const override;
  void SetWindowTitle(const QString& title) override;

  // Window states.
  int SizeState() const override { return m_sizeState; }
  bool WasMaximised() const { return m_wasMaximised; }
  bool Shown() const override { return m_shown; }
  bool FullScreenMode() const override { return m_fullScreen; }
  void SetFullScreenMode(bool on) override { m_fullScreen = on; }
  // How the window comes back from the task bar or the tray.
  void SetWasMaximised(bool maximised) override { m_wasMaximised = maximised; }
  // The menu bar, the toolbar and the status bar.
  void ShowFrameParts(bool show) override;
  // The editor in the text area (the reading copy goes out of sight).
  void ShowEditor() override { Layout(true, false); }

  // The running-instance number of this window (0 before OnInitDialog).
  std::uint32_t WindowNumber() const;
  // The program that the Sound Recorder command starts; empty when none is installed.
  static QString SoundRecorderProgram();

 signals:
  // The window has been closed for good (the program's run ends).
  void finished();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Command {
    const CommandInfo* info = nullptr;
    QAction* action = nullptr;
    std::function<void()> handler;
  };

  void InitControls();
  void BuildActions();
  // The command pictures again in the colours of the palette now in force.
  void RefreshCommandIcons();
  void BuildMenus();
  void BuildToolBar();
  void BuildTray();
  void BuildStatusBar();
  void RestorePlacement();
  void ShowFirst();
  void OpenFirstDocument(const std::vector<std::string>& arguments);
  void InstallOwnHandlers();
  void OnClipboardChanged();
  bool ClipboardHasText() const;
  void HandleRequest(const OpenRequest& request);
  // Takes the window out of the running-instance registration and its message window away, so no
  // second start can hand it anything more; the window itself stays until it is destroyed.
  void StopTakingRequests();
  void RunPendingRequests();
  void UpdateTrayAnswers();
  void SchedulePendingRequests();
  void LeaveBusy();
  void RunPendingClose();
  void LayoutStatusPanes();
  void ScheduleReadingScroll();
  void ShowAndRestore(bool maximised);
  void HideToTray();
  bool TryTranslateAccelerator(QKeyEvent* key);
  // A failure shows "Can not start/open <shownName>: " and the reason.
  void StartOutside(const QString& program, const QStringList& arguments, const QString& shownName);
  void OpenOutside(const QString& target, const QString& shownName);
  void Close(bool fromExit);

  Hooks m_hooks;
  std::map<int, Command> m_commands;
  std::vector<std::function<void()>> m_stateHooks;
  // What the window has of its own, before any feature plugs in.
  Hooks m_ownHooks;
  std::map<int, std::function<void()>> m_ownHandlers;
  // Paste has its own item in the editor's pop-up menu (always enabled there when not reading).
  QAction* m_popupPaste = nullptr;

  QStackedWidget* m_textArea = nullptr;
  CEditorControl* m_editor = nullptr;
  CReaderRichEdit* m_readingCopy = nullptr;
  QToolBar* m_toolbar = nullptr;
  QMenu* m_editorMenu = nullptr;
  QMenu* m_trayMenu = nullptr;
  plat::ui::TrayIcon* m_tray = nullptr;
  plat::ui::PaneStatusBar* m_statusBar = nullptr;
  CStatusPaneProgress* m_progress = nullptr;
  CStatusPaneCombo* m_languageCombo = nullptr;
  CStatusPaneCombo* m_voiceCombo = nullptr;
  std::unique_ptr<plat::ipc::MessageWindow> m_messageWindow;
  // The running reader's number this window wrote over, given back when this one goes.
  std::uint32_t m_replacedRunningHandle = 0;

  int m_sizeState = SIZE_RESTORED;
  bool m_wasMaximised = false;
  bool m_shown = true;
  bool m_fullScreen = false;
  bool m_blocked = false;  // a modal dialog of any kind blocks the window
  bool m_initialised = false;
  bool m_destroyed = false;

  int m_modalDepth = 0;
  int m_busyDepth = 0;
  bool m_closePending = false;
  bool m_closePendingFromExit = false;
  bool m_exiting = false;
  bool m_endingSession = false;
  bool m_readingScrollPending = false;
  std::deque<OpenRequest> m_pendingRequests;
  // A close asked about the text and then stayed for a hand-over: the editor's revision then.
  bool m_saveAnswered = false;
  int m_answeredRevision = 0;
};
