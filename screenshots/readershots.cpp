// The reader's main window with its menus, and the reader's own dialogs.
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>

#include "dialogservice.h"
#include "editorcontrol.h"
#include "featurewiring.h"
#include "fileexportdialog.h"
#include "maindialog.h"
#include "parlantoapp.h"
#include "readersettings.h"
#include "settings.h"
#include "shots.h"

// The stored window state and frame rectangle are set before the main dialog is constructed and
// initialised, so every run starts from the same values instead of whatever the private profile
// held.
void RenderMainWindow() {
  CSettings& settings = ReaderSettings();
  settings.windowState = 0;
  settings.frameRectangle = "0,0,900,560";
  FixLanguageVoiceSettings(settings);
  CMainDialog dialog;
  {
    // The inner block ends the wiring after EndSession and before the dialog it was given is
    // destroyed.
    CFeatureWiring features(dialog, settings);
    dialog.OnInitDialog();
    dialog.Editor()->setPlainText(
        "It was a bright cold day in April, and the clocks were striking thirteen.\n\n"
        "Select a stretch of text and press F6 to hear just that part, or F5 to hear it all.");
    shots::Save(&dialog, "main_window");

    // Each menu of the menu bar, the editor's pop-up menu and the tray menu.
    int index = 0;
    // Only actions that carry a menu are counted, so a bar whose first top entry is "&File" yields
    // main_menu_1_file.png, with the ampersand removed and the text lowered.
    for (QAction* top : dialog.menuBar()->actions()) {
      if (QMenu* menu = top->menu()) {
        // The menus are never popped up through their own exec here, so each is sized to its
        // contents before Save shows it.
        menu->adjustSize();
        shots::Save(menu, QString("main_menu_%1_%2").arg(++index).arg(top->text().remove('&').toLower()));
        menu->hide();
      }
    }
    dialog.UpdateCommandStates();
    dialog.EditorMenu()->adjustSize();
    shots::Save(dialog.EditorMenu(), "editor_menu");
    dialog.EditorMenu()->hide();
    dialog.TrayMenu()->adjustSize();
    shots::Save(dialog.TrayMenu(), "tray_menu");
    dialog.TrayMenu()->hide();
    dialog.EndSession();
  }
}

void RenderFileExportDialog() {
  // Three filters split by "|"; Untitled.tmf is not among the sample files, so the dialog lists
  // the sample folder with a new name filled in.
  CFileExportDialog dialog({}, "Text files(*.txt)|Tag marked files(*.tmf)|All files(*.*)",
                           shots::SampleFolder() + "/Untitled.tmf");
  dialog.resize(640, 420);
  shots::Save(&dialog, "file_export_dialog");
}

void RenderPrintedPage() {
  // The first pages of a printed document, through a PDF printer with the print dialog's defaults.
  struct PdfPrinter : plat::ui::DialogService {
    QString path;
    bool ChoosePrinter(QWidget*, QPrinter& printer) override {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(path);
      return true;
    }
  } service;
  service.path = shots::OutputFolder() + "/printed.pdf";
  // The service is a local, so it is installed only around Print and removed again right after.
  plat::ui::SetDialogs(&service);
  CEditorControl editor;
  QString text;
  // Twelve copies of the sample make a longer document for the page range asked of pdftoppm below.
  for (int i = 0; i < 12; ++i) text += QString(shots::kSample);
  editor.setPlainText(text);
  editor.Print("Sample.txt");
  plat::ui::SetDialogs(nullptr);
  // Pages 1 to 2 at 50 dpi go to files named from the printed_page prefix; a failure is printed
  // but does not count toward the run's failures.
  if (QProcess::execute("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "2", service.path,
                                     shots::OutputFolder() + "/printed_page"}) != 0) {
    std::fprintf(stderr, "pdftoppm could not render %s\n", qPrintable(service.path));
  } else {
    std::printf("  %s/printed_page-*.png\n", qPrintable(shots::OutputFolder()));
  }
}
