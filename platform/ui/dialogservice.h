#pragma once
// The file, folder, font, colour and print dialogs and the desktop opener, behind one replaceable
// service so that headless tests can script the answers.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QFileDialog;
class QPrinter;
class QWidget;

namespace plat::ui {

class DialogService {
 public:
  virtual ~DialogService() = default;

  // File names chosen in an open dialog (empty when cancelled); `multiple` allows several.
  virtual QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter, bool multiple);
  // The file name chosen in a save dialog, empty when cancelled. A name typed without an
  // extension gets defaultSuffix (without its dot; none when empty), and it is that name the
  // dialog asks about when it exists.
  virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                               const QString& filter, const QString& defaultSuffix);
  // A folder chosen in the folder picker, empty when cancelled.
  virtual QString BrowseForFolder(QWidget* parent, const QString& title, const QString& initial);
  // A font chosen starting from `initial` (face, size and style; no underline or strikeout);
  // nothing when cancelled.
  virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial);
  // A colour chosen starting from `initial`; nothing when cancelled.
  virtual std::optional<QColor> ChooseColour(QWidget* parent, const QColor& initial);
  // Lets the user set up the printer; false when cancelled. An output file that is a pipe, a
  // device or a folder is refused in the dialog, with a message, before anything opens it.
  virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer);
  // Opens a web page, a mail link or a local file with the desktop's handler; false when there
  // is none or it could not open it (see launcher.h).
  virtual bool OpenUrl(const QUrl& url);
};

// Qt's own file dialog, where it is used instead of the desktop's, sizes its columns to what
// they show once it is on screen, rather than cutting sizes and dates at fixed widths.
void FitFileDialogColumns(QFileDialog& dialog);

// The service in use (the real dialogs unless a test installed another).
DialogService& Dialogs();
// Installs a service (not owned); nullptr puts the real dialogs back.
void SetDialogs(DialogService* service);

}  // namespace plat::ui
