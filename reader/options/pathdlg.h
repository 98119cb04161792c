#pragma once
// "Others::Path settings" of the options sheet: the folder of a build's temporary files, chosen
// with the folder picker, opened in the desktop's file manager, with the free space on its
// volume.
#include <QString>
#include <cstdint>

#include "treesheet.h"

class CSettings;
class QLabel;
class QLineEdit;
class QPushButton;

class CPathDlg : public plat::ui::PropertyPage {
  Q_OBJECT
 public:
  explicit CPathDlg(CSettings& settings, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  // The page's "&Save" and the sheet's OK: a folder that does not exist is refused.
  void OnOK() override;
  void OnBrowse();
  void OnExplore();
  void UpdateFreeSpace(const QString& folder);

  // The free-space text for a byte count, as the page shows it.
  static QString FreeSpaceText(const QString& place, std::uint64_t bytes);

  QLineEdit* FolderEdit() const { return m_folderEdit; }
  QLabel* FreeSpaceLabel() const { return m_freeSpace; }
  QPushButton* BrowseButton() const { return m_browseButton; }
  QPushButton* ExploreButton() const { return m_exploreButton; }
  QPushButton* SaveButton() const { return m_saveButton; }

 private:
  void ControlsToMembers();
  void MembersToControls();

  CSettings& m_settings;
  QString m_folder;
  QString m_freeSpaceText;
  QLineEdit* m_folderEdit = nullptr;
  QLabel* m_freeSpace = nullptr;
  QPushButton* m_browseButton = nullptr;
  QPushButton* m_exploreButton = nullptr;
  QPushButton* m_saveButton = nullptr;
};
