// The speech markup parser: every piece maps back inside the text it came from, in order; each
// character of a text piece is what the text holds at its place (or, in markup, the entity
// written there), and a plain text comes through whole.
#include "fuzzsupport.h"
#include "speech5_markup.h"

namespace {

// UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Expand(data, size);
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  const std::u16string_view view(text);
  for (bool xml : {true, false}) {
    std::vector<plat::speech5::Piece> pieces;
    if (plat::speech5::ParseSpeechText(text, xml, &pieces) < 0) {
      fuzz::Check(xml, "a plain text was refused");
      continue;
    }
    std::uint32_t last = 0;  // pieces and characters come in the order of the text
    for (const auto& piece : pieces) {
      if (piece.kind != plat::speech5::Piece::kText) {
        fuzz::Check(xml && piece.position < text.size() && text[piece.position] == u'<' && piece.position >= last,
                    "element place");
        last = piece.position + 1;
        continue;
      }
      fuzz::Check(piece.byteFrom.size() == piece.utf8.size() && piece.byteTo.size() == piece.utf8.size(),
                  "one place per byte");
      // The bytes of one character share their place.
      for (std::size_t i = 0; i < piece.utf8.size();) {
        const std::uint32_t from = piece.byteFrom[i], to = piece.byteTo[i];
        std::size_t j = i;
        while (j < piece.utf8.size() && piece.byteFrom[j] == from && piece.byteTo[j] == to) ++j;
        fuzz::Check(from >= last && from < to && to <= text.size(), "place in text", std::to_string(from));
        const std::string character = piece.utf8.substr(i, j - i);
        const std::u16string_view source = view.substr(from, to - from);
        const bool same = Utf8(source) == character;
        fuzz::Check(same || (xml && source.front() == u'&'), "a character is not what its place holds",
                    std::to_string(from));
        if (!xml) fuzz::Check(from == last, "a plain text lost a character", std::to_string(last));
        last = to;
        i = j;
      }
    }
    if (!xml) fuzz::Check(last == text.size(), "a plain text lost its end");
  }
  return 0;
}
