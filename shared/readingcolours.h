#pragma once
// The five reading colours of a language as the settings store keeps them (0x00BBGGRR).
#include <cstdint>
#include <optional>

struct ReadingColours {
  std::uint32_t background = 0;
  std::uint32_t reading = 0;
  std::uint32_t read = 0;
  std::uint32_t unread = 0;
  std::uint32_t tagged = 0;
};

// What a language stored; an absent colour is one nobody chose.
struct StoredReadingColours {
  std::optional<std::uint32_t> background, reading, read, unread, tagged;
  bool Any() const { return background || reading || read || unread || tagged; }
};

// The reader's fixed colours: black on white, the word being read red, the text read blue, the
// tags green. The store holds them for every colour nobody chose, and a program that follows the
// desktop takes a stored colour equal to its fixed one as not chosen.
inline constexpr ReadingColours kFixedReadingColours{0xFFFFFF, 0x0000FF, 0xFF0000, 0x000000, 0x00FF00};
