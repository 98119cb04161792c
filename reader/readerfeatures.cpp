/*
 * Ties the main dialog to the reading, document and tag helpers and to the voice-tag, find-screen
 * and options features. It does this by filling the dialog's hooks and command handlers with
 * lambdas that call those helpers through this object. The reading control gets this object as its
 * host and reports back through SetStatus, SetProgress, SetTitle, ShowReadingView and the
 * full-screen and minimised queries. Command states are worked out again from the global reading
 * flags, the editor and the clipboard each time the dialog updates its commands. Every lambda
 * captures this, so the object must stay alive while the dialog can call them.
 */
#include "readerfeatures.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include "buildcommand.h"
#include "commandline.h"
#include "editorcontrol.h"
#include "readerrichedit.h"
#include "statuspanes.h"
#include "trayicon.h"
#include "commands.h"
#include "errortext.h"
#include "fileexportdialog.h"
#include "maindialog.h"
#include "messagebox.h"
#include "readerglue.h"
#include "readingplan.h"
#include "readingstate.h"
#include "settings.h"
#include "speechengine.h"

namespace {

// A double click in the reading copy moves the reading, once the box has selected the word.
class DoubleClickFilter : public QObject {
 public:
  // The callback is stored and runs once for each double click.
  explicit DoubleClickFilter(std::function<void()> onDoubleClick) : m_fn(std::move(onDoubleClick)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // A zero timer delays the callback until the box has handled the click, and returning false
    // lets the event go on to the box.
    if (event->type() == QEvent::MouseButtonDblClick) QTimer::singleShot(0, this, [this] { m_fn(); });
    return false;
  }

 private:
  std::function<void()> m_fn;
};

}  // namespace

CReaderFeatures::CReaderFeatures(CMainDialog& dialog, CSettings& settings)
    : m_dialog(dialog), m_settings(settings) {
  // Built first because the document callbacks below and most hooks call m_reading; this object is
  // passed in as its host.
  m_reading = std::make_unique<CReadingControl>(settings, dialog.Editor(), dialog.ReadingCopy(),
                                                dialog.LanguageCombo(), dialog.VoiceCombo(), *this);
  CDocumentCommands::Callbacks cb;
  cb.isReading = [] { return IsReading; };
  cb.stopReading = [this] { m_reading->OnStop(); };
  cb.resetReadingPositions = [this](int n) { m_reading->ResetPositions(n); };
  cb.setTitle = [this](const QString& title) { SetTitle(title); };
  cb.updateCommandStates = [this] { UpdateCommandStates(); };
  // Runs a dialog with the main window kept quiet for as long as it is open; an export dialog runs
  // through its own DoModal instead of exec.
  cb.runModal = [this](QDialog& d) {
    CMainDialog::ModalScope quiet(m_dialog);
    if (auto* exportDialog = dynamic_cast<CFileExportDialog*>(&d)) return exportDialog->DoModal();
    return d.exec();
  };
  m_documents = std::make_unique<CDocumentCommands>(settings, dialog.Editor(), &dialog, cb);
  m_tags = std::make_unique<CTagCommands>(settings, dialog.Editor(), &dialog, [this] { UpdateCommandStates(); });
  // The program begins with an untitled document, set up once the document and tag helpers both
  // exist.
  m_documents->StartUntitled();

  CMainDialog::Hooks& h = dialog.hooks();
  h.askSaveChanges = [this] { return m_documents->AskSaveChanges(); };
  h.loadDocument = [this](const QString& path) { return m_documents->LoadDocument(path); };
  h.onStart = [this] { m_reading->OnStart(); };
  h.onStop = [this] { m_reading->OnStop(); };
  h.applyLanguageSettings = [this](int id) { return m_reading->ApplyLanguageSettings(id); };
  h.paintReadingColours = [this](int pos, bool force) { return m_reading->PaintReadingColours(pos, force); };
  h.onAutoScroll = [this] { m_reading->OnAutoScroll(); };
  h.openCommandLineFile = [this] { return OpenCommandLineFile(); };
  h.setupStatusPanes = [this] { m_reading->SetupStatusPanes(); };
  h.readText = [this](const QString& text, int languageId) { ReadHandedText(text, languageId); };
  h.scrollToCurrentWord = [this] { m_reading->ScrollToCurrentWord(); };
  h.onRestoredWhileReading = [this] { m_reading->OnRestoredWhileReading(); };
  h.applyStoredFonts = [this] { m_reading->ApplyStoredFonts(); };

  dialog.SetCommandHandler(ID_NEW, [this] { m_documents->OnFileNew(); });
  dialog.SetCommandHandler(ID_OPEN, [this] { m_documents->OnFileOpen(); });
  dialog.SetCommandHandler(ID_SAVE, [this] { m_documents->OnFileSave(); });
  dialog.SetCommandHandler(ID_SAVE_AS, [this] { m_documents->OnFileSaveAs(); });
  dialog.SetCommandHandler(ID_PRINT, [this] { m_documents->OnFilePrint(); });
  dialog.SetCommandHandler(ID_START, [this] { m_reading->OnStart(); });
  dialog.SetCommandHandler(ID_RESUME, [this] { m_reading->OnResume(); });
  dialog.SetCommandHandler(ID_STOP, [this] { m_reading->OnStop(); });
  dialog.SetCommandHandler(ID_JUMP_TO_CURRENT, [this] { m_reading->OnJumpToCurrent(); });
  dialog.SetCommandHandler(ID_SKIP_SENTENCE, [this] { m_reading->OnSkipSentence(); });
  dialog.SetCommandHandler(ID_AUTO_SCROLL, [this] { m_reading->OnAutoScroll(); });
  dialog.SetCommandHandler(ID_ENABLE_TAGS, [this] { m_tags->OnEnableTags(); });
  dialog.SetCommandHandler(ID_NEXT_TAG, [this] { m_tags->OnNextTag(); });
  dialog.SetCommandHandler(ID_PREVIOUS_TAG, [this] { m_tags->OnPreviousTag(); });
  InstallBuildCommand(dialog, settings, *m_documents, *m_reading);
  // ApplyCommandStates runs as part of each command-state update of the dialog.
  dialog.AddCommandStateHook([this] { ApplyCommandStates(); });
  m_voiceTags = std::make_unique<CVoiceTagFeatures>(dialog, settings, *m_reading,
                                                    [this] { return m_documents->DocumentPath(); });
  m_findScreen = std::make_unique<CFindScreenFeatures>(dialog, settings);
  m_options = std::make_unique<COptionsFeatures>(dialog, settings, *m_reading);

  m_dblClickFilter = std::make_unique<DoubleClickFilter>([this] { m_reading->OnReadingDblClk(); });
  // Installed on the viewport, which is where the text box's mouse events arrive.
  dialog.ReadingCopy()->viewport()->installEventFilter(m_dblClickFilter.get());
}

