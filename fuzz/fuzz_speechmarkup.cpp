// The speech markup parser: every piece maps back inside the text it came from.
#include "fuzzsupport.h"
#include "speech5_markup.h"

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
  for (bool xml : {true, false}) {
    std::vector<plat::speech5::Piece> pieces;
    if (plat::speech5::ParseSpeechText(text, xml, &pieces) < 0) continue;
    for (const auto& piece : pieces) {
      if (piece.kind == plat::speech5::Piece::kText) {
        fuzz::Check(piece.byteFrom.size() == piece.utf8.size() && piece.byteTo.size() == piece.utf8.size(),
                    "one place per byte");
        for (std::size_t i = 0; i < piece.utf8.size(); ++i)
          fuzz::Check(piece.byteFrom[i] <= piece.byteTo[i] && piece.byteTo[i] <= text.size(), "place in text");
      } else {
        fuzz::Check(piece.position <= text.size(), "element place");
      }
    }
  }
  return 0;
}
