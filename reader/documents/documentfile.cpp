#include "documentfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <iterator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "controltags.h"
#include "files.h"
#include "lasterror.h"
#include "sessionend.h"

namespace {

void SetLastErrorFromFile(const QFileDevice& file) {
  switch (file.error()) {
    case QFileDevice::NoError:
      SetLastError(ERROR_SUCCESS);
      break;
    case QFileDevice::PermissionsError:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    case QFileDevice::ResourceError:
      SetLastError(ERROR_DISK_FULL);
      break;
    case QFileDevice::ReadError:
      SetLastError(ERROR_READ_FAULT);
      break;
    case QFileDevice::WriteError:
      // errno still tells the reason of the failed write (no room, no right, ...).
      if (errno != 0) {
        SetLastErrorFromErrno(errno);
      } else {
        SetLastError(ERROR_WRITE_FAULT);
      }
      break;
    case QFileDevice::OpenError:
      if (errno != 0) {
        SetLastErrorFromErrno(errno);
      } else {
        SetLastError(ERROR_OPEN_FAILED);
      }
      break;
    default:
      if (errno != 0) {
        SetLastErrorFromErrno(errno);
      } else {
        SetLastError(ERROR_GEN_FAILURE);
      }
      break;
  }
}

// Whether the process is one of the file's group: its own group or any other it belongs to.
bool InGroup(gid_t group) {
  if (group == ::getegid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether this user may write the file or folder: the system decides by the effective ids and
// every group (and access lists, a read-only mount). Root, whom the mode does not bind, still
// honours a file or folder marked read-only for it. False with the last error set.
bool UserMayWrite(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return SetLastErrorFromErrno(errno), false;
  struct stat st {};
  if (::geteuid() != 0 || ::stat(path.c_str(), &st) != 0) return true;
  const mode_t bit = st.st_uid == 0 ? S_IWUSR : InGroup(st.st_gid) ? S_IWGRP : S_IWOTH;
  if ((st.st_mode & bit) == 0) return SetLastError(ERROR_ACCESS_DENIED), false;
  return true;
}

// UTF-8's byte-order mark.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Position of the file name in a path (behind the last "/").
int NameStart(const QString& path) { return static_cast<int>(path.lastIndexOf(u'/')) + 1; }

DocumentFileStamp StampOf(const struct stat& st, const std::string& name) {
  DocumentFileStamp stamp;
  stamp.known = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  struct stat own {};
  stamp.link = ::lstat(name.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  stamp.named = plat::files::FileNamed(name);
  return stamp;
}

}  // namespace

DocumentFileStamp StampDocumentFile(const QString& path) {
  const std::string name = QFile::encodeName(path).toStdString();
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? StampOf(st, name) : DocumentFileStamp();
}

OutsideChange ChangeSince(const DocumentFileStamp& stamp, const QString& path) {
  if (!stamp.known) return OutsideChange::None;
  const std::string name = QFile::encodeName(path).toStdString();
  struct stat st {};
  // A link now, to another name than the one opened, would aim the save at a file never opened.
  const bool link = ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (link && (!stamp.link || plat::files::FileNamed(name) != stamp.named)) return OutsideChange::Linked;
  if (::stat(name.c_str(), &st) != 0) return errno == ENOENT ? OutsideChange::Deleted : OutsideChange::None;
  if (!S_ISREG(st.st_mode)) return OutsideChange::None;
  const bool same = st.st_dev == stamp.device && st.st_ino == stamp.inode && st.st_size == stamp.size &&
                    st.st_mtim.tv_sec == stamp.modified.tv_sec && st.st_mtim.tv_nsec == stamp.modified.tv_nsec;
  return same ? OutsideChange::None : OutsideChange::Changed;
}

bool ReadDocumentFile(const QString& path, QString& text, DocumentEncoding& encoding, DocumentFileStamp* stamp) {
  QFileInfo info(path);
  if (!info.exists()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // A pipe would hold the window until someone writes to it, a device like /dev/zero never ends:
  // only a regular file opens, and the refusal of anything else says what the name is.
  const std::string name = QFile::encodeName(path).toStdString();
  struct stat st {};
  const int fd = plat::files::OpenRegularFile(name, &st);
  if (fd < 0) return false;
  // Taken before the read: a change while it reads counts as one since.
  const DocumentFileStamp read = StampOf(st, name);
  QFile file;
  errno = 0;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    SetLastErrorFromFile(file);
    return false;
  }
  // Read and decoded a piece at a time: a logout or kill while a large file is read is served
  // between pieces rather than after the whole of it.
  constexpr qsizetype kPiece = 1 << 22;
  QByteArray bytes;
  bytes.reserve(info.size());
  for (;;) {
    if (plat::ui::SessionEnding()) return SetLastError(ERROR_CANCELLED), false;
    errno = 0;
    const QByteArray piece = file.read(kPiece);
    if (file.error() != QFileDevice::NoError) {
      SetLastErrorFromFile(file);
      return false;
    }
    if (piece.isEmpty()) break;
    if (piece.contains('\0')) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    bytes += piece;
  }
  DocumentEncoding enc;
  // The mark says how the bytes are written, as line ends do; a U+FEFF further on is text.
  enc.bom = bytes.startsWith(kByteOrderMark);
  const QByteArrayView body = QByteArrayView(bytes).sliced(enc.bom ? 3 : 0);
  // A piece decoded ends before a character's first byte, so that no character is cut between two.
  QString decoded;
  decoded.reserve(body.size());
  bool valid = true;
  for (qsizetype from = 0; from < body.size() && valid;) {
    if (plat::ui::SessionEnding()) return SetLastError(ERROR_CANCELLED), false;
    qsizetype to = std::min(from + kPiece, body.size());
    for (int back = 0; back < 3 && to < body.size() && (static_cast<unsigned char>(body[to]) & 0xC0) == 0x80; ++back)
      --to;
    // A U+FEFF that starts a later piece is a character of the text like any other.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    decoded += utf8.decode(body.sliced(from, to - from));
    valid = !utf8.hasError();
    from = to;
  }
  if (!valid) {
    enc.latin1 = true;
    decoded = QString::fromLatin1(body);
  }
  if (plat::ui::SessionEnding()) return SetLastError(ERROR_CANCELLED), false;
  const qsizetype crlf = decoded.count(QLatin1StringView("\r\n"));
  enc.crlf = crlf > 0 && crlf == decoded.count(u'\n') && crlf == decoded.count(u'\r');
  text = decoded;
  encoding = enc;
  if (stamp) *stamp = read;
  return true;
}

namespace {

// The line ends the editor turns into paragraph breaks, in the order it recognises them.
const QStringView kLineEnds[] = {u"\n", u"\r\n", u"\r", u"\u2029", u"\uFDD0", u"\uFDD1"};
constexpr int kLf = 0, kCrLf = 1;

// Which line end starts at p, or -1.
int LineEndAt(const QString& text, qsizetype p) {
  switch (text.at(p).unicode()) {
    case u'\n': return kLf;
    case u'\r': return p + 1 < text.size() && text.at(p + 1) == u'\n' ? kCrLf : 2;
    case 0x2029: return 3;
    case 0xFDD0: return 4;
    case 0xFDD1: return 5;
    default: return -1;
  }
}

}  // namespace

void MarkLineEnds(QTextDocument& document, const QString& fileText) {
  QTextBlock block = document.begin();
  for (qsizetype p = 0; p < fileText.size(); ++p) {
    const int kind = LineEndAt(fileText, p);
    if (kind < 0) continue;
    if (kind == kCrLf) ++p;
    block = block.next();
    if (!block.isValid()) return;
    block.setUserState(kind);
  }
}

QString DocumentFileText(const QTextDocument& document, const DocumentEncoding& encoding) {
  QString out;
  out.reserve(document.characterCount() + document.blockCount());
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) {
      const int kind = block.userState();
      out += kLineEnds[kind >= 0 && kind < int(std::size(kLineEnds)) ? kind : encoding.crlf ? kCrLf : kLf];
    }
    out += block.text();
  }
  return out;
}

QByteArray EncodeDocumentText(const QString& text, const DocumentEncoding& encoding) {
  const QByteArray mark = encoding.bom ? QByteArray(kByteOrderMark) : QByteArray();
  if (encoding.latin1) {
    bool fits = true;
    for (QChar c : text) {
      if (c.unicode() > 0xFF) {
        fits = false;
        break;
      }
    }
    // Characters typed since that one byte cannot hold go out as UTF-8 rather than as "?".
    if (fits) return mark + text.toLatin1();
  }
  return mark + text.toUtf8();
}

bool WriteDocumentFile(const QString& path, const QByteArray& bytes) {
  // A pipe would hold the window in open() until someone reads it; a device or a folder is no
  // document either, and the rename would put the file in its place.
  if (!plat::files::NameTakesAFile(QFile::encodeName(path).toStdString())) return false;
  // A link stands for the document it names, which keeps its place and its mode: the file
  // replaced and the folder that takes the new one are that file's. The temporary file and the
  // rename replace the old file whatever its own mode says, so a file the user may not write is
  // refused here, as is a folder they may not write (for root: one marked read-only).
  const std::string named = plat::files::FileNamed(QFile::encodeName(path).toStdString());
  const std::string folder = plat::files::FolderPart(named).empty() ? "." : plat::files::FolderPart(named);
  struct stat st {};
  if (::stat(named.c_str(), &st) == 0 && !UserMayWrite(named)) return false;
  if (::stat(folder.c_str(), &st) == 0 && !UserMayWrite(folder)) return false;
  if (!plat::files::ReplaceFileWhole(QFile::encodeName(path).toStdString(),
                                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                     plat::files::NewFileMode(), true)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

QString DocumentFileName(const QString& path) { return path.mid(NameStart(path)); }

QString ComposeWindowTitle(const QString& path) {
  QString name = DocumentFileName(path);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  return name + QStringLiteral(" - Parlanto");
}

bool IsTagMarkedPath(const QString& path) {
  return path.right(4).compare(QLatin1StringView(".tmf"), Qt::CaseInsensitive) == 0;
}

QString ProposeSaveName(const QString& path, bool tagsEnabled) {
  QString name = path;
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= NameStart(name)) name.truncate(dot);
  return name + (tagsEnabled ? QStringLiteral(".tmf") : QStringLiteral(".txt"));
}

std::vector<ExportType> ParseExportTypes(const QString& typeList) {
  std::vector<ExportType> types;
  for (const QString& token : typeList.split(u'|', Qt::SkipEmptyParts)) {
    if (types.size() == 20) break;
    ExportType t;
    t.label = token;
    const qsizetype open = token.indexOf(u'(');
    if (open >= 0) {
      const qsizetype close = token.indexOf(u')', open + 1);
      t.pattern = token.mid(open + 1, close < 0 ? -1 : close - open - 1);
    }
    t.extension = t.pattern.mid(1);
    types.push_back(t);
  }
  return types;
}

int InitialTypeIndex(const QString& name, const std::vector<ExportType>& types) {
  const QString file = DocumentFileName(name);
  const qsizetype dot = file.lastIndexOf(u'.');
  if (file.isEmpty() || dot < 0) return 1;
  const QString ext = file.mid(dot);
  for (size_t i = 0; i < types.size(); ++i) {
    if (types[i].extension == ext) return static_cast<int>(i) + 1;
  }
  return 1;
}

QString NameForType(const QString& name, const QString& extension) {
  if (name.isEmpty()) return QStringLiteral("*") + extension;
  const qsizetype dot = name.indexOf(u'.');
  if (dot < 0) return name + extension;
  return name.left(dot) + extension;
}

QString RewriteAudioPaths(const QString& text, const QString& oldFolder, const QString& newFolder) {
  if (QDir::cleanPath(oldFolder) == QDir::cleanPath(newFolder)) return text;
  const QDir oldDir(oldFolder);
  const QDir newDir(newFolder);
  QString out;
  out.reserve(text.size());
  int pos = 0;
  for (const TagSpan& t : FindAllTags(text)) {
    if (t.kind != TagAudio) continue;
    QString path;
    if (!ParseAudioTag(QStringView(text).mid(t.start, t.end - t.start), path) || path.isEmpty())
      continue;
    const QString absolute = QDir::cleanPath(oldDir.absoluteFilePath(path));
    out += QStringView(text).mid(pos, t.start - pos);
    out += WriteAudioTag(newDir.relativeFilePath(absolute));
    pos = t.end;
  }
  out += QStringView(text).mid(pos);
  return out;
}
