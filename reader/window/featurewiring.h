#pragma once
// Plugs every feature into the main window: the documents, the reading and its control tags, the
// options, find and replace, full screen and the build. Here the window's hooks and command
// states are tied to them, and the commands of the classes that know nothing of commands get
// their handlers; the options, full screen, Insert Tags and Build give theirs through
// CommandWindow themselves.
#include <memory>

class CDocumentCommands;
class CFindReplace;
class CFullScreen;
class CMainDialog;
class COptionsFeatures;
class CReadingControl;
class CSettings;
class CTagCommands;
class CTagEdit;
class CWindowOptionsHost;
class CWindowReadingHost;
class QObject;
class QString;

class CFeatureWiring {
 public:
  // Call after the window is built and before its OnInitDialog.
  CFeatureWiring(CMainDialog& dialog, CSettings& settings);
  ~CFeatureWiring();

  CDocumentCommands& Documents() { return *m_documents; }
  CReadingControl& Reading() { return *m_reading; }
  CTagCommands& Tags() { return *m_tags; }
  CFindReplace& Find() { return *m_find; }
  CFullScreen& FullScreen() { return *m_fullScreen; }

  // Opens the document named on the command line and reads it; false when none was named.
  bool OpenCommandLineFile();
  // A second start's text: a new untitled document in the given language, read at once.
  void ReadHandedText(const QString& text, int languageId);

 private:
  void PlugDocumentsAndReading();
  void PlugVoiceAndTags();
  void PlugFindAndFullScreen();
  void SetTitle(const QString& title);
  void ApplyCommandStates();

  CMainDialog& m_dialog;
  CSettings& m_settings;
  std::unique_ptr<CDocumentCommands> m_documents;
  std::unique_ptr<CWindowReadingHost> m_readingHost;
  std::unique_ptr<CReadingControl> m_reading;
  std::unique_ptr<CTagCommands> m_tags;
  std::unique_ptr<CTagEdit> m_tagEdit;
  std::unique_ptr<QObject> m_dblClickFilter;
  std::unique_ptr<CFindReplace> m_find;
  std::unique_ptr<CFullScreen> m_fullScreen;
  std::unique_ptr<CWindowOptionsHost> m_optionsHost;
  std::unique_ptr<COptionsFeatures> m_options;
};
