#pragma once
// The File menu's "&Build...": checks the document's tags, has it saved, runs the build dialog
// over the reading copy and, for MP3 output, the compression dialog; then tells the user how it
// went.
class CDocumentCommands;
class CEditorControl;
class CReaderRichEdit;
class CReadingControl;
class CSettings;
class CommandWindow;

// What the build needs of the main window besides its commands.
class BuildHost {
 public:
  virtual ~BuildHost() = default;
  virtual CEditorControl* Editor() const = 0;
  // The build reads the saved text from here, out of sight behind the editor.
  virtual CReaderRichEdit* ReadingCopy() const = 0;
  // The editor in the text area again.
  virtual void ShowEditor() = 0;
};

// Gives the main window's Build command its handler. window and host are the same main window;
// the objects must outlive the window's commands.
void InstallBuildCommand(CommandWindow& window, BuildHost& host, CSettings& settings, CDocumentCommands& documents,
                         CReadingControl& reading);

void OnBuild(CommandWindow& window, BuildHost& host, CSettings& settings, CDocumentCommands& documents,
             CReadingControl& reading);
