/*
 * Reads a language file into one buffer, turns its bar-separated texts into key and value pointers
 * into that buffer, sorts them, and answers lookups by binary search. The free Load, Unload and
 * Translate functions share the function-local static table. TranslateInto builds a temporary
 * table for any other language, reading from the global table's folder. The pointers stay valid
 * only until the next Load or Unload replaces or clears the buffer.
 */
#include "languagetable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <QByteArray>

#include "files.h"
#include "lasterror.h"

namespace {

// A language file is a few hundred kilobytes at most; anything far larger is not one.
constexpr off_t kMaxFileSize = 16 << 20;

// An empty string is not a number, so it returns false.
bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  struct stat st {};
  const int fd = plat::files::OpenRegularFile(path, &st);
  if (fd < 0) return false;
  // Files larger than kMaxFileSize are refused with ERROR_INVALID_DATA, and nothing is read.
  const bool ok = st.st_size <= kMaxFileSize;
  if (ok) {
    out->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // A read interrupted by a signal is retried. End of file or any other read error stops early,
    // and the buffer is then cut to what actually arrived.
    while (done < out->size()) {
      ssize_t n = ::read(fd, out->data() + done, out->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    out->resize(done);  // a file that shrank meanwhile gives what is really there
  } else {
    SetLastError(ERROR_INVALID_DATA);
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool LanguageTable::Load(const std::string& suiteFolder, const char* idText) {
  // Unloading first means a failed load leaves the table empty rather than still holding the
  // previous file.
  if (everLoaded_) Unload();
  if (!idText) return false;
  // Unload has already cleared id_, so after this early success Id() is empty.
  if (!*idText || std::strcmp(idText, "1033") == 0) return true;
  // The id becomes part of a path: only a number names a file.
  if (!AllDigits(idText) || std::strlen(idText) > 10) return SetLastError(ERROR_INVALID_NAME), false;

  std::string buffer;
  const std::string path = LanguageFilePath(suiteFolder, idText);
  if (path.empty() || !ReadWholeFile(path, &buffer)) return false;
  buffer_ = std::move(buffer);
  buffer_.push_back('\0');

  // Cut the texts in place: every bar becomes a zero byte; texts alternate English, translation.
  char* p = buffer_.data();
  const size_t size = buffer_.size() - 1;
  // Four states cycle for each pair: before the key, in the key, between key and translation, and
  // in the translation. Each bar moves one step, and the fourth bar stores the pair. Example: in
  // "|Open||Ouvrir|", bar 1 starts the key, bar 2 ends it, bar 3 starts the value and bar 4 stores
  // Open/Ouvrir. Bytes outside the bars are ignored.
  bool inText = false, translation = false;
  const char* key = nullptr;
  const char* value = nullptr;
  // Parsing stops once kMaxPairs pairs are stored, and the rest of the file is ignored.
  for (size_t i = 0; i < size && keys_.size() < kMaxPairs; ++i) {
    if (p[i] != '|') continue;
    p[i] = '\0';
    if (!translation && !inText) {
      key = p + i + 1;
      inText = true;
    } else if (!translation && inText) {
      translation = true;
      inText = false;
    } else if (translation && !inText) {
      value = p + i + 1;
      inText = true;
    } else {
      keys_.push_back(key);
      values_.push_back(*value ? value : key);  // an empty translation stands for the English
      translation = inText = false;
    }
  }

  id_ = idText;
  folder_ = suiteFolder;

  // Selection sort by key (the first of equal keys stays first where it can), then binary search.
  const size_t n = keys_.size();
  // Values are swapped with their keys so the two vectors stay paired by index.
  for (size_t i = 0; i + 1 < n; ++i) {
    size_t best = i;
    for (size_t j = i + 1; j < n; ++j)
      if (std::strcmp(keys_[j], keys_[best]) < 0) best = j;
    std::swap(keys_[i], keys_[best]);
    std::swap(values_[i], values_[best]);
  }
  everLoaded_ = true;
  return true;
}

bool LanguageTable::Unload() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  keys_.clear();
  values_.clear();
  id_.clear();
  folder_.clear();
  // everLoaded_ is never set back to false, so this stays true after the first successful load.
  return everLoaded_;
}

const char* LanguageTable::Translate(const char* english) const {
  if (keys_.empty() || !english) return english;
  // A lower-bound search that ends on the first key not less than english, so among equal keys the
  // first one's value is returned. Example: keys A, B, C and english B. Middle 1 is not less, so
  // high becomes 1. Middle 0 is less, so low becomes 1. The match is at 1.
  size_t low = 0, high = keys_.size() - 1;
  while (low != high) {
    size_t middle = (low + high) / 2;
    if (std::strcmp(keys_[middle], english) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return std::strcmp(keys_[low], english) == 0 ? values_[low] : english;
}

std::string LanguageFilePath(const std::string& suiteFolder, const std::string& idText) {
  const std::string folder = suiteFolder + "/Language/";
  const std::string name = idText + ".lng";
  struct stat st {};
  // Uses lstat, so an exact name that is a symbolic link is returned as it is.
  if (::lstat((folder + name).c_str(), &st) == 0) return folder + name;
  // Files copied from systems that ignore case may be called "1031.LNG"; of several such, the
  // first by name, as the language page lists them.
  std::error_code ec;
  std::string found;
  // A missing or unreadable folder sets ec and gives an empty loop, which ends in the not-found
  // error.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string candidate = entry.path().filename().string();
    // A match has the same length and is equal ignoring ASCII case. Among several matches, the
    // smallest by byte order wins.
    if (candidate.size() == name.size() && ::strcasecmp(candidate.c_str(), name.c_str()) == 0 &&
        (found.empty() || candidate < found))
      found = candidate;
  }
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  return folder + found;
}

LanguageTable& GlobalLanguageTable() {
  static LanguageTable table;
  return table;
}

int LoadLanguageFileFrom(const std::string& suiteFolder, const char* idText) {
  return GlobalLanguageTable().Load(suiteFolder, idText) ? 1 : 0;
}

int LoadLanguageFile(const char* idText) {
  return LoadLanguageFileFrom(plat::files::ProgramFolder(), idText);
}

int UnloadLanguageFile() { return GlobalLanguageTable().Unload() ? 1 : 0; }

std::string GetLanguageFileId() { return GlobalLanguageTable().Id(); }

const char* Translate(const char* english) { return GlobalLanguageTable().Translate(english); }

std::string Translate(const std::string& english) {
  return GlobalLanguageTable().Translate(english.c_str());
}

QString Translate(const QString& english) {
  // An empty table skips the UTF-8 round trip. Otherwise, a pointer back into utf8 means no
  // translation, and the original QString is returned unchanged.
  if (GlobalLanguageTable().Count() == 0) return english;
  const QByteArray utf8 = english.toUtf8();
  const char* t = GlobalLanguageTable().Translate(utf8.constData());
  return t == utf8.constData() ? english : QString::fromUtf8(t);
}

std::string TranslateInto(int languageId, const char* english) {
  if (!english) return {};
  if (languageId == 1033) return english;
  const LanguageTable& global = GlobalLanguageTable();
  // An id equal to the global table's uses that table directly. atoi gives 0 for an empty id.
  if (languageId == std::atoi(global.Id().c_str())) return global.Translate(english);
  const std::string folder =
      global.Folder().empty() ? plat::files::ProgramFolder() : global.Folder();
  LanguageTable other;
  // Load's result is ignored: a missing file leaves other empty, so Translate hands back the
  // English. The text is copied into the returned string before other and its buffer are
  // destroyed.
  other.Load(folder, std::to_string(languageId).c_str());
  return other.Translate(english);
}
