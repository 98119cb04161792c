#include "textfile.h"

#include <QByteArray>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TextFileResult ReadTextFile(const QString& path, QString* text, std::int64_t maxBytes) {
  const QByteArray name = path.toLocal8Bit();
  if (name.isEmpty()) return TextFileResult::Missing;
  // Non-blocking, so that a pipe without a writer cannot hold the saver at the open.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? TextFileResult::Missing : TextFileResult::Unreadable;
  struct stat st {};
  TextFileResult result = TextFileResult::Read;
  QByteArray bytes;
  if (::fstat(fd, &st) != 0) {
    result = TextFileResult::Unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    result = TextFileResult::NotAFile;
  } else if (st.st_size > maxBytes) {
    result = TextFileResult::TooLarge;
  } else {
    // The file may grow while it is read: one byte more than allowed tells.
    bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
      if (got == bytes.size()) {
        if (got > maxBytes) break;
        bytes.resize(qMin<qsizetype>(bytes.size() * 2, maxBytes + 1));
      }
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = TextFileResult::Unreadable;
        break;
      }
      if (n == 0) break;
      got += n;
    }
    if (result == TextFileResult::Read && got > maxBytes) result = TextFileResult::TooLarge;
    bytes.truncate(got);
  }
  ::close(fd);
  if (result != TextFileResult::Read) return result;

  if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  *text = QString::fromUtf8(bytes);
  return result;
}
