#include "buildcommand.h"

#include <QTextCursor>

#include "buildaudiodialog.h"
#include "commands.h"
#include "commandwindow.h"
#include "controltags.h"
#include "documentcommands.h"
#include "dubbingschemedialog.h"
#include "editorcontrol.h"
#include "errortext.h"
#include "languagetable.h"
#include "mp3compressdialog.h"
#include "readerrichedit.h"
#include "readingcontrol.h"
#include "settings.h"
#include "warningdialog.h"

namespace {

// english: what failed, in the words of what the user chose.
std::string BuildFailure(const char* english, const std::string& reason) {
  std::string text = Translate(std::string(english));
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace

void InstallBuildCommand(CommandWindow& window, BuildHost& host, CSettings& settings, CDocumentCommands& documents,
                         CReadingControl& reading) {
  window.SetCommandHandler(ID_BUILD, [&] { OnBuild(window, host, settings, documents, reading); });
}

void OnBuild(CommandWindow& commandWindow, BuildHost& host, CSettings& settings, CDocumentCommands& documents,
             CReadingControl& reading) {
  CEditorControl* editor = host.Editor();
  CReaderRichEdit* copy = host.ReadingCopy();
  if (!editor || !copy) return;
  const auto quiet = commandWindow.HoldModal();
  QWidget* window = commandWindow.Window();

  if (settings.TagsEnabled) {
    const int stray = FindStrayTagChar(editor->toPlainText());
    if (stray >= 0) {
      const int answer = ShowMessage("<, > and \\ not in control tags found, do you want to correct them now?",
                                     MB_YESNOCANCEL | MB_ICONQUESTION, window);
      if (answer == IDCANCEL) return;
      if (answer == IDYES) {
        QTextCursor c = editor->textCursor();
        c.setPosition(stray);
        c.setPosition(stray + 1, QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
        editor->setFocus();
        return;
      }
    }
    const QString text = editor->toPlainText();
    const QTextCursor sel = editor->textCursor();
    const bool inTag = !GetTagAtCaret(text, sel.selectionStart(), sel.selectionStart()).isEmpty() ||
                       !GetTagAtCaret(text, sel.selectionEnd(), sel.selectionEnd()).isEmpty();
    if (inTag && settings.showWarning) {
      CWarningDialog warning(window, settings);
      warning.SetMessageText(QString::fromUtf8(
          "Unclosed control tags selected will make Parlanto unable to build the audio output correctly. "
          "Do you want to continue?"));
      if (warning.exec() != QDialog::Accepted) return;
    }
  }

  // An unchanged document is built as it is on disk: one the user may only read builds too, and
  // a writable one keeps its modification time.
  if (documents.NeedsSave()) {
    if (documents.IsUntitled())
      ShowMessage("If you want to build the audio files output, you must save the file first.",
                  MB_ICONINFORMATION, window);
    documents.OnFileSave();
    if (!documents.SaveDone()) return;
  }

  // The build reads the saved text from the reading copy, which stays out of sight behind the
  // editor.
  const QTextCursor kept = editor->textCursor();
  copy->SetTextQuiet(editor->toPlainText());
  copy->SetSelQuiet(kept.selectionStart(), kept.selectionEnd());

  CBuildAudioDialog dialog(settings, copy, window);
  dialog.rate = reading.Rate();
  dialog.volume = reading.Volume();
  dialog.voiceIndex = reading.VoiceIndex();
  dialog.dubbingEnabled = settings.TagsEnabled == 0 && settings.dubbingEnabled == 1 ? 1 : 0;
  dialog.documentPath = documents.DocumentPath();
  dialog.dubbing = SchemeDubbingHook(settings, documents.DocumentPath());
  const int answer = dialog.DoModal();
  std::string built, failure;
  if (answer == IDOK) {
    if (dialog.outputFormatIndex == CBuildAudioDialog::kFormatMp3 && dialog.result == CBuildAudioDialog::kResultBuilt) {
      CMp3CompressDialog compress(settings.programFolder, window);
      compress.MP3FileName = dialog.mp3Name;
      compress.WaveFileName = dialog.waveName;
      compress.OutputFileName = dialog.encoderOutput;
      if (compress.DoModal() == IDOK && dialog.PlaceEncodedOutput()) {
        built = dialog.outputPath + Translate(std::string(" built successfully!"));
      } else {
        // The engine names the hidden file it was to write; the user knows the output.
        failure = BuildFailure("Error occured when compressing to MP3 format", dialog.NamingTheOutput(LastErrorText()));
      }
    }
  } else {
    // Stopped or failed before any compression began, whichever format was chosen.
    failure = BuildFailure("Error occured when building the audio file", LastErrorText());
  }

  settings.dubbingEnabled = dialog.dubbingEnabled;
  // Whatever the engine or a failed stage left of the build's temporaries goes now, before the
  // message: a box the user leaves open keeps no hidden file beside the output.
  dialog.RemoveBuildFiles();
  // The texts are translated already; the box looks them up once more and finds nothing.
  if (!built.empty()) ShowMessage(built.c_str(), MB_ICONINFORMATION, window);
  if (!failure.empty()) ShowMessage(failure.c_str(), MB_ICONEXCLAMATION, window);
  editor->setTextCursor(kept);
  host.ShowEditor();
}
