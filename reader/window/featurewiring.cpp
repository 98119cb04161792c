/*
 * Builds the main window's features and binds them to its commands and hooks. The constructor's
 * order matters: documents and reading come first because the tag editor, the build command and
 * the options host use them; then voice, tags, find and full screen; then options.
 * ApplyCommandStates recomputes which commands are enabled and checked from the reading state, the
 * editor, the clipboard and the settings. The destructor removes the double-click filter and
 * unplugs the features from the window, because the hooks and handlers it installed capture this.
 */
#include "featurewiring.h"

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
#include "commands.h"
#include "documentcommands.h"
#include "editorcontrol.h"
#include "errortext.h"
#include "fileexportdialog.h"
#include "findreplace.h"
#include "fullscreen.h"
#include "maindialog.h"
#include "messagebox.h"
#include "optionsfeatures.h"
#include "readerrichedit.h"
#include "readingcontrol.h"
#include "readingplan.h"
#include "readingstate.h"
#include "sessionend.h"
#include "settings.h"
#include "speechengine.h"
#include "statuspanes.h"
#include "tagcommands.h"
#include "tagedit.h"
#include "trayicon.h"
#include "voicesettingdlg.h"
#include "windowhosts.h"

namespace {

// A double click in the reading copy moves the reading, once the box has selected the word.
class DoubleClickFilter : public QObject {
 public:
  explicit DoubleClickFilter(std::function<void()> onDoubleClick) : m_fn(std::move(onDoubleClick)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // The call is posted to the next turn of the event loop so the box has already handled the
    // double click and selected the word; returning false lets the event through unchanged.
    if (event->type() == QEvent::MouseButtonDblClick) QTimer::singleShot(0, this, [this] { m_fn(); });
    return false;
  }

 private:
  std::function<void()> m_fn;
};

}  // namespace

CFeatureWiring::CFeatureWiring(CMainDialog& dialog, CSettings& settings) : m_dialog(dialog), m_settings(settings) {
  PlugDocumentsAndReading();
  dialog.AddCommandStateHook([this] { ApplyCommandStates(); });
  PlugVoiceAndTags();
  PlugFindAndFullScreen();
  // The options host wraps the reading control, so it can only be made once
  // PlugDocumentsAndReading has created it.
  m_optionsHost = std::make_unique<CWindowOptionsHost>(dialog, *m_reading);
  m_options = std::make_unique<COptionsFeatures>(dialog, *m_optionsHost, settings);
}

CFeatureWiring::~CFeatureWiring() {
  // The reading copy may be null here, so the filter is only removed when it exists, before
  // m_dblClickFilter is destroyed with this object.
  if (m_dialog.ReadingCopy()) m_dialog.ReadingCopy()->viewport()->removeEventFilter(m_dblClickFilter.get());
  // The window may outlive its features.
  m_dialog.UnplugFeatures();
}

void CFeatureWiring::PlugDocumentsAndReading() {
  CMainDialog& dialog = m_dialog;
  CDocumentCommands::Callbacks cb;
  cb.isReading = [] { return IsReading; };
  cb.stopReading = [this] { m_reading->OnStop(); };
  cb.resetReadingPositions = [this](int n) { m_reading->ResetPositions(n); };
  cb.setTitle = [this](const QString& title) { SetTitle(title); };
  cb.updateCommandStates = [this] { m_dialog.UpdateCommandStates(); };
  cb.runModal = [this](QDialog& d) {
    // The window's modal hold lasts for the dialog's whole run; the export dialog goes through its
    // own DoModal rather than exec.
    const auto quiet = m_dialog.HoldModal();
    if (auto* exportDialog = dynamic_cast<CFileExportDialog*>(&d)) return exportDialog->DoModal();
    return d.exec();
  };
  m_documents = std::make_unique<CDocumentCommands>(m_settings, dialog.Editor(), &dialog, cb);
  m_readingHost = std::make_unique<CWindowReadingHost>(dialog, *m_documents);
  // The reading control talks to the documents through m_readingHost, so m_documents must exist
  // first; StartUntitled runs only once both are in place.
  m_reading = std::make_unique<CReadingControl>(m_settings, dialog.Editor(), dialog.ReadingCopy(),
                                                dialog.LanguageCombo(), dialog.VoiceCombo(), *m_readingHost);
  m_documents->StartUntitled();

  // These hooks reach m_documents and m_reading through this, which is why the destructor unplugs
  // the features from the window.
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
  InstallBuildCommand(dialog, dialog, m_settings, *m_documents, *m_reading);

  m_dblClickFilter = std::make_unique<DoubleClickFilter>([this] { m_reading->OnReadingDblClk(); });
  // The filter goes on the viewport because the scroll area's mouse events arrive there, not on
  // the reading copy itself.
  dialog.ReadingCopy()->viewport()->installEventFilter(m_dblClickFilter.get());
}

