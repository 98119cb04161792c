#pragma once
// The screen saver's "Fonts settings" dialog: for its reading language, the four colours of the
// reading window (background, the word being read, text already read, text not yet read), the
// reading font with a sample in that language, and the typing effect. OK stores the colours, the
// font and the font's line height (measured in a hidden reading box) at once; the typing effect
// goes into the settings object and is stored by the settings dialog's OK. With the typing effect
// on, the unread colour is the background's, so the text not yet read cannot be seen.
#include <QDialog>
#include <QString>

class CReaderRichEdit;
class CTextLabel;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace plat::ui {
class ColourButton;
}
namespace murmora {
class CSettings;
}

class CSaverFontsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSaverFontsDlg(murmora::CSettings& settings, QWidget* parent = nullptr);

  // Sets m_languageName first: the one language the dialog edits.
  int DoModal();
  bool OnInitDialog();
  void OnSelChangeLanguage();
  void OnSelectFont();
  void OnTypingEffect();
  void OnOK();

  void accept() override { OnOK(); }

  QString m_languageName;
  int m_typingEffect = 0;

  QCheckBox* TypingEffectBox() const { return m_typingEffectBox; }
  plat::ui::ColourButton* BackgroundPicker() const { return m_backgroundPicker; }
  plat::ui::ColourButton* UnreadPicker() const { return m_unreadPicker; }
  CReaderRichEdit* TestBox() const { return m_testBox; }
  CTextLabel* Sample() const { return m_sample; }
  QPushButton* SelectButton() const { return m_selectButton; }
  QPushButton* OkButton() const { return m_okButton; }
  QPushButton* CancelButton() const { return m_cancelButton; }
  QComboBox* LanguageCombo() const { return m_languageCombo; }

 protected:
  // Enter never presses a button here: only a click on OK stores.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Build();
  void ControlsToMembers();
  void MembersToControls();

  murmora::CSettings& m_settings;
  QCheckBox* m_typingEffectBox = nullptr;
  plat::ui::ColourButton* m_backgroundPicker = nullptr;
  plat::ui::ColourButton* m_readingPicker = nullptr;
  plat::ui::ColourButton* m_readPicker = nullptr;
  plat::ui::ColourButton* m_unreadPicker = nullptr;
  CReaderRichEdit* m_testBox = nullptr;
  CTextLabel* m_sample = nullptr;
  QPushButton* m_selectButton = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QComboBox* m_languageCombo = nullptr;
};
