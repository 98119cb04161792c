#include "dialogservice.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <string>

#include "files.h"
#include "fontdialog.h"
#include "lasterror.h"
#include "launcher.h"
#include "messagebox.h"

namespace plat::ui {

namespace {
DialogService* g_installed = nullptr;

// Why no file can be made under the name (FileCanBeMade), naming it; empty when one can.
QString WhyNoFile(const QString& file) {
  if (plat::files::FileCanBeMade(QFile::encodeName(file).toStdString())) return QString();
  return QString::fromStdString(SystemErrorLine(GetLastError())) + u' ' + file;
}
}  // namespace

QStringList DialogService::OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                         const QString& filter, bool multiple) {
  if (multiple) return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
  const QString name = QFileDialog::getOpenFileName(parent, caption, dir, filter);
  return name.isEmpty() ? QStringList() : QStringList{name};
}

QString DialogService::SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                    const QString& filter, const QString& defaultSuffix, const NameCheck& refuse) {
  // The desktop's dialog where there is one, as for Open; Qt's own otherwise, with whole columns.
  QFileDialog dialog(parent, caption, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  // Asked below instead: after the caller's look at the name, and about a link to no file too.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!path.isEmpty()) {
    const QFileInfo info(path);
    if (info.absoluteDir().exists()) dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  FitFileDialogColumns(dialog);
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return QString();
    const QString file = chosen.front();
    // Nothing is asked about a name that could not take the file (a pipe, a link into a folder
    // that is missing...), nor about one the caller refuses.
    QString refusal = WhyNoFile(file);
    if (refusal.isEmpty() && refuse) refusal = refuse(file);
    if (!refusal.isEmpty())
      MessageBox(parent, refusal, dialog.windowTitle(), MB_ICONEXCLAMATION);
    else if (AgreesToReplace(parent, file, dialog.windowTitle()))
      return file;
    // Back to the dialog, on the name chosen, for another.
    dialog.selectFile(file);
  }
}

bool AgreesToReplace(QWidget* parent, const QString& file, const QString& caption) {
  if (!plat::files::NameIsTaken(QFile::encodeName(file).toStdString())) return true;
  const QString question = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                               .arg(QFileInfo(file).fileName());
  return MessageBox(parent, question, caption, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

bool AgreesToLinkToNoFile(QWidget* parent, const QString& file, const QString& caption) {
  if (!plat::files::NameIsTaken(QFile::encodeName(file).toStdString()) || QFileInfo::exists(file)) return true;
  if (const QString refusal = WhyNoFile(file); !refusal.isEmpty()) {
    MessageBox(parent, refusal, caption, MB_ICONEXCLAMATION);
    return false;
  }
  return AgreesToReplace(parent, file, caption);
}

void FitFileDialogColumns(QFileDialog& dialog) {
  // Its widgets exist only once it shows, and only when it is Qt's own.
  QTimer::singleShot(0, &dialog, [&dialog] {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  });
}

QString DialogService::BrowseForFolder(QWidget* parent, const QString& title, const QString& initial) {
  return QFileDialog::getExistingDirectory(parent, title, initial, QFileDialog::ShowDirsOnly);
}

std::optional<QFont> DialogService::ChooseFont(QWidget* parent, const QFont& initial) {
  const std::unique_ptr<QFontDialog> dialog = MakeFontDialog(initial, parent);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  // A stored font keeps face, size, bold and italic only: underline and strikeout, which it
  // cannot keep, are neither offered nor handed back, and the style chosen comes back as the
  // bold and italic that show it.
  return KeptFont(dialog->selectedFont());
}

std::optional<QColor> DialogService::ChooseColour(QWidget* parent, const QColor& initial) {
  const QColor colour = QColorDialog::getColor(initial, parent);
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

namespace {

// Makes a print dialog refuse, with a message and before it opens anything, an output file name
// that is a pipe, a device or a folder, or a link to a file that cannot be made.
void GuardPrintFileName(QPrintDialog& dialog) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
  if (!buttons || !name) return;
  // The dialog's own check opens the file it is to print to, to see that it can be written: a
  // pipe holds it in that open until someone reads, and through a link to no file yet it makes
  // that file and then deletes the link. The name is looked at first.
  if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) return;
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, name] {
    const QString file = name->text();
    if (name->isEnabled() && !file.isEmpty()) {
      if (const QString refusal = WhyNoFile(file); !refusal.isEmpty()) {
        MessageBox(&dialog, refusal, dialog.windowTitle(), MB_ICONEXCLAMATION);
        return;
      }
      // A link to no file yet: what is printed goes to the file it names, once the user agrees.
      if (plat::files::NameIsTaken(QFile::encodeName(file).toStdString()) && !QFileInfo::exists(file)) {
        if (AgreesToReplace(&dialog, file, dialog.windowTitle())) dialog.accept();
        return;
      }
    }
    QMetaObject::invokeMethod(&dialog, "_q_checkFields");
  });
}

}  // namespace

bool DialogService::ChoosePrinter(QWidget* parent, QPrinter& printer) {
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  GuardPrintFileName(dialog);
  return dialog.exec() == QDialog::Accepted;
}

bool DialogService::OpenUrl(const QUrl& url) { return OpenWithLauncher(url); }

DialogService& Dialogs() {
  static DialogService real;
  return g_installed ? *g_installed : real;
}

void SetDialogs(DialogService* service) { g_installed = service; }

}  // namespace plat::ui