void CFeatureWiring::PlugVoiceAndTags() {
  CMainDialog& dialog = m_dialog;
  m_tags = std::make_unique<CTagCommands>(m_settings, dialog.Editor(), &dialog, [this] { m_dialog.UpdateCommandStates(); });
  dialog.SetCommandHandler(ID_ENABLE_TAGS, [this] { m_tags->OnEnableTags(); });
  dialog.SetCommandHandler(ID_NEXT_TAG, [this] { m_tags->OnNextTag(); });
  dialog.SetCommandHandler(ID_PREVIOUS_TAG, [this] { m_tags->OnPreviousTag(); });
  // The path is fetched at each use, so a document saved under another name is seen.
  m_tagEdit = std::make_unique<CTagEdit>(dialog, m_settings, dialog.Editor(), [this] { return m_documents->DocumentPath(); });
  // A double click while reading still goes where it went before.
  auto previous = dialog.hooks().onEditorDblClk;
  // previous was copied in before the slot is replaced, so calling it cannot recurse into this
  // lambda.
  dialog.hooks().onEditorDblClk = [this, previous] {
    if (!IsReading) {
      m_tagEdit->OnEditorDblClk();
    } else if (previous) {
      previous();
    }
  };

  // The voice settings dialog before reading, and on its own command.
  m_reading->SetVoiceDialogRunner([this](CReadingControl::VoiceChoice& choice) {
    // A cancelled dialog returns false with choice unchanged; acceptance writes back voice index,
    // rate and volume.
    CVoiceSettingDlg voiceDialog(m_settings, &m_dialog);
    voiceDialog.SetLanguageName(choice.languageName);
    voiceDialog.SetVoiceIndex(choice.voiceIndex);
    if (m_dialog.RunModal(voiceDialog) != QDialog::Accepted) return false;
    choice.voiceIndex = voiceDialog.VoiceIndex();
    choice.rate = voiceDialog.Rate();
    choice.volume = voiceDialog.Volume();
    return true;
  });
  dialog.SetCommandHandler(ID_VOICE_SETTINGS, [this] { m_reading->OnVoiceSettings(); });
}

void CFeatureWiring::PlugFindAndFullScreen() {
  CMainDialog& dialog = m_dialog;
  m_find = std::make_unique<CFindReplace>(dialog.Editor(), &dialog);
  dialog.SetCommandHandler(ID_FIND, [this] { m_find->OnFind(); });
  dialog.SetCommandHandler(ID_FIND_NEXT, [this] { m_find->OnFindNext(); });
  dialog.SetCommandHandler(ID_REPLACE, [this] { m_find->OnReplace(); });
  // The editor is not searched while it is being read.
  dialog.AddCommandStateHook([this] { m_find->SetSearchEnabled(!IsReading); });

  m_fullScreen = std::make_unique<CFullScreen>(dialog, dialog, m_settings);
  CMainDialog::Hooks& h = dialog.hooks();
  h.leaveFullScreen = [this] { m_fullScreen->Leave(); };
  h.onFullScreenMinimised = [this] { m_fullScreen->OnMinimised(); };
  h.onFullScreenRestored = [this] { m_fullScreen->OnRestored(); };
}

// Returns true whenever the command line named a path, even when loading failed; reading starts
// only after a successful load, and the error box is skipped while the session is ending.
bool CFeatureWiring::OpenCommandLineFile() {
  const std::string path = CommandLinePath(reader::CommandLineArguments());
  if (path.empty()) return false;
  if (!m_documents->LoadDocument(QString::fromStdString(path))) {
    if (!plat::ui::SessionEnding()) ShowMessage(LastErrorText().c_str(), MB_ICONEXCLAMATION, &m_dialog);
  } else {
    m_reading->OnStart();
  }
  return true;
}

void CFeatureWiring::ReadHandedText(const QString& text, int languageId) {
  // Stopping switches auto scrolling off; the new reading keeps it as the old one had it.
  const bool autoScroll = AutoScroll;
  if (IsReading) m_reading->OnStop();
  m_documents->TakeHandedText(text);
  if (plat::ui::SessionEnding()) return;
  m_reading->SelectReadingLanguage(languageId);
  m_reading->OnStart();
  // OnAutoScroll toggles, so it runs only when reading really started and scrolling is still off.
  if (autoScroll && IsReading && !AutoScroll) m_reading->OnAutoScroll();
}

void CFeatureWiring::ApplyCommandStates() {
  // Takes one snapshot of everything ComputeCommandStates needs, then enables each command and
  // sets a check mark only on those FindCommand lists as checkable.
  CommandInputs in;
  in.reading = IsReading;
  in.speakState = SpeakState.load();
  in.autoScroll = AutoScroll;
  in.fullScreen = m_dialog.FullScreenMode();
  in.tagsEnabled = m_settings.TagsEnabled != 0;
  in.canUndo = m_dialog.Editor()->document()->isUndoAvailable();
  in.hasSelection = m_dialog.Editor()->textCursor().hasSelection();
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  // A null mimeData counts as no text on the clipboard.
  in.clipboardHasText = clip && clip->hasText();
  for (const CommandState& s : ComputeCommandStates(in)) {
    m_dialog.EnableCommand(s.id, s.enabled);
    if (const CommandInfo* info = FindCommand(s.id); info && info->checkable) m_dialog.CheckCommand(s.id, s.checked);
  }
}

void CFeatureWiring::SetTitle(const QString& title) {
  m_dialog.setWindowTitle(title);
  // Tray can be null, in which case only the window title is set.
  if (m_dialog.Tray()) m_dialog.Tray()->SetTooltip(title);
}
