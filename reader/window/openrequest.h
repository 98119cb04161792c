#pragma once
// The record a second start of the reader hands to the running window (copy-data message):
// four 32-bit little-endian integers (kind, sender flag, language id, reserved), then three texts,
// each preceded by its length in bytes. Packed, no padding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OpenRequest {
  std::int32_t kind = 0;        // 0 open the path and read it, 1 read the text as a new document
  std::int32_t senderFlag = 1;  // not read by the receiver
  std::int32_t languageId = 0;  // kind 1: the reading language of the text
  std::int32_t reserved = 0;
  std::string first;   // copied, not used
  std::string second;  // kind 0: the document path
  std::string third;   // kind 1: the text to read
};

enum : std::int32_t { OPEN_REQUEST_DOCUMENT = 0, OPEN_REQUEST_TEXT = 1 };

// Bytes exactly as the record is laid out; each text is written with the length it has
// (so a text meant to carry its terminating zero must hold it).
std::vector<std::uint8_t> EncodeOpenRequest(const OpenRequest& request);

// What a second start sends: kind 0, sender flag 1, the path and its terminating zero as the
// second text, empty first and third texts.
std::vector<std::uint8_t> MakeOpenDocumentRequest(const std::string& path);

// Reads a record from another process. The record is refused (nullopt) unless it is at least 28
// bytes, every length lies between 0 and the bytes that remain behind it, and the lengths add up
// to the size exactly. A text is cut at its first zero byte, as the receiver reads it.
std::optional<OpenRequest> DecodeOpenRequest(const std::uint8_t* data, std::size_t size);

// The reading language of a text request: the language it names when that language has a
// record, else the user's own language, else the reading language, else the first listed
// language; 0 when no language is listed at all (nothing is read then).
int RequestLanguage(int requested, int userLanguage, int readingLanguage);
