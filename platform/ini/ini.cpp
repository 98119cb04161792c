/*
 * Reads, edits and writes INI profile text kept as a list of raw lines, so lines that are not
 * edited come back byte for byte. Load reads a regular file into memory and passes the bytes to
 * Parse. Parse sets aside a UTF-8 byte order mark, notes whether the first line ends in CRLF, and
 * splits the rest on "\n". Get and Set find a section with FindSection and then a key inside it
 * with FindKey, comparing names case-insensitively (ASCII). Set then replaces or inserts single
 * lines, and Save writes the joined Text after checking what the target is.
 */
#include "ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files.h"
#include "lasterror.h"

namespace plat::ini {
namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  // Only one trailing "\r" from a CRLF line end is dropped, and it is dropped before the blanks,
  // so "A=1 \r" trims to "A=1".
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// "[Name]" (anything after the "]" is ignored).
bool SectionName(std::string_view raw, std::string_view* name) {
  const std::string_view line = Trim(raw);
  if (line.empty() || line.front() != '[') return false;
  const std::size_t close = line.find(']');
  if (close == npos) return false;
  *name = Trim(line.substr(1, close - 1));
  return true;
}

// "Key=Value"; comment lines and section lines are no keys.
bool KeyLine(std::string_view raw, std::string_view* key, std::string_view* value) {
  const std::string_view line = Trim(raw);
  // A leading ";" marks a comment and a leading "[" marks a header, so "[A=B]" is never read as
  // key "[A".
  if (line.empty() || line.front() == ';' || line.front() == '[') return false;
  const std::size_t eq = line.find('=');
  if (eq == npos) return false;
  *key = Trim(line.substr(0, eq));
  // value may be null when only the name is wanted, as FindKey does.
  if (value) *value = Trim(line.substr(eq + 1));
  return true;
}

// At most max bytes, never ending inside a UTF-8 character.
std::string Cut(std::string_view s, std::size_t max) {
  if (s.size() <= max) return std::string(s);
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n));
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != npos; }

bool GoodName(std::string_view s) {
  return !s.empty() && !IsBlank(s.front()) && !IsBlank(s.back()) && !HasLineBreak(s);
}

bool Fail(std::uint32_t code) {
  SetLastError(code);
  return false;
}

bool FailErrno(int err) {
  SetLastErrorFromErrno(err);
  return false;
}

}  // namespace

bool Profile::Load(const std::string& path) {
  // Empties the profile first, so every failure below leaves it empty, as a missing file does.
  Parse({});
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once, so the S_ISREG check can
  // refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A missing file reads as an empty one.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    return FailErrno(errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close can overwrite it.
    const int err = errno;
    ::close(fd);
    return FailErrno(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(plat::files::NotRegularError(st));
  }
  std::string bytes;
  char block[16384];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return FailErrno(err);
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
    // The size is checked after every block, so reading stops at most one block past the limit.
    if (bytes.size() > kMaxFileBytes) {
      ::close(fd);
      return Fail(ERROR_FILE_TOO_LARGE);
    }
  }
  ::close(fd);
  Parse(bytes);
  return true;
}

void Profile::Parse(std::string_view bytes) {
  bom_.clear();
  lines_.clear();
  finalNewline_ = true;
  crlf_ = false;
  // The mark is kept apart so the first line still parses as a header, and Text writes the mark
  // back.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = bytes.substr(0, 3);
    bytes.remove_prefix(3);
  }
  const std::size_t firstBreak = bytes.find('\n');
  // Only the first line end sets crlf_, which decides the end of lines that Set adds. Each "\r"
  // stays inside its line's text, and Trim ignores it.
  crlf_ = firstBreak != npos && firstBreak > 0 && bytes[firstBreak - 1] == '\r';
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // A last piece with no "\n" clears finalNewline_. Input ending in "\n" or empty input leaves
    // it true.
    if (end == npos) {
      lines_.emplace_back(bytes);
      finalNewline_ = false;
      break;
    }
    lines_.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
}

bool Profile::FindSection(std::string_view name, std::size_t* begin, std::size_t* end) const {
  std::string_view found;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // The first matching header wins. Its section runs to the next header line or to the end of
    // the file.
    if (!SectionName(lines_[i], &found) || !SameName(found, name)) continue;
    std::size_t j = i + 1;
    while (j < lines_.size() && !SectionName(lines_[j], &found)) ++j;
    *begin = i;
    *end = j;
    return true;
  }
  return false;
}

