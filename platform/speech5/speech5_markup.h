#pragma once
// The speech text as the engine gets it: plain text pieces, silences and bookmarks, with the
// place in the caller's text of every UTF-16 unit.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lasterror.h"

namespace plat::speech5 {

struct Piece {
  enum Kind { kText, kSilence, kBookmark } kind = kText;
  std::string utf8;                    // kText
  std::vector<std::uint32_t> byteFrom;  // kText: per UTF-8 byte, where its character starts
  std::vector<std::uint32_t> byteTo;    //        and ends in the caller's text
  std::uint32_t ms = 0;                // kSilence
  std::string mark;                    // kBookmark
  std::uint32_t position = 0;          // kSilence, kBookmark: where the element starts
};

// xml false: the whole text is one piece. SPERR_XML_BAD_SYNTAX for a "<" that is never closed.
HRESULT ParseSpeechText(std::u16string_view text, bool xml, std::vector<Piece>* out);

}  // namespace plat::speech5
