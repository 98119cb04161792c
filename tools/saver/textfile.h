#pragma once
// Reading one of the saver's text files: UTF-8 (bytes that are not UTF-8 become U+FFFD), or UTF-16
// or UTF-32 as a byte-order mark says, or UTF-16 recognised by its zero bytes; zero bytes are
// dropped, and so is the byte-order mark. Only regular files up to a size the reading
// window can lay out and speak are read; anything else (gone, a folder, a pipe, a device,
// unreadable, too large) is refused without waiting on it.
#include <QByteArray>
#include <QString>
#include <cstdint>

enum class TextFileResult { Read, Missing, NotAFile, Unreadable, TooLarge };

// The largest file the saver reads: a long novel, laid out in well under a second.
constexpr std::int64_t kMaxTextFileBytes = 1 << 20;

// The text of a file's bytes, as above.
QString DecodeText(const QByteArray& bytes);
TextFileResult ReadTextFile(const QString& path, QString* text, std::int64_t maxBytes = kMaxTextFileBytes);
