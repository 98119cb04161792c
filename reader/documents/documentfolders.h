#pragma once
// Where documents live: the folder the file dialogs start in and where an untitled document
// belongs. The program folder is for the programs and their data only.
#include <QString>

namespace reader {

// The folder last used in Open or Save As when it still exists, else the user's documents
// folder, else the home folder.
QString DocumentsFolder();
// Keeps the folder of a file just opened or saved as the one the dialogs start in next time.
void RememberDocumentFolder(const QString& filePath);
// The folder Open starts in: the current document's own when it exists, else DocumentsFolder().
QString OpenStartFolder(const QString& documentPath, bool untitled);
// The translated "Untitled" name with ".txt" in DocumentsFolder().
QString UntitledDocumentPath();

}  // namespace reader
