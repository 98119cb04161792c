#pragma once
// The language of the programs' interface, chosen among the language files in the program
// folder's "Language" folder (English is built in). "GUI::Language" of the options sheet, and
// alone from the "Language" command. The choice is stored for the next start of every program
// of the suite; the running reader keeps its language, but the desktop and browser entries are
// relabelled in the new one at once.
#include <QString>

#include "treesheet.h"

class CSettings;
class CTextLabel;
class QPushButton;
class QTreeWidget;

class CLangDlg : public plat::ui::PropertyPage {
  Q_OBJECT
 public:
  static constexpr int kLanguageIdRole = Qt::UserRole;
  static const char kLocalizationPage[];

  // In the sheet by default; the "Language" command sets the stand-alone flag.
  explicit CLangDlg(CSettings& settings, QWidget* parent = nullptr);

  void SetStandAlone(bool standAlone) { m_standAlone = standAlone ? 1 : 0; }
  bool StandAlone() const { return m_standAlone != 0; }

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { done(QDialog::Rejected); }
  void reject() override { OnCancel(); }
  // A language other than the one stored is chosen.
  bool IsModified() override;

  QTreeWidget* List() const { return m_list; }
  CTextLabel* Link() const { return m_link; }
  QPushButton* OkButton() const { return m_okButton; }
  QPushButton* CancelButton() const { return m_cancelButton; }

 private:
  void AddRow(int languageId, const QString& name, const QString& version, const QString& author,
              const QString& authorInfo, const QString& picture);

  CSettings& m_settings;
  int m_standAlone = 0;
  int m_storedLanguage = 0;
  QTreeWidget* m_list = nullptr;
  CTextLabel* m_link = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};
