#pragma once
// What the options need of the main window besides its commands: after the sheet or a page has
// closed, the window takes over what was saved (the language and voice boxes, the fonts and
// colours of the editor and the reading copy).
class CReaderRichEdit;
class QComboBox;

class OptionsHost {
 public:
  virtual ~OptionsHost() = default;
  // Null before the status bar is built.
  virtual QComboBox* LanguageCombo() const = 0;
  virtual QComboBox* VoiceCombo() const = 0;
  virtual CReaderRichEdit* ReadingCopy() const = 0;
  // The stored fonts and colours changed: the editor and, while reading, the reading copy show
  // them.
  virtual void ApplyStoredFonts() = 0;
  // The language or voice box shows another choice: the reading takes it over.
  virtual void TakeLanguageChoice() = 0;
  // Where the word being read ends in the reading copy.
  virtual int ReadingWordEnd() const = 0;
};
