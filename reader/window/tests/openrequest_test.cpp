/*
 * Checks the byte record a second start sends to the running window: four 32-bit header integers,
 * then three strings, each preceded by its 32-bit length. Encoding is checked byte for byte,
 * decoding must refuse every size inconsistency, and RequestLanguage's fallback order is checked
 * against a table of language records installed through a global pointer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "openrequest.h"
#include "speechengine.h"

namespace {

// Writes the value little-endian by shifting, so Int(-1) becomes four 0xFF bytes.
std::vector<std::uint8_t> Int(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

std::vector<std::uint8_t> Bytes(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// The 18-character path is sent with length 19 to include a zero byte: 16 header bytes, three
// 4-byte lengths and 19 text bytes make 47.
TEST(OpenRequest, SecondStartWritesTheRecordByteForByte) {
  const std::string path = "/home/a b/Book.txt";  // 18 characters with a blank
  const auto bytes = MakeOpenDocumentRequest(path);
  ASSERT_EQ(bytes.size(), 47u);
  const auto expected = Bytes({Int(0), Int(1), Int(0), Int(0), Int(0), Int(19), Text(path), {0}, Int(0)});
  EXPECT_EQ(bytes, expected);

  const auto decoded = DecodeOpenRequest(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, 0);
  EXPECT_EQ(decoded->second, path);
  EXPECT_TRUE(decoded->first.empty());
  EXPECT_TRUE(decoded->third.empty());
}

// 28 fixed bytes plus 4 for "from" and 9 for "Guten Tag" show the encoder writes no terminating
// zeros for text requests.
TEST(OpenRequest, TextRequestRoundTripsWithoutTerminatingZeros) {
  OpenRequest request;
  request.kind = OPEN_REQUEST_TEXT;
  request.languageId = 1031;
  request.first = "from";
  request.third = "Guten Tag";
  const auto bytes = EncodeOpenRequest(request);
  ASSERT_EQ(bytes.size(), 28u + 4 + 9);
  const auto decoded = DecodeOpenRequest(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, 1);
  EXPECT_EQ(decoded->languageId, 1031);
  EXPECT_EQ(decoded->first, "from");
  EXPECT_EQ(decoded->third, "Guten Tag");
}

// Each case breaks one size rule; "first length eats the other lengths" gives 28 bytes whose first
// length of 8 swallows the two length fields after it, and 0x7FFFFFFF is big enough to overflow an
// offset sum.
TEST(OpenRequest, MalformedRecordsAreRefused) {
  const auto header = Bytes({Int(0), Int(1), Int(0), Int(0)});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"shorter than 28", Bytes({header, Int(0), Int(0)})},
      {"negative first length", Bytes({header, Int(-1), Int(0), Int(0)})},
      {"negative second length", Bytes({header, Int(0), Int(-4), Int(0), Text("abcd")})},
      {"second length past the end", Bytes({header, Int(0), Int(100), Text("abc"), Int(0)})},
      {"huge length that would wrap", Bytes({header, Int(0), Int(0x7FFFFFFF), Int(0)})},
      {"third length past the end", Bytes({header, Int(0), Int(0), Int(5), Text("abcd")})},
      {"bytes left over", Bytes({header, Int(0), Int(2), Text("a"), {0}, Int(0), Text("x")})},
      {"first length eats the other lengths", Bytes({header, Int(8), Int(0), Int(0)})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DecodeOpenRequest(c.bytes.data(), c.bytes.size())) << c.what;
  }
  EXPECT_FALSE(DecodeOpenRequest(nullptr, 40));
}

// Second length 6 covers "a.txt" and its zero, third length 3 covers x, zero, y: 28 + 6 + 3 = 37
// bytes, and each string is cut at its first zero.
TEST(OpenRequest, TextIsReadUpToItsFirstZeroByte) {
  const auto bytes = Bytes({Int(0), Int(1), Int(0), Int(0), Int(0), Int(6), Text("a.txt"), {0}, Int(3), Text(std::string("x\0y", 3))});
  ASSERT_EQ(bytes.size(), 28u + 6 + 3);
  const auto decoded = DecodeOpenRequest(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->second, "a.txt");
  EXPECT_EQ(decoded->third, "x");
}

namespace speechstate {
// Global pointer to the tables RequestLanguage consults; the test points it at local settings and
// resets it to nullptr at the end.
extern SpeechSettings* tables;
}

// RequestLanguage takes the requested language if it has a record, else the user's, else the
// reading language, else the first listed; with no records it returns 0.
TEST(OpenRequest, TextIsReadInALanguageThatHasARecord) {
  SpeechSettings settings;
  for (int id : {1031, 1033, 1036}) {
    auto record = std::make_unique<LanguageRecord>();
    record->languageId = id;
    // languageCount is incremented after indexing, so the records fill slots 0 to 2 in order,
    // making 1031 the first listed.
    settings.languages[static_cast<std::size_t>(settings.languageCount++)] = std::move(record);
  }
  speechstate::tables = &settings;
  struct Case {
    int requested, user, reading, expected;
  };
  const Case cases[] = {
      {1031, 1036, 1033, 1031},
      // No language named, or one without a record: the user's own language, not the one the
      // reader reads in now.
      {0, 1036, 1033, 1036},
      {1043, 1036, 1033, 1036},
      // The user's has no record either (or the session names none): the reading language.
      {0, 1043, 1033, 1033},
      {0, 0, 1033, 1033},
      // None of the three has one: the first listed.
      {1043, 1044, 2057, 1031},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequestLanguage(c.requested, c.user, c.reading), c.expected)
        << c.requested << " " << c.user << " " << c.reading;
  }
  SpeechSettings empty;
  speechstate::tables = &empty;
  EXPECT_EQ(RequestLanguage(1031, 1036, 1033), 0);
  speechstate::tables = nullptr;
}
