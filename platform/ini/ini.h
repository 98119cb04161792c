#pragma once
// Private-profile (INI) files: "[Section]" lines followed by "Key=Value" lines, read and written
// the way the desktop's profile functions do it, so that files made there and here read alike.
//
// - Section and key names are compared without regard to case (ASCII); the first matching
//   section, and in it the first matching key, wins.
// - Blanks around names and values are not part of them; a value is read whole, ";" and all,
//   into a buffer of the caller's size (longer values are cut, on a character boundary).
// - Lines whose first non-blank character is ";" are comments.
// - A write replaces the key's line where it stands or appends the key to its section (the
//   section to the file); every other line, blank and comment lines included, stays as it was,
//   line ends too (new lines take the file's CRLF or LF).
// - A save goes through a temporary file beside the target and a rename, so a crash leaves the
//   old file or the new one, never half of one.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ini {

// Files larger than this are not profiles; reading them is refused.
inline constexpr std::size_t kMaxFileBytes = 1u << 20;

class Profile {
 public:
  // Reads the file. A missing file is an empty profile (true). False, with the thread's last
  // error set, when it exists but cannot be read: no permission, not a regular file, or larger
  // than kMaxFileBytes; the profile is then empty.
  bool Load(const std::string& path);
  // Takes the bytes of a file as they stand.
  void Parse(std::string_view bytes);

  // The value of key in section, cut to bufferSize - 1 bytes; fallback (cut likewise) when the
  // section or the key is missing. bufferSize 0 gives "".
  std::string Get(std::string_view section, std::string_view key, std::string_view fallback,
                  std::size_t bufferSize) const;
  // Sets key in section. False (ERROR_INVALID_PARAMETER) for a section or key that is empty,
  // has blanks at its ends or holds a character that would change the file's lines ("]" in a
  // section, "=" in a key, a line break in either or in the value).
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  // The file's bytes as Save would write them.
  std::string Text() const;
  // Writes Text() through a temporary file in the target's folder and a rename; the target's
  // mode is kept (a new file gets 0666 less the umask) and a symbolic link is written through
  // to its target. False with the thread's last error set; the old file is then untouched.
  bool Save(const std::string& path) const;

 private:
  // [begin, end) of the lines of the first section named name; begin is its header's index.
  bool FindSection(std::string_view name, std::size_t* begin, std::size_t* end) const;
  // The index of the first key line named key in the section's lines, or npos.
  std::size_t FindKey(std::size_t begin, std::size_t end, std::string_view key) const;

  std::string bom_;  // a UTF-8 byte order mark the file began with
  std::vector<std::string> lines_;  // as in the file, without "\n" (a "\r" before it stays)
  bool finalNewline_ = true;  // the last line ended with a line break
  bool crlf_ = false;         // new lines end with "\r\n"
};

}  // namespace plat::ini
