#pragma once
// The save dialog of Save As: a list of file types, and a file name whose extension follows the
// chosen type.
#include <QFileDialog>
#include <functional>
#include <vector>

#include "documentfile.h"

class CFileExportDialog : public QFileDialog {
  Q_OBJECT

 public:
  // typeList: "Text files(*.txt)|Tag marked files(*.tmf)|All files(*.*)"; fileName: the proposed
  // path. An empty title leaves the dialog's own.
  CFileExportDialog(const QString& title, const QString& typeList, const QString& fileName,
                    QWidget* parent = nullptr);

  // 1-based index of the chosen type.
  int TypeIndex() const { return m_typeIndex; }
  // The file name as typed in the dialog.
  QString FileNameText() const;
  void SetFileNameText(const QString& name);
  // The type combo changed to the 1-based type index.
  void OnTypeChange(int typeIndex);
  QString ChosenPath() const;

  // Qt's own dialog asks before replacing a file but takes a link to no file yet for a free name:
  // such a name is asked about here, as any taken name is, or refused where no file can be made.
  void accept() override;

  // Runs the dialog modally; tests install a runner that answers in its place.
  int DoModal();
  using Runner = std::function<int(CFileExportDialog&)>;
  static void SetRunner(Runner runner);

 private:
  std::vector<ExportType> m_types;
  int m_typeIndex = 1;
};
