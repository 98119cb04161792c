#pragma once
// Plugs the documents, the control tags and the reading into the main window: its commands, its
// hooks and its command states.
#include <memory>

#include "documentcommands.h"
#include "findscreenfeatures.h"
#include "optionsfeatures.h"
#include "readingcontrol.h"
#include "tagcommands.h"
#include "voicetagfeatures.h"

class CMainDialog;
class CSettings;

class CReaderFeatures : public ReadingHost {
 public:
  // Call after the window is built and before its OnInitDialog.
  CReaderFeatures(CMainDialog& dialog, CSettings& settings);
  ~CReaderFeatures() override;

  CDocumentCommands& Documents() { return *m_documents; }
  CReadingControl& Reading() { return *m_reading; }
  CTagCommands& Tags() { return *m_tags; }
  CFindScreenFeatures& FindScreen() { return *m_findScreen; }

  // Opens the document named on the command line and reads it; false when none was named.
  bool OpenCommandLineFile();
  // A second start's text: a new untitled document in the given language, read at once.
  void ReadHandedText(const QString& text, int languageId);

  // ReadingHost
  QWidget* Window() override;
  void ShowReadingView(bool reading) override;
  void SetStatus(const QString& text, ReadingStatus icon) override;
  void SetProgress(int percent) override;
  bool IsMinimised() const override;
  bool InFullScreen() const override;
  void LeaveFullScreen() override;
  void UpdateCommandStates() override;
  QString DocumentPath() const override;

 private:
  void SetTitle(const QString& title);
  void ApplyCommandStates();

  CMainDialog& m_dialog;
  CSettings& m_settings;
  std::unique_ptr<CDocumentCommands> m_documents;
  std::unique_ptr<CReadingControl> m_reading;
  std::unique_ptr<CTagCommands> m_tags;
  std::unique_ptr<QObject> m_dblClickFilter;
  std::unique_ptr<CVoiceTagFeatures> m_voiceTags;
  std::unique_ptr<CFindScreenFeatures> m_findScreen;
  std::unique_ptr<COptionsFeatures> m_options;
};
