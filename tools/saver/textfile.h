#pragma once
// Reading one of the saver's text files: UTF-8 (bytes that are not UTF-8 become U+FFFD), cut at a
// zero byte, without a leading byte-order mark. Only regular files up to a size the reading
// window can lay out and speak are read; anything else (gone, a folder, a pipe, a device,
// unreadable, too large) is refused without waiting on it.
#include <QString>
#include <cstdint>

enum class TextFileResult { Read, Missing, NotAFile, Unreadable, TooLarge };

// The largest file the saver reads: a long novel, laid out in well under a second.
constexpr std::int64_t kMaxTextFileBytes = 1 << 20;

TextFileResult ReadTextFile(const QString& path, QString* text, std::int64_t maxBytes = kMaxTextFileBytes);
