#include "textfile.h"

#include <QByteArray>
#include <QStringDecoder>
#include <optional>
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

  *text = DecodeText(bytes);
  return result;
}

QString DecodeText(const QByteArray& bytes) {
  std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
  if (!encoding) {
    // UTF-16 without a byte-order mark: Latin text has a zero in every other byte.
    qsizetype evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
      evenZeros += bytes[i] == '\0';
      oddZeros += bytes[i + 1] == '\0';
    }
    const qsizetype pairs = bytes.size() / 2;
    if (oddZeros * 4 >= pairs && oddZeros > 2 * evenZeros) encoding = QStringConverter::Utf16LE;
    else if (evenZeros * 4 >= pairs && evenZeros > 2 * oddZeros) encoding = QStringConverter::Utf16BE;
    else encoding = QStringConverter::Utf8;
  }
  // The decoder drops the byte-order mark.
  QStringDecoder decoder(*encoding);
  QString text = decoder.decode(bytes);
  // A zero is no character of the text: what follows it is still read.
  text.remove(QChar(u'\0'));
  return text;
}
