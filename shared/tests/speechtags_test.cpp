/*
 * Tests the tag helpers: EscapeTagTextForKind escapes text but keeps accepted pause tags,
 * ConvertPauseTagsForKind rewrites pause tags into each kind's markup and can record where each
 * one went, ParseControlTag finds the first voice or audio tag, and TagNumber reads a tag's
 * number. ParseControlTag is checked against fixed tables, against NaiveParse on 2000 random
 * strings built from tag fragments, and on long runs of candidates that never make a tag.
 * Positions are byte offsets for a std::string and UTF-16 units for a QString.
 */
#include <gtest/gtest.h>

#include <QString>

#include <cctype>
#include <random>
#include <tuple>

#include "speechtags.h"

namespace {

// One case: kind picks the escaping or markup style, and out is the exact text expected for in.
struct TextCase {
  int kind;
  std::string in;
  std::string out;
};

// For kind 5, "<" and ">" become "&lt" and "&gt" with no semicolon and backslashes stay; kinds 4
// and 0 leave angle brackets alone and double each backslash. A pause tag is accepted only with a
// value above zero and no blank in it.
TEST(EscapeTagText, Table) {
  const TextCase cases[] = {
      {5, "a<b", "a&ltb"},
      {5, "x > y", "x &gt y"},
      // Accepted pause tags stay, in small letters; the text around them is escaped.
      {5, "<b><PAUSE VALUE=\"500\"/>c", "&ltb&gt<pause value=\"500\"/>c"},
      {5, "a<pause value=\"500\" />b", "a<pause value=\"500\" />b"},
      // Pause tags that are not accepted are ordinary text.
      {5, "<pause value=\"0\"/>", "&ltpause value=\"0\"/&gt"},
      {5, "<pause value=\"abc\"/>", "&ltpause value=\"abc\"/&gt"},
      {5, "<pause value=\"5 0\"/>", "&ltpause value=\"5 0\"/&gt"},
      {5, "<pause value=\"/>", "&ltpause value=\"/&gt"},
      {5, "<pause value=\"7\"", "&ltpause value=\"7\""},
      // A rejected tag before an accepted one does not hide it.
      {5, "<pause value=\"0\"/><pause value=\"9\"/>", "&ltpause value=\"0\"/&gt<pause value=\"9\"/>"},
      {5, "\\", "\\"},
      {4, "C:\\a\\b <x>", "C:\\\\a\\\\b <x>"},
      {0, "a\\b", "a\\\\b"},
  };
  // Streaming c.in names the failing row, since the table runs in a single test.
  for (const auto& c : cases) EXPECT_EQ(EscapeTagTextForKind(c.kind, c.in), c.out) << c.in;
}

TEST(ConvertPauseTags, Table) {
  // The kind 5 markup for a 500 ms pause: a silence element, then a bookmark naming the pause.
  const std::string s5 = "<silence msec=\"500\"/><BOOKMARK mark='pause 500' />";
  const TextCase cases[] = {
      {5, "one <pause value=\"500\"/>two", "one " + s5 + "two"},
      {5, "One <PAUSE Value=\"500\"/>Two", "One " + s5 + "Two"},
      {4, "one <pause value=\"500\"/>two", "one \\Pau=500\\\\Mrk=500\\two"},
      {5, "a<pause value=\"500\" />b", "a" + s5 + "b"},
      {5, "<pause value=\"0\"/>x", "<pause value=\"0\"/>x"},
      {5, "<pause value=\"5 0\"/>", "<pause value=\"5 0\"/>"},
      {5, "Plain <b> Text", "Plain <b> Text"},
      // Values too large for a number are taken as the largest one, never wrapped round.
      {4, "<pause value=\"99999999999999\"/>", "\\Pau=2147483647\\\\Mrk=2147483647\\"},
  };
  // Rows the converter rejects (value 0, a blank in the value, other tags) must come back byte for
  // byte.
  for (const auto& c : cases) EXPECT_EQ(ConvertPauseTagsForKind(c.kind, c.in), c.out) << c.in;
}

// Each recorded entry gives where a tag stood in the input (sourceStart, sourceLength) and where
// its markup starts in the output (outputStart). PauseMarkupShift(list, pos) is how far output
// position pos lies from the same text in the input.
TEST(ConvertPauseTags, RecordsWhereEachMarkupStands) {
  const std::string in = "ab <pause value=\"500\"/>cd <pause value=\"1500\" />ef";
  PauseMarkupList produced;
  const std::string out = ConvertPauseTagsForKind(4, in, &produced);
  ASSERT_EQ(produced.size(), 2u);
  for (const auto& m : produced) {
    EXPECT_EQ(in.compare(m.sourceStart, 7, "<pause "), 0);
    EXPECT_EQ(out.compare(m.outputStart, 5, "\\Pau="), 0);
  }
  // "<pause value=\"500\"/>" is 7 + 6 + 5 + 2 = 20 bytes.
  EXPECT_EQ(produced[0].sourceLength, 20);
  EXPECT_EQ(produced[1].sourceLength, 22);  // the blank before "/>" counts
  // Text behind each markup maps back to the same text in the input.
  const int cdOut = static_cast<int>(out.find("cd"));
  const int efOut = static_cast<int>(out.find("ef"));
  // Worked through: the first tag (20 bytes at 3) becomes "\Pau=500\\Mrk=500\" (18 bytes), so "cd"
  // moves from 23 to 21 and the shift is -2. The second tag (22 bytes) becomes 20 bytes, so "ef"
  // is shifted by -4 in all.
  EXPECT_EQ(cdOut - PauseMarkupShift(produced, cdOut), static_cast<int>(in.find("cd")));
  EXPECT_EQ(efOut - PauseMarkupShift(produced, efOut), static_cast<int>(in.find("ef")));
  // Before the first markup nothing has moved.
  EXPECT_EQ(PauseMarkupShift(produced, 0), 0);
}

// found says whether a tag is expected; start and end (one past "/>") and kind are checked only
// when it is.
struct ParseCase {
  std::string text;
  bool found;
  int start;
  int end;
  int kind;
};

// The voice tag needs, case-insensitively, a two-digit rate and a three-digit volume, each at
// least 1 and without blanks, with no blank before "/>". Any audio tag counts. The first such tag
// in the text wins.
TEST(ParseControlTag, Table) {
  const std::string voice = "<voice value=\"Kal\" rate=\"10\" volume=\"050\"/>";
  const std::string audio = "<audio src=\"a b.wav\"/>";
  const ParseCase cases[] = {
      {"ab " + voice + " cd", true, 3, 3 + static_cast<int>(voice.size()), kVoiceTag},
      {"<VOICE VALUE=\"Kal\" RATE=\"10\" VOLUME=\"050\"/>", true, 0, 43, kVoiceTag},
      {"<voice value=\"\" rate=\"01\" volume=\"100\"/>", true, 0, 40, kVoiceTag},
      {"x " + audio, true, 2, 2 + static_cast<int>(audio.size()), kAudioTag},
      // A lone "<" pairs with the audio tag's "/>" but begins no tag.
      {"a < b " + audio, true, 6, 6 + static_cast<int>(audio.size()), kAudioTag},
      // Pause tags are never returned.
      {"<pause value=\"500\"/>" + audio, true, 20, 20 + static_cast<int>(audio.size()), kAudioTag},
      {"<voice value=\"K\" rate=\"00\" volume=\"050\"/>", false, 0, 0, 0},
      {"<voice value=\"K\" rate=\"10\" volume=\"000\"/>", false, 0, 0, 0},
      {"<voice value=\"K\" rate=\"1 \" volume=\"050\"/>", false, 0, 0, 0},
      {"<voice value=\"K\" rate=\"10\" volume=\"050\" />", false, 0, 0, 0},
      // Shorter than the fixed fields: no tag, and nothing read before the text.
      {"<voice value=\"\"/>", false, 0, 0, 0},
      {"<voice value=\"rate=\"/>", false, 0, 0, 0},
      {"<audio src=\"a.wav\"", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The -7 sentinels show that a miss writes nothing to any output.
    int start = -7, end = -7, kind = -7;
    EXPECT_EQ(ParseControlTag(c.text, &start, &end, &kind), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(start, c.start) << c.text;
      EXPECT_EQ(end, c.end) << c.text;
      EXPECT_EQ(kind, c.kind) << c.text;
    } else {
      EXPECT_EQ(start, -7) << c.text;
      EXPECT_EQ(end, -7) << c.text;
      EXPECT_EQ(kind, -7) << c.text;
    }
  }
}

// The search as written down, each "<" on its own: what the one-pass search must find.
bool NaiveParse(const std::string& text, int* start, int* end, int* kind) {
  // Lowercasing first makes the match case-insensitive, as in the upper-case table row.
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A field is accepted only with no blank and a value of at least 1, so "00", "000" and "1 " all
  // fail.
  auto field = [](const std::string& f) { return f.find(' ') == std::string::npos && TagNumber(f) >= 1; };
  // Each "<" pairs with the first "/>" after it. When there is none, no later "<" can close
  // either, so the search stops.
  for (std::size_t p = 0; (p = lower.find('<', p)) != std::string::npos; ++p) {
    const std::size_t close = lower.find("/>", p + 1);
    if (close == std::string::npos) return false;
    const std::string t = lower.substr(p, close + 2 - p);
    const std::size_t L = t.size();
    int found = 0;
    if (t.rfind("<voice value=\"", 0) == 0) {
      // The voice fields are read at fixed distances from the end of the candidate. For "<voice
      // value=\"\" rate=\"01\" volume=\"100\"/>" (L = 40), "rate=\"" is at 16, its digits at 22,
      // "volume=\"" at 26 and its digits at 34.
      if (L >= 40 && t.compare(L - 24, 6, "rate=\"") == 0 && t.compare(L - 14, 8, "volume=\"") == 0 &&
          field(t.substr(L - 18, 2)) && field(t.substr(L - 6, 3)))
        found = kVoiceTag;
    } else if (t.rfind("<audio src=\"", 0) == 0) {
      found = kAudioTag;
    }
    // The comma expression writes all three outputs and then returns true.
    if (found) return *start = static_cast<int>(p), *end = static_cast<int>(close + 2), *kind = found, true;
  }
  return false;
}

TEST(ParseControlTag, OnePassSearchFindsWhatEachCandidateWould) {
  // The fragments are picked so that random joins give whole, broken and overlapping voice, audio
  // and pause tags.
  const char* pieces[] = {"<", "/>", " ", "1", "0", "x", "\"", "<pause value=\"", "<Voice value=\"",
                          "\" rate=\"12", "\" volume=\"080", "<audio src=\"", "\"/>"};
  // The fixed seed gives the same 2000 strings on every run, so a failure can be repeated.
  std::mt19937 random(21);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    int ws = -1, we = -1, wk = -1, gs = -1, ge = -1, gk = -1;
    // Both the verdict and all three positions must match NaiveParse.
    ASSERT_EQ(ParseControlTag(text, &gs, &ge, &gk), NaiveParse(text, &ws, &we, &wk)) << text;
    EXPECT_EQ(std::tie(gs, ge, gk), std::tie(ws, we, wk)) << text;
  }
  // Long runs of candidates that never make a tag.
  int s = 0, e = 0, k = 0;
  // Every "<" pairs with the single "/>" at the end, but none of them begins a tag.
  EXPECT_FALSE(ParseControlTag(std::string(200000, '<') + "/>", &s, &e, &k));
  // Each of the 20000 candidates stays open until the final "1 \"/>", whose blank makes it
  // rejected. The converter must return the text unchanged, and escaping must still turn the four
  // leading "<" and the first candidate's "<" into "&lt".
  const std::string pauses = [] {
    std::string t;
    for (int i = 0; i < 20000; ++i) t += "<pause value=\"1";
    return t + " \"/>";
  }();
  EXPECT_EQ(ConvertPauseTagsForKind(5, pauses), pauses);
  EXPECT_EQ(EscapeTagTextForKind(5, "<<<<" + pauses).substr(0, 15), "&lt&lt&lt&lt&lt");
}

// The same tag lies after 2 + 4 + 1 = 7 bytes, but after 1 + 2 + 1 = 4 UTF-16 units.
TEST(ParseControlTag, WidgetTextCountsUtf16Positions) {
  // "é" is two bytes but one UTF-16 unit; "𝄞" four bytes, two units.
  const QString text = QString::fromUtf8("é𝄞 <audio src=\"x.wav\"/>");
  int start = 0, end = 0, kind = 0;
  ASSERT_TRUE(ParseControlTag(text, &start, &end, &kind));
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, text.size());
  EXPECT_EQ(kind, kAudioTag);
  ASSERT_TRUE(ParseControlTag(text.toStdString(), &start, &end, &kind));
  EXPECT_EQ(start, 7);
}

// Leading blanks are skipped, reading stops at the first non-digit, a sign is allowed, no digits
// gives 0, and values beyond int are clamped to INT_MAX or INT_MIN.
TEST(TagNumber, Table) {
  const std::pair<std::string, int> cases[] = {
      {"500\"", 500}, {"0", 0}, {"abc", 0}, {"", 0}, {" 12x", 12}, {"-3", -3},
      {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, n] : cases) EXPECT_EQ(TagNumber(text), n) << text;
}

}  // namespace
