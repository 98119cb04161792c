/*
 * Builds and parses the packed record a second start hands to the running window, and picks the
 * reading language for a text request. EncodeOpenRequest writes the four header integers and then
 * the three length-prefixed texts through PutInt and PutText. DecodeOpenRequest reads them back in
 * the same order through GetInt and GetText, and refuses any record whose lengths do not fill it
 * exactly.
 */
#include "openrequest.h"

#include <cstring>

#include "speechengine.h"

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kFixedSize = 28;  // header and three lengths

void PutInt(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  // Low byte first, so 0x01020304 is written as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(u >> shift));
}

std::int32_t GetInt(const std::uint8_t* p) {
  const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                          (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
  return static_cast<std::int32_t>(u);
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  PutInt(out, static_cast<std::int32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads one length-prefixed text at `pos`; false when the length is negative or runs past the end.
bool GetText(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::string& text) {
  // Callers keep pos at or below size, so this subtraction cannot wrap.
  if (size - pos < 4) return false;
  const std::int32_t length = GetInt(data + pos);
  pos += 4;
  if (length < 0 || static_cast<std::size_t>(length) > size - pos) return false;
  const auto* begin = reinterpret_cast<const char*>(data + pos);
  // Only the bytes before the first zero are kept, but pos still moves past the whole stated
  // length.
  const void* zero = std::memchr(begin, 0, static_cast<std::size_t>(length));
  const std::size_t kept =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : static_cast<std::size_t>(length);
  text.assign(begin, kept);
  pos += static_cast<std::size_t>(length);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeOpenRequest(const OpenRequest& request) {
  std::vector<std::uint8_t> out;
  out.reserve(kFixedSize + request.first.size() + request.second.size() + request.third.size());
  PutInt(out, request.kind);
  PutInt(out, request.senderFlag);
  PutInt(out, request.languageId);
  PutInt(out, request.reserved);
  PutText(out, request.first);
  PutText(out, request.second);
  PutText(out, request.third);
  return out;
}

std::vector<std::uint8_t> MakeOpenDocumentRequest(const std::string& path) {
  OpenRequest request;
  request.kind = OPEN_REQUEST_DOCUMENT;
  request.senderFlag = 1;
  request.second = path;
  // The zero travels inside the text and counts in its length; the decoder then cuts it off again.
  request.second.push_back('\0');
  return EncodeOpenRequest(request);
}

std::optional<OpenRequest> DecodeOpenRequest(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < kFixedSize) return std::nullopt;
  OpenRequest request;
  request.kind = GetInt(data);
  request.senderFlag = GetInt(data + 4);
  request.languageId = GetInt(data + 8);
  request.reserved = GetInt(data + 12);
  std::size_t pos = kHeaderSize;
  // Each text must leave room for the lengths still to come.
  if (!GetText(data, size - 8, pos, request.first)) return std::nullopt;
  if (!GetText(data, size - 4, pos, request.second)) return std::nullopt;
  if (!GetText(data, size, pos, request.third)) return std::nullopt;
  // Bytes left over behind the third text make the whole record invalid.
  if (pos != size) return std::nullopt;
  return request;
}

int RequestLanguage(int requested, int userLanguage, int readingLanguage) {
  // An id of 0 is passed over without a lookup.
  for (int id : {requested, userLanguage, readingLanguage}) {
    if (id != 0 && FindVoice(std::to_string(id), kFindLanguage) >= 0) return id;
  }
  const SpeechSettings* tables = SpeechTables();
  const LanguageRecord* first = tables ? tables->Language(0) : nullptr;
  return first ? first->languageId : 0;
}
