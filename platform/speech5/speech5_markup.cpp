/*
 * Turns the caller's UTF-16 speech text into pieces for the engine: runs of plain text as UTF-8
 * and, when xml is set, silence and bookmark pieces taken from their elements. Each UTF-8 byte of
 * a text piece carries the range of caller units it came from, so engine marks given in UTF-8
 * bytes can be mapped back to UTF-16 positions. ParseSpeechText walks the text once and feeds
 * characters into a TextBuilder. It flushes the builder into a text piece before each silence or
 * bookmark, and once more at the end. Other elements are dropped, and of the entities only &lt and
 * &gt are decoded.
 */
#include "speech5_markup.h"

#include <cstdlib>

#include "speech5.h"

namespace plat::speech5 {
namespace {

// Only ASCII A to Z are folded, so name and attribute matching ignores case just for ASCII
// letters.
char16_t Lower(char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; }

// Only s is lowered, so word must be given in lower case, as "silence", "bookmark", "msec" and
// "mark" are.
bool StartsWithNoCase(std::u16string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(s[i]) != char16_t(word[i])) return false;
  return true;
}

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The element name ends at the first unit not in this set, such as a space, '/' or '>', so
// "<silence msec" gives the name "silence".
bool IsNameChar(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == ':' || c == '.';
}

// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600, written as four bytes. Any lone surrogate becomes U+FFFD, which is
// three bytes.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Collects plain text with the caller's position of each UTF-16 unit.
struct TextBuilder {
  std::u16string text;
  // from[k] and to[k] are the caller's start and end offsets for text[k]; a decoded entity is one
  // unit spanning several caller units.
  std::vector<std::uint32_t> from, to;
  void Add(char16_t c, std::uint32_t f, std::uint32_t t) {
    text += c;
    from.push_back(f);
    to.push_back(t);
  }
  // Converts one character (one unit or a surrogate pair) at a time, so each UTF-8 byte gets the
  // start of the character's first unit and the end of its last. For example, é at caller offset 3
  // gives two bytes, both with from 3 and to 4. An empty builder adds no piece, and clearing
  // afterwards keeps later flushes from repeating text.
  void Flush(std::vector<Piece>* out) {
    if (text.empty()) return;
    Piece p;
    p.kind = Piece::kText;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = 1;
      if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF)
        n = 2;
      std::string bytes = ToUtf8(std::u16string_view(text).substr(i, n));
      for (std::size_t b = 0; b < bytes.size(); ++b) {
        p.byteFrom.push_back(from[i]);
        p.byteTo.push_back(to[i + n - 1]);
      }
      p.utf8 += bytes;
      i += n;
    }
    out->push_back(std::move(p));
    text.clear();
    from.clear();
    to.clear();
  }
};

// The value of attribute name inside an element's text (between "<" and ">"); false if absent.
bool Attribute(std::u16string_view elem, std::string_view name, std::u16string* value) {
  // The name must start elem or follow a space, then come optional spaces, '=', optional spaces
  // and a quote; the value runs to the same quote. A match without '=' or a quote is passed over
  // and the search goes on, but an unclosed quote ends it with false.
  for (std::size_t i = 0; i + name.size() < elem.size(); ++i) {
    if ((i == 0 || IsSpace(elem[i - 1])) && StartsWithNoCase(elem.substr(i), name)) {
      std::size_t j = i + name.size();
      while (j < elem.size() && IsSpace(elem[j])) ++j;
      if (j >= elem.size() || elem[j] != '=') continue;
      ++j;
      while (j < elem.size() && IsSpace(elem[j])) ++j;
      if (j >= elem.size() || (elem[j] != '"' && elem[j] != '\'')) continue;
      char16_t q = elem[j++];
      std::size_t end = elem.find(q, j);
      if (end == std::u16string_view::npos) return false;
      *value = std::u16string(elem.substr(j, end - j));
      return true;
    }
  }
  return false;
}

}  // namespace

// out is cleared first and again on failure, so a failed parse leaves it empty. Every position
// stored is a UTF-16 index into text.
HRESULT ParseSpeechText(std::u16string_view text, bool xml, std::vector<Piece>* out) {
  out->clear();
  TextBuilder tb;
  std::size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    if (xml && c == '<') {
      // An element runs to the first '>' after it. Without one, the whole request fails and
      // nothing is kept.
      std::size_t close = text.find(u'>', i + 1);
      if (close == std::u16string_view::npos) {
        out->clear();
        return SPERR_XML_BAD_SYNTAX;
      }
      std::u16string_view inner = text.substr(i + 1, close - i - 1);
      std::size_t n = 0;
      while (n < inner.size() && IsNameChar(inner[n])) ++n;
      std::u16string_view name = inner.substr(0, n);
      std::u16string value;
      // Only a name of exactly "silence", in any case, with a msec attribute makes a silence.
      // strtoul reads leading digits only, so a value with none gives 0 ms.
      if (name.size() == 7 && StartsWithNoCase(name, "silence") && Attribute(inner.substr(n), "msec", &value)) {
        // Flushing first puts the text before the element into its own piece, ahead of the silence
        // or bookmark in out.
        tb.Flush(out);
        Piece p;
        p.kind = Piece::kSilence;
        p.ms = std::uint32_t(std::strtoul(ToUtf8(value).c_str(), nullptr, 10));
        p.position = std::uint32_t(i);
        out->push_back(std::move(p));
      } else if (name.size() == 8 && StartsWithNoCase(name, "bookmark") &&
                 Attribute(inner.substr(n), "mark", &value)) {
        tb.Flush(out);
        Piece p;
        p.kind = Piece::kBookmark;
        p.mark = ToUtf8(value);
        p.position = std::uint32_t(i);
        out->push_back(std::move(p));
      }
      // Any other element, or one lacking its attribute, is skipped up to its '>'. The text
      // between tags stays, so "<Other x='1'>e</Other>" leaves "e".
      i = close + 1;
      continue;
    }
    // &lt and &gt, with or without ';', become '<' and '>', and the unit maps to the whole entity:
    // "&lt;" at 5 gets from 5 and to 9. Any other '&' stays a plain character.
    if (xml && c == '&' && i + 2 < text.size() + 0 && (text.substr(i + 1, 2) == u"lt" || text.substr(i + 1, 2) == u"gt")) {
      std::size_t len = 3;
      if (i + 3 < text.size() && text[i + 3] == ';') len = 4;
      tb.Add(text[i + 1] == 'l' ? u'<' : u'>', std::uint32_t(i), std::uint32_t(i + len));
      i += len;
      continue;
    }
    tb.Add(c, std::uint32_t(i), std::uint32_t(i + 1));
    ++i;
  }
  tb.Flush(out);
  return S_OK;
}

}  // namespace plat::speech5
