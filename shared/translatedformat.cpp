/*
 * Checks translated printf formats against their English originals and formats text with them.
 * ArgumentKinds reduces a format to one letter per consumed argument, SameConversions compares the
 * letters of two formats, and CheckedFormat picks the translation only when they match. VFormat
 * then prints the chosen format into a std::string. FormatTranslated and VFormatTranslated look up
 * the translation and run the whole chain; FormatText prints a format without the check.
 */
#include "translatedformat.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "languagetable.h"

namespace {

// Widths and precisions beyond this come from no text of ours: a language file asking for
// "%200000000f" would have a label of that many characters built.
constexpr int kMaxField = 64;

// Skips the digits at p; false when they give more than kMaxField.
bool SkipField(const char*& p) {
  int value = 0;
  // The loop stops as soon as the running value passes kMaxField, so a long run of digits cannot
  // overflow the int: "%65d" fails and "%64d" passes.
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > kMaxField) return false;
  }
  return true;
}

// The kinds of argument a format consumes, one letter per argument; nullopt for a format that
// printf must not be given.
std::optional<std::string> ArgumentKinds(const char* f) {
  if (!f) return std::nullopt;
  // For "%5.*f of %s" the result is "ids": the '*' precision takes an int, then the conversion
  // takes a double, then the string.
  std::string kinds;
  for (const char* p = f; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    // "%%" prints a percent sign and consumes no argument.
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0'", *p)) ++p;
    if (*p == '*') {
      kinds += 'i';
      ++p;
    } else {
      const char* digits = p;
      if (!SkipField(p)) return std::nullopt;
      // A '$' right after the digits marks a positional argument such as "%1$s", which this check
      // cannot match.
      if (*p == '$' && p != digits) return std::nullopt;  // positional arguments
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        kinds += 'i';
        ++p;
      } else if (!SkipField(p)) {
        return std::nullopt;
      }
    }
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
    const char conv = *p;
    if (!conv) return std::nullopt;
    if (std::strchr("diouxXc", conv)) {
      // Char and short arguments are promoted to int, so %hhd, %hd and %d match. %lc takes a
      // wint_t, which is marked 'w'.
      if (length.empty() || length == "h" || length == "hh")
        kinds += 'i';
      else if (length == "l")
        kinds += conv == 'c' ? 'w' : 'l';
      else if (length == "ll" || length == "q")
        kinds += 'L';
      else if (length == "j")
        kinds += 'j';
      else if (length == "z")
        kinds += 'z';
      else if (length == "t")
        kinds += 't';
      else
        return std::nullopt;
    } else if (std::strchr("eEfFgGaA", conv)) {
      if (length.empty() || length == "l")
        kinds += 'd';
      else if (length == "L")
        kinds += 'D';
      else
        return std::nullopt;
    } else if (conv == 's') {
      if (length.empty())
        kinds += 's';
      else if (length == "l")
        kinds += 'S';
      else
        return std::nullopt;
    } else if (conv == 'p' && length.empty()) {
      kinds += 'p';
    } else {
      return std::nullopt;  // %n, unknown conversions
    }
  }
  return kinds;
}

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf consumes the copy, which leaves args intact for the second call when the
  // text does not fit in the small buffer.
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // n excludes the terminator: a 300-character result gets a 301-byte buffer and is then cut back
  // to 300.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

bool SameConversions(const char* english, const char* translated) {
  auto a = ArgumentKinds(english);
  auto b = ArgumentKinds(translated);
  // Two formats that both fail to parse never match.
  return a && b && *a == *b;
}

const char* CheckedFormat(const char* english, const char* translated) {
  return SameConversions(english, translated) ? translated : english;
}

std::string VFormatTranslated(const char* english, va_list args) {
  if (!english) return {};
  return VFormat(CheckedFormat(english, Translate(english)), args);
}

std::string FormatTranslated(const char* english, ...) {
  va_list args;
  va_start(args, english);
  std::string out = VFormatTranslated(english, args);
  va_end(args);
  return out;
}

std::string FormatText(const char* format, ...) {
  if (!format) return {};
  va_list args;
  va_start(args, format);
  std::string out = VFormat(format, args);
  va_end(args);
  return out;
}
