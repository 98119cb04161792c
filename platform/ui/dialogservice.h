#pragma once
// The file, folder, font, colour and print dialogs and the desktop opener, behind one replaceable
// service so that headless tests can script the answers.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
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
  // What a caller says of a name chosen in a save dialog: why it refuses it, empty to take it.
  using NameCheck = std::function<QString(const QString& name)>;
  // The file name chosen in a save dialog, empty when cancelled. A name typed without an
  // extension gets defaultSuffix (without its dot; none when empty), and it is that name the
  // dialog asks about when it is taken (a link to no file yet included: AgreesToReplace). A name
  // that cannot take a file (a pipe, a link into a missing folder: files::FileCanBeMade) or that
  // `refuse` refuses is never asked about: its reason is shown and the dialog comes back.
  virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                               const QString& filter, const QString& defaultSuffix,
                               const NameCheck& refuse = {});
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

// Asks, as a save dialog asks, whether the file may be replaced when its name is taken; a link
// to no file yet is a taken name too (what is saved goes to the file it names), which Qt's own
// dialog takes for a free one. True when nothing has the name or the user agrees.
bool AgreesToReplace(QWidget* parent, const QString& file, const QString& caption);
// For a dialog of Qt's own that takes a link to no file yet for a free name: whether what is
// saved may go to the file the link names. One that cannot be made there is refused with a
// message; otherwise the user is asked as AgreesToReplace asks. True for any other name.
bool AgreesToLinkToNoFile(QWidget* parent, const QString& file, const QString& caption);

// The service in use (the real dialogs unless a test installed another).
DialogService& Dialogs();
// Installs a service (not owned); nullptr puts the real dialogs back.
void SetDialogs(DialogService* service);

}  // namespace plat::ui
