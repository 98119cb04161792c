/*
 * A save dialog whose type list comes from a "|"-separated string, with m_typeIndex holding the
 * chosen type counted from 1. Choosing a type rewrites the name box to that type's extension. The
 * name box is reached through the widget dialog's line edit when there is one, else through
 * selectFile and selectedFiles. accept asks before taking a path that is a link to no file.
 * DoModal hands the dialog to a runner that SetRunner sets for every dialog, or calls exec when
 * none is set.
 */
#include "fileexportdialog.h"

#include <QFileInfo>
#include <QLineEdit>

#include "dialogservice.h"

namespace {
// One runner shared by every dialog; while it is empty, DoModal runs exec() instead.
CFileExportDialog::Runner& TheRunner() {
  static CFileExportDialog::Runner runner;
  return runner;
}
}  // namespace

CFileExportDialog::CFileExportDialog(const QString& title, const QString& typeList,
                                     const QString& fileName, QWidget* parent)
    : QFileDialog(parent), m_types(ParseExportTypes(typeList)) {
  // Our own widget dialog: the name box must follow the type, which a desktop dialog would not.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  if (!title.isEmpty()) setWindowTitle(title);
  QStringList filters;
  for (const ExportType& t : m_types) filters << t.label;
  setNameFilters(filters);
  // With no name given, the box starts as "*" plus the first type's extension, e.g. "*.txt" for
  // "Text files(*.txt)|…".
  if (fileName.isEmpty()) {
    if (!m_types.empty()) SetFileNameText(QStringLiteral("*") + m_types.front().extension);
  } else {
    const QFileInfo info(fileName);
    if (info.absoluteDir().exists()) setDirectory(info.absolutePath());
    SetFileNameText(info.fileName());
    m_typeIndex = InitialTypeIndex(fileName, m_types);
  }
  // Keeps an index outside the list, as with an empty type list, from selecting any filter.
  if (m_typeIndex >= 1 && m_typeIndex <= static_cast<int>(m_types.size())) {
    selectNameFilter(m_types[static_cast<size_t>(m_typeIndex - 1)].label);
  }
  plat::ui::FitFileDialogColumns(*this);
  connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    for (size_t i = 0; i < m_types.size(); ++i) {
      if (m_types[i].label == filter) OnTypeChange(static_cast<int>(i) + 1);
    }
  });
}

QString CFileExportDialog::FileNameText() const {
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) return edit->text();
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : QFileInfo(files.front()).fileName();
}

void CFileExportDialog::SetFileNameText(const QString& name) {
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    edit->setText(name);
  } else {
    selectFile(name);
  }
}

void CFileExportDialog::OnTypeChange(int typeIndex) {
  if (typeIndex < 1 || typeIndex > static_cast<int>(m_types.size())) return;
  m_typeIndex = typeIndex;
  SetFileNameText(NameForType(FileNameText(), m_types[static_cast<size_t>(typeIndex - 1)].extension));
}

QString CFileExportDialog::ChosenPath() const {
  const QStringList files = selectedFiles();
  // When the selection holds no file name, such as a bare folder, the name box is taken against
  // the current folder.
  if (!files.isEmpty() && !QFileInfo(files.front()).fileName().isEmpty()) return files.front();
  return directory().absoluteFilePath(FileNameText());
}

void CFileExportDialog::accept() {
  if (!plat::ui::AgreesToLinkToNoFile(this, ChosenPath(), windowTitle())) return;
  QFileDialog::accept();
}

int CFileExportDialog::DoModal() {
  if (TheRunner()) return TheRunner()(*this);
  return exec();
}

void CFileExportDialog::SetRunner(Runner runner) { TheRunner() = std::move(runner); }