CReaderFeatures::~CReaderFeatures() {
  // The reading copy may already be gone; the filter itself is deleted afterwards with its
  // unique_ptr.
  if (m_dialog.ReadingCopy()) m_dialog.ReadingCopy()->viewport()->removeEventFilter(m_dblClickFilter.get());
}

bool CReaderFeatures::OpenCommandLineFile() {
  const std::string path = CommandLinePath(reader::CommandLineArguments());
  // With no path on the command line, nothing is opened and the result is false.
  if (path.empty()) return false;
  if (!m_documents->LoadDocument(QString::fromStdString(path))) {
    // A failed load shows the last error text and still returns true, because a path was handled;
    // only a document that loaded starts reading.
    reader::ShowLastErrorText(&m_dialog);
  } else {
    m_reading->OnStart();
  }
  return true;
}

void CReaderFeatures::ReadHandedText(const QString& text, int languageId) {
  // Stopping switches auto scrolling off; the new reading keeps it as the old one had it.
  const bool autoScroll = AutoScroll;
  // Auto scrolling was read before this stop because stopping clears AutoScroll.
  if (IsReading) m_reading->OnStop();
  m_documents->TakeHandedText(text);
  m_reading->SelectReadingLanguage(languageId);
  m_reading->OnStart();
  // Auto scroll is turned back on only when it was on before, the new reading is running, and it
  // ended up off.
  if (autoScroll && IsReading && !AutoScroll) m_reading->OnAutoScroll();
}

void CReaderFeatures::ApplyCommandStates() {
  CommandInputs in;
  in.reading = IsReading;
  in.speakState = SpeakState.load();
  in.autoScroll = AutoScroll;
  in.fullScreen = m_dialog.FullScreenMode();
  in.tagsEnabled = m_settings.TagsEnabled != 0;
  in.canUndo = m_dialog.Editor()->document()->isUndoAvailable();
  in.hasSelection = m_dialog.Editor()->textCursor().hasSelection();
  // The clipboard may have no MIME data, which counts as having no text.
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  in.clipboardHasText = clip && clip->hasText();
  for (const CommandState& s : ComputeCommandStates(in)) {
    m_dialog.EnableCommand(s.id, s.enabled);
    // Only commands listed as checkable get a check state; others, and ids with no entry, are only
    // enabled or disabled.
    if (const CommandInfo* info = FindCommand(s.id); info && info->checkable) m_dialog.CheckCommand(s.id, s.checked);
  }
}

void CReaderFeatures::SetTitle(const QString& title) {
  m_dialog.setWindowTitle(title);
  // The tray icon, when there is one, shows the same title as its tooltip.
  if (m_dialog.Tray()) m_dialog.Tray()->SetTooltip(title);
}

QWidget* CReaderFeatures::Window() { return &m_dialog; }

void CReaderFeatures::ShowReadingView(bool reading) { m_dialog.Layout(true, reading); }

void CReaderFeatures::SetStatus(const QString& text, ReadingStatus icon) {
  // Any status other than Reading or Ready shows the stopped icon.
  m_dialog.SetStatusText(text, icon == ReadingStatus::Reading ? StatusIcon::Reading
                               : icon == ReadingStatus::Ready ? StatusIcon::Ready
                                                               : StatusIcon::Stopped);
}

void CReaderFeatures::SetProgress(int percent) {
  // With no progress bar nothing changes.
  if (m_dialog.Progress()) m_dialog.Progress()->setValue(percent);
}

bool CReaderFeatures::IsMinimised() const {
  // Counts as minimised when Qt says so, when the dialog has not been shown yet, or when its
  // recorded size state is minimised.
  return m_dialog.isMinimized() || !m_dialog.Shown() || m_dialog.SizeState() == SIZE_MINIMIZED;
}

bool CReaderFeatures::InFullScreen() const { return m_dialog.FullScreenMode(); }

void CReaderFeatures::LeaveFullScreen() {
  // Without a leave hook nothing happens.
  if (m_dialog.hooks().leaveFullScreen) m_dialog.hooks().leaveFullScreen();
}

void CReaderFeatures::UpdateCommandStates() { m_dialog.UpdateCommandStates(); }

QString CReaderFeatures::DocumentPath() const { return m_documents->DocumentPath(); }