std::size_t Profile::FindKey(std::size_t begin, std::size_t end, std::string_view key) const {
  std::string_view found;
  // Starts after the header line at begin.
  for (std::size_t i = begin + 1; i < end; ++i)
    if (KeyLine(lines_[i], &found, nullptr) && SameName(found, key)) return i;
  return npos;
}

std::string Profile::Get(std::string_view section, std::string_view key, std::string_view fallback,
                         std::size_t bufferSize) const {
  // bufferSize - 1 would wrap around for 0.
  if (bufferSize == 0) return {};
  std::size_t begin = 0, end = 0;
  if (FindSection(section, &begin, &end)) {
    const std::size_t at = FindKey(begin, end, key);
    std::string_view name, value;
    // With bufferSize 4, "éé" (4 bytes) is cut to 3 and then back to 2 bytes.
    if (at != npos && KeyLine(lines_[at], &name, &value)) return Cut(value, bufferSize - 1);
  }
  return Cut(fallback, bufferSize - 1);
}

bool Profile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // These rules make the written line parse back to the same section, key and value. A "]" would
  // end the header early, an "=" would split the key, and a leading ";" or "[" would turn the line
  // into a comment or a header.
  if (!GoodName(section) || section.find(']') != npos || !GoodName(key) || key.find('=') != npos ||
      key.front() == ';' || key.front() == '[' || HasLineBreak(value))
    return Fail(ERROR_INVALID_PARAMETER);
  const std::string cr = crlf_ ? "\r" : "";

  std::size_t begin = 0, end = 0;
  const bool haveSection = FindSection(section, &begin, &end);
  if (haveSection) {
    const std::size_t at = FindKey(begin, end, key);
    if (at != npos) {
      // The key keeps its name as the file spells it, and its line its line end.
      std::string_view name;
      KeyLine(lines_[at], &name, nullptr);
      // The replaced line keeps its own "\r", whatever crlf_ says.
      const bool hadCr = !lines_[at].empty() && lines_[at].back() == '\r';
      lines_[at] = std::string(name) + "=" + std::string(value) + (hadCr ? "\r" : "");
      return true;
    }
  }

  // A new key goes after the last line of its section that is not blank; a new section at the
  // end of the file.
  std::vector<std::string> added;
  std::size_t insertAt = lines_.size();
  if (haveSection) {
    insertAt = end;
    while (insertAt > begin + 1 && Trim(lines_[insertAt - 1]).empty()) --insertAt;
  } else {
    added.push_back("[" + std::string(section) + "]" + cr);
  }
  added.push_back(std::string(key) + "=" + std::string(value) + cr);
  // When lines are appended at the very end, an unterminated last line needs a line end. Text
  // supplies the "\n", and in a CRLF file the "\r" is added here.
  if (insertAt == lines_.size()) {
    // The old last line gets the line end it lacked.
    if (!finalNewline_ && !lines_.empty() && crlf_ && lines_.back().back() != '\r') lines_.back() += '\r';
    finalNewline_ = true;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
  return true;
}

std::string Profile::Text() const {
  std::string text = bom_;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    text += lines_[i];
    // Every line but the last gets "\n"; the last gets one only when finalNewline_ is set.
    if (i + 1 < lines_.size() || finalNewline_) text += '\n';
  }
  return text;
}

bool Profile::Save(const std::string& path) const {
  if (path.empty()) return Fail(ERROR_INVALID_NAME);
  // A link stands for the file it names, which is replaced in its own folder.
  const std::string target = plat::files::FileNamed(path);
  struct stat st {};
  // stat follows links; a missing target leaves existed false, and the file is then created.
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) return Fail(plat::files::NotRegularError(st));
  // The rename below would replace a file the user may not write or has made read-only.
  if (existed && ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) return Fail(ERROR_ACCESS_DENIED);

  // The new file keeps the old one's permissions, or a save would quietly change them.
  if (!plat::files::ReplaceFileWhole(path, Text(), plat::files::NewFileMode(), true)) return Fail(GetLastError());
  return true;
}

}  // namespace plat::ini
