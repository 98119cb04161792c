#pragma once
// The main window as the reading and the options see it, where they need more than the window
// itself: the open document's path, and the reading that takes over a new language or voice.
#include "optionshost.h"
#include "readingcontrol.h"

class CDocumentCommands;
class CMainDialog;

class CWindowReadingHost : public ReadingHost {
 public:
  CWindowReadingHost(CMainDialog& dialog, const CDocumentCommands& documents);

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
  CMainDialog& m_dialog;
  const CDocumentCommands& m_documents;
};

class CWindowOptionsHost : public OptionsHost {
 public:
  CWindowOptionsHost(CMainDialog& dialog, CReadingControl& reading);

  QComboBox* LanguageCombo() const override;
  QComboBox* VoiceCombo() const override;
  CReaderRichEdit* ReadingCopy() const override;
  void ApplyStoredFonts() override;
  void TakeLanguageChoice() override;
  int ReadingWordEnd() const override;

 private:
  CMainDialog& m_dialog;
  CReadingControl& m_reading;
};
