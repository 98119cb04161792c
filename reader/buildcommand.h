#pragma once
// The File menu's "&Build...": checks the document's tags, has it saved, runs the build dialog
// over the reading copy and, for MP3 output, the compression dialog; then tells the user how it
// went.
class CDocumentCommands;
class CMainDialog;
class CReadingControl;
class CSettings;

// Gives the main window's Build command its handler. The objects must outlive the window's
// commands.
void InstallBuildCommand(CMainDialog& window, CSettings& settings, CDocumentCommands& documents,
                         CReadingControl& reading);

void OnBuild(CMainDialog& window, CSettings& settings, CDocumentCommands& documents, CReadingControl& reading);
