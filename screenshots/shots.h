#pragma once
// Helpers of the screenshot renderer, and the render functions that main.cpp lists.
#include <QString>
#include <functional>

class QWidget;

namespace shots {

// Lays the widget out (shown off screen) and saves its picture as <name>.png in the output
// folder; false when it could not be saved.
bool Save(QWidget* widget, const QString& name);
// For a dialog or box that runs its own modal loop: open() starts it; the first modal window
// that comes up is saved as <name>.png and then closed as if cancelled.
bool SaveModal(const QString& name, const std::function<void()>& open);
// Lays the window out and checks it as Save does, without a picture.
void Check(QWidget* window, const QString& name);
// The folder the pictures go to.
QString OutputFolder();
// A folder with a few sample documents, for file dialogs to show.
QString SampleFolder();

// A few lines of sample text.
extern const char kSample[];

}  // namespace shots

// Render functions (each saves one or more pictures).
void RenderMainWindow();
void RenderReadingCopy();
void RenderEditorAndPreviewBox();
void RenderStatusBar();
void RenderColourButtons();
void RenderTreeSheet();
void RenderTransparentPicture();
void RenderWarningDialog();
void RenderTextLabels();
void RenderMessageBox();
void RenderOutputSettings();
void RenderFileExportDialog();
void RenderPrintedPage();
void RenderSonrafel();
void RenderDravelin();
void RenderWordBar();
void RenderVoiceOptions();
void RenderAboutBox();
void RenderBuildAudioDialog();
void RenderDubbingSchemeDialog();
void RenderMp3CompressDialog();
void RenderFindReplaceDialogs();
void RenderFullScreenTitleBar();
void RenderSaverWindow();
void RenderSaverDialogs();
void RenderVoiceSettings();
void RenderInsertTags();
void RenderConvertDialog();
void RenderOptionsSheet();
void RenderOptionsAlone();
