#pragma once
// How text looks in the reader: per reading language the reading copy's five colours and its
// font, and, for all languages, the editor's font. "GUI::Fonts settings" of the options sheet,
// and alone from the "&Fonts settings" command. Each font's line height is measured in a hidden
// reading box of the page; a font too large for it is refused.
#include <QString>

#include "editorformat.h"
#include "treesheet.h"

class CReaderRichEdit;
class CSettings;
class CTextLabel;
class QComboBox;
class QPushButton;
struct LanguageRecord;
namespace plat::ui {
class ColourButton;
}

class CLumetDlg : public plat::ui::PropertyPage {
  Q_OBJECT
 public:
  static constexpr const char* kSampleText = "AaBbYyZz";

  // Stand-alone by default; the options sheet clears the flag.
  explicit CLumetDlg(CSettings& settings, QWidget* parent = nullptr);

  void SetStandAlone(bool standAlone) { m_standAlone = standAlone ? 1 : 0; }
  bool StandAlone() const { return m_standAlone != 0; }
  // The language shown first (a language record's name); empty: the default reading language.
  void SetLanguageName(const QString& name) { m_languageName = name; }

  bool OnInitDialog() override;
  // The save button and the sheet's OK; a stand-alone dialog ends once all is kept.
  void OnOK() override;
  void OnCancel() override;
  void reject() override { OnCancel(); }
  void OnLanguageChange();
  void OnSelectReadingFont();
  void OnSelectEditingFont();
  // Whether anything shown differs from what is stored.
  bool IsChanged();
  bool IsModified() override { return IsChanged(); }
  // Whether this run kept anything (a Yes to the question about another language saves too, so
  // a dialog that ends with Cancel may have kept fonts and colours).
  bool SavedAny() const { return m_savedAny; }

  QComboBox* LanguageBox() const { return m_languageBox; }
  plat::ui::ColourButton* BackgroundButton() const { return m_background; }
  plat::ui::ColourButton* ReadingButton() const { return m_reading; }
  plat::ui::ColourButton* ReadButton() const { return m_read; }
  plat::ui::ColourButton* UnreadButton() const { return m_unread; }
  plat::ui::ColourButton* TaggedButton() const { return m_tagged; }
  CTextLabel* ReadingSample() const { return m_readingSample; }
  CTextLabel* EditingSample() const { return m_editingSample; }
  QPushButton* ReadingSelectButton() const { return m_readingSelect; }
  QPushButton* EditingSelectButton() const { return m_editingSelect; }
  QPushButton* OkButton() const { return m_okButton; }
  QPushButton* CancelButton() const { return m_cancelButton; }

 private:
  void ControlsToMembers();
  void MembersToControls();
  void EnableLanguageControls(bool enable);
  LanguageRecord* ShownLanguage() const;
  // Keeps the shown language's font and colours and the editor's font; false when a font was
  // refused (what was kept before it stays kept).
  bool Save();
  void ChooseFont(CTextLabel* sample);

  CSettings& m_settings;
  QString m_languageName;
  int m_standAlone = 1;
  int m_languageIndex = -1;
  bool m_savedAny = false;

  plat::ui::ColourButton* m_background = nullptr;
  plat::ui::ColourButton* m_reading = nullptr;
  plat::ui::ColourButton* m_read = nullptr;
  plat::ui::ColourButton* m_unread = nullptr;
  plat::ui::ColourButton* m_tagged = nullptr;
  CReaderRichEdit* m_readingMeasure = nullptr;
  CReaderRichEdit* m_editingMeasure = nullptr;
  CTextLabel* m_readingSample = nullptr;
  CTextLabel* m_editingSample = nullptr;
  QPushButton* m_readingSelect = nullptr;
  QPushButton* m_editingSelect = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QComboBox* m_languageBox = nullptr;
};
