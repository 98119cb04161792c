#pragma once
// Plain and tag-marked documents on disk: reading, writing, names and titles. The kind of a
// document is its extension alone (".tmf" marks control tags); there is no header.
#include <QByteArray>
#include <QString>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

class QTextDocument;

// How a document's bytes become the editor's text and back again, so that saving an unchanged
// document gives back the bytes that were read.
struct DocumentEncoding {
  bool crlf = false;    // every line ended in CR LF: so do the lines the user adds
  bool latin1 = false;  // the bytes were not UTF-8 and were taken one byte a character
  bool bom = false;     // the file began with a UTF-8 byte-order mark: no character of the text
                        // (never shown, edited or spoken), written back before it
};

// What stood under a document's name when the reader last read or wrote it, so that a save can
// tell a change made from outside since then.
struct DocumentFileStamp {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool link = false;   // the name was a symbolic link
  std::string named;   // the file it stood for, the link followed
};
// The stamp of what the name stands for now; unknown when no file is there.
DocumentFileStamp StampDocumentFile(const QString& path);

// How the name differs from its stamp. A name that now stands for something no document can be
// written to (a folder, a pipe) is left to the save, which refuses it by what it is.
enum class OutsideChange {
  None,
  Changed,  // another file, or the same one written to
  Deleted,  // no file under the name, or under the name the link gives
  Linked,   // a link where there was none, or one to another name
};
OutsideChange ChangeSince(const DocumentFileStamp& stamp, const QString& path);

// Reads the whole file into the text it holds, line ends as they stand. False with the thread's
// last error set: a missing file is not found (nothing is created), a file holding a zero byte is
// ERROR_INVALID_DATA (its text would be cut). `stamp`, when given, gets the stamp of the file
// that was read.
bool ReadDocumentFile(const QString& path, QString& text, DocumentEncoding& encoding,
                      DocumentFileStamp* stamp = nullptr);

// The editor keeps one paragraph break for every line end the file had, whether LF, CR LF, CR or
// a paragraph separator. After the editor took the file's text, this notes on each paragraph
// which line end stood before it, so that DocumentFileText writes each one back as it was.
void MarkLineEnds(QTextDocument& document, const QString& fileText);
// The editor's text as the file holds it: marked line ends as they were, new ones as the
// document's others (CR LF or LF), and every other character as it stands (no-break spaces and
// line separators too, which plain text would change).
QString DocumentFileText(const QTextDocument& document, const DocumentEncoding& encoding);

// The file's bytes for a text that holds its own line ends.
QByteArray EncodeDocumentText(const QString& text, const DocumentEncoding& encoding);

// Writes through a temporary file in the same folder and a rename, so that a failure leaves the
// old file as it was. False with the thread's last error set.
bool WriteDocumentFile(const QString& path, const QByteArray& bytes);

// The part after the last "/".
QString DocumentFileName(const QString& path);
// "name - Parlanto": the file name cut at its last ".".
QString ComposeWindowTitle(const QString& path);
// The extension is ".tmf", without regard to case.
bool IsTagMarkedPath(const QString& path);
// The path with its extension replaced by ".tmf" or ".txt"; a "." in a folder name is not an
// extension.
QString ProposeSaveName(const QString& path, bool tagsEnabled);

// One entry of the save dialog's type list, "Text files(*.txt)".
struct ExportType {
  QString label;      // the entry as given
  QString pattern;    // "*.txt"
  QString extension;  // ".txt"
};
// Splits "Text files(*.txt)|Tag marked files(*.tmf)|All files(*.*)" (at most 20 types).
std::vector<ExportType> ParseExportTypes(const QString& typeList);
// The 1-based type whose extension equals the name's last extension exactly; 1 when none does.
int InitialTypeIndex(const QString& name, const std::vector<ExportType>& types);
// The file name after the type changed to one with this extension: "*" + extension for an empty
// name, name + extension for a name without ".", else the name cut at its first ".".
QString NameForType(const QString& name, const QString& extension);

// Audio tags name their wave files relative to the document's folder: after a move from oldFolder
// to newFolder each path is made absolute against the old folder and relative to the new one.
QString RewriteAudioPaths(const QString& text, const QString& oldFolder, const QString& newFolder);
