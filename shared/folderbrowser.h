#pragma once
// The folder picker and the open/save file dialog, one use per object (built on the caller's
// stack). Both go through the dialog service, so tests can answer them.
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

// Folder picker flags as callers pass them.
enum : unsigned {
  BIF_RETURNONLYFSDIRS = 0x0001,
  BIF_RETURNFSANCESTORS = 0x0008,
  BIF_NEWDIALOGSTYLE = 0x0040,
};

// File dialog flags the dialog honours.
enum : unsigned {
  OFN_OVERWRITEPROMPT = 0x0002,
  OFN_HIDEREADONLY = 0x0004,
  OFN_ALLOWMULTISELECT = 0x0200,
};

class CFolderBrowser {
 public:
  // What ShowFileDialog shows; the caller fills it first.
  struct FileDialogFields {
    QWidget* owner = nullptr;
    QString title;
    // "Name(*.ext)|*.ext|Other(*.*)|*.*||": pairs of a shown name and its patterns.
    QString filter;
    QString initialPath;  // folder or file name to start from
    QString defaultExtension;  // added by a save dialog to a name typed without one ("wav")
    unsigned flags = 0;
    // A save dialog's look at a chosen name before it asks about replacing it: why the name is
    // refused, empty to take it.
    std::function<QString(const QString& name)> refuse;
  };

  CFolderBrowser();
  virtual ~CFolderBrowser();
  CFolderBrowser(const CFolderBrowser&) = delete;
  CFolderBrowser& operator=(const CFolderBrowser&) = delete;

  // 1 when the user confirmed (names in FileNames()), 2 on cancel with the last error 0.
  virtual int ShowFileDialog();
  // 1 when a folder was chosen (then GetFolderPath() holds it), else 2 with the folder unchanged.
  // An initial folder that does not exist leaves the picker at its default place.
  int BrowseForFolder(const QString& title, const QString& initialFolder, unsigned flags, QWidget* owner);
  std::string GetFolderPath() const;

  // The filter in the dialogs' own form ("Name (*.ext);;Other (*)").
  static QString DialogFilter(const QString& pipeFilter);

  FileDialogFields fileDialog;
  int openMode = 1;  // 1 open, 0 save
  const QStringList& FileNames() const { return fileNames_; }

 private:
  QStringList fileNames_;
  std::string folder_;
};
