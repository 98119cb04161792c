#pragma once
// The reader's About: its icon, name and version and a link to the maker's web site. The last
// page of the options sheet ("About::About Parlanto"), and alone from the "&About" command.
#include <QString>

#include "treesheet.h"

class CTextLabel;
class QLabel;
class QPushButton;

// A label that opens its target when clicked, drawn as a web link (blue, underlined, the hand).
void ShowAsWebLink(CTextLabel& label, const QString& target);

class CAboutDlg : public plat::ui::PropertyPage {
  Q_OBJECT
 public:
  static const char kWebSite[];

  // Stand-alone by default; the options sheet clears the flag.
  explicit CAboutDlg(QWidget* parent = nullptr);

  void SetStandAlone(bool standAlone) { m_standAlone = standAlone ? 1 : 0; }
  bool StandAlone() const { return m_standAlone != 0; }

  bool OnInitDialog() override;
  void OnOK() override { done(QDialog::Accepted); }
  void OnCancel() override { done(QDialog::Rejected); }

  QLabel* VersionLabel() const { return m_version; }
  CTextLabel* Link() const { return m_link; }
  QPushButton* OkButton() const { return m_okButton; }

 private:
  int m_standAlone = 1;
  QString m_linkText;
  QLabel* m_version = nullptr;
  CTextLabel* m_link = nullptr;
  QPushButton* m_okButton = nullptr;
};
