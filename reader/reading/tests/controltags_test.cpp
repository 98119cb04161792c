/*
 * Tests the control tag helpers on plain strings: recognising pause, voice and audio tags, reading
 * their numbers and fields, and finding the next, previous and chunk-ending tag. They also cover
 * spotting and escaping stray characters, with a position map back to the editor, and removing
 * tags. Two hand-written reference searches check the one-pass searches against random texts, and
 * large inputs check that they do not rescan.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "controltags.h"

namespace {

struct RecognizeCase {
  const char* text;
  int kind;
};

TEST(ControlTags, RecognisesOnlyValidTags) {
  // Pause values must be a positive number without blanks. Voice tags need a two-digit rate and a
  // three-digit volume, neither all zeros, and may have an empty name. Audio tags accept any
  // source text, even one holding angle brackets.
  const RecognizeCase cases[] = {
      {R"(<pause value="500"/>)", TagPause},
      {R"(<PAUSE VALUE="500"/>)", TagPause},
      {R"(<pause value="500" />)", -1},  // the value runs up to "/>" and so holds a blank
      {R"(<pause value="0"/>)", -1},
      {R"(<pause value=" 500"/>)", -1},
      {R"(<pause value="abc"/>)", -1},
      {R"(<pause value="5 0"/>)", -1},
      {R"(<pause value=""/>)", -1},
      {R"(<voice value="Anna" rate="10" volume="050"/>)", TagVoice},
      {R"(<Voice Value="Anna" RATE="01" VOLUME="100"/>)", TagVoice},
      {R"(<voice value="" rate="12" volume="080"/>)", TagVoice},
      {R"(<voice value="Anna" rate="00" volume="050"/>)", -1},
      {R"(<voice value="Anna" rate="10" volume="000"/>)", -1},
      {R"(<voice value="Anna" rate="1" volume="050"/>)", -1},
      {R"(<voice value="Anna" rate="10" volume="50"/>)", -1},
      {R"(<voice value="Anna" rate="10" volume="050" />)", -1},
      {R"(<voice value="Anna" rate=" 1" volume="050"/>)", -1},
      {R"(<audio src="a.wav"/>)", TagAudio},
      {R"(<AUDIO SRC="anything at all <>"/>)", TagAudio},
      {R"(<audio src="/>)", TagAudio},
      {R"(<audio file="a.wav"/>)", -1},
      {R"(<b/>)", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecognizeTag(QString::fromUtf8(c.text)), c.kind) << c.text;
  }
}

// Leading blanks and a sign are accepted, reading stops at the first non-digit, no digits give 0,
// and an overflowing value is held at INT_MAX.
TEST(ControlTags, ReadsNumbersLikeTheCLibrary) {
  EXPECT_EQ(ReadTagNumber(u"500\""), 500);
  EXPECT_EQ(ReadTagNumber(u"  -7x"), -7);
  EXPECT_EQ(ReadTagNumber(u"x7"), 0);
  EXPECT_EQ(ReadTagNumber(u"99999999999999"), INT_MAX);
}

TEST(ControlTags, NextAndPreviousTagSkipLooseLessThan) {
  const QString text = QStringLiteral(R"(a < b <pause value="5"/> c <x/> <audio src="w.wav"/> d)");
  TagSpan t;
  ASSERT_TRUE(FindNextTag(text, 0, t));
  EXPECT_EQ(text.mid(t.start, t.end - t.start), QStringLiteral(R"(<pause value="5"/>)"));
  EXPECT_EQ(t.kind, TagPause);
  // Searching from just inside the found pause tag skips the loose "<x/>", which is no tag, and
  // reaches the audio tag.
  ASSERT_TRUE(FindNextTag(text, t.start + 1, t));
  EXPECT_EQ(t.kind, TagAudio);
  EXPECT_EQ(text.mid(t.end), QStringLiteral(" d"));
  EXPECT_FALSE(FindNextTag(text, t.end, t));

  ASSERT_TRUE(FindPreviousTag(text, text.size(), t));
  EXPECT_EQ(t.kind, TagAudio);
  ASSERT_TRUE(FindPreviousTag(text, t.start, t));  // from a selected tag: the one before it
  EXPECT_EQ(t.kind, TagPause);
  // The loose "<" before the pause tag pairs with that tag's "/>" and forms no tag, so nothing is
  // found.
  EXPECT_FALSE(FindPreviousTag(text, t.start, t));
}

TEST(ControlTags, TagAtCaret) {
  const QString tag = QStringLiteral(R"(<voice value="Anna" rate="12" volume="080"/>)");
  const int n = tag.size();
  // Offsets count from the tag's "<" and are shifted by whatever stands before it. A caret counts
  // as inside the tag only strictly after "<" and before the end. A selection counts only when it
  // starts after the "<" or covers the tag exactly.
  struct {
    int s, e;  // from the tag's "<"
    bool found;
  } cases[] = {
      {-1, -1, false},        // one before the tag
      {0, 0, false},          // just before "<"
      {1, 1, true},           // just after "<"
      {19, 19, true},         // inside
      {n - 1, n - 1, true},   // before the final ">"
      {n, n, false},          // just behind "/>"
      {0, n, true},           // the tag exactly selected
      {-1, 4, false},         // selection starts outside
      {0, 4, false},          // selection starts at the "<"
      {2, 9, true},           // selection inside
  };
  // Whatever stands before the tag: a letter, a stray "<" (the nearest "<" before the caret is
  // then no tag's), another tag.
  for (const char* before : {"x", "1 < x", "<pause value=\"5\"/>x"}) {
    const QString text = QString::fromLatin1(before) + tag + QStringLiteral("y");
    const int at = static_cast<int>(qstrlen(before));
    for (const auto& c : cases) {
      TagSpan t;
      const QString inner = GetTagAtCaret(text, at + c.s, at + c.e, &t);
      EXPECT_EQ(!inner.isEmpty(), c.found) << before << ": " << c.s << ".." << c.e;
      if (c.found) {
        EXPECT_EQ(t.start, at);
        EXPECT_EQ(t.end, at + n);
        EXPECT_EQ(t.kind, TagVoice);
        EXPECT_EQ(inner, QStringLiteral(R"(voice value="Anna" rate="12" volume="080")"));
      }
    }
  }
  const QString text = QStringLiteral("x") + tag + QStringLiteral("y");
  const int tagEnd = 1 + n;
  VoiceTagFields f;
  // ParseVoiceTag is given the tag without the text around it; the test expects the rate field
  // "12" to read as 2 and "080" as volume 80.
  ASSERT_TRUE(ParseVoiceTag(QStringView(text).mid(1, tagEnd - 1), f));
  EXPECT_EQ(f.name, QStringLiteral("Anna"));
  EXPECT_EQ(f.rate, 2);
  EXPECT_EQ(f.volume, 80);
}

TEST(ControlTags, ChunkTagDependsOnEngineKind) {
  const QString text = QStringLiteral(R"(one <pause value="300"/> two <audio src="a.wav"/> three)");
  TagSpan t;
  // Engine kind 5 stops at the pause, while kind 4 passes over it to the audio tag.
  ASSERT_TRUE(FindChunkTag(text, 0, text.size(), 5, t));
  EXPECT_EQ(t.kind, TagPause);
  ASSERT_TRUE(FindChunkTag(text, 0, text.size(), 4, t));
  EXPECT_EQ(t.kind, TagAudio);
  // A tag reaching beyond the range end ends nothing.
  EXPECT_FALSE(FindChunkTag(text, 0, t.end - 1, 4, t));
}

TEST(ControlTags, StrayCharacters) {
  struct {
    const char* text;
    int pos;
  } cases[] = {
      {"1 < 2", 2},
      {"1 > 2", 2},
      {R"(a\b)", 1},
      {R"(<audio src="c:\x.wav"/> ok)", -1},
      {R"(<pause value="5"/><voice value="A" rate="10" volume="050"/>)", -1},
      {R"(a/>b)", -1},
      {R"(<b> x)", 0},
      {"x > <b", 4},  // every "<" is looked at before any ">"
      {R"(<audio src="a.wav"/> \)", 21},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindStrayTagChar(QString::fromUtf8(c.text)), c.pos) << c.text;
  }
}

TEST(ControlTags, EscapesAndMapsPositionsBack) {
  struct {
    const char* text;
    int kind;
    const char* copy;
    bool stray;
  } cases[] = {
      {"1 < 2", 5, "1 &lt 2", true},
      {"1 < 2", 4, "1 < 2", true},
      {"a>b<c", 5, "a&gtb&ltc", true},
      {R"(a\b)", 4, R"(a\\b)", true},
      {R"(a\b)", 5, R"(a\b)", true},
      {R"(<audio src="d\a.wav"/>\)", 4, R"(<audio src="d\a.wav"/>\\)", true},
      {R"(<pause value="5"/> plain)", 5, R"(<pause value="5"/> plain)", false},
      // Text that already holds an escape's spelling must not confuse the way back.
      {"x &lt y < z &gt", 5, "x &lt y &lt z &gt", true},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const EscapedText e = EscapeStrayTagChars(text, c.kind);
    EXPECT_EQ(e.text, QString::fromUtf8(c.copy)) << c.text;
    EXPECT_EQ(e.strayMet, c.stray) << c.text;
    // Every editor position goes into the copy and back unchanged, and lands on the same text.
    for (int p = 0; p <= text.size(); ++p) {
      const int cp = e.map.ToCopy(p);
      EXPECT_EQ(e.map.ToEditor(cp), p) << c.text << " at " << p;
      // Escaped characters are skipped, because their copy position may hold an escape instead of
      // the character.
      if (p < text.size() && text.at(p) != u'<' && text.at(p) != u'>' && text.at(p) != u'\\') {
        EXPECT_EQ(e.text.at(cp), text.at(p)) << c.text << " at " << p;
      }
    }
  }
  const EscapedText e = EscapeStrayTagChars(QStringLiteral("x &lt y < z"), 5);
  EXPECT_EQ(e.map.CountEscapesBefore(e.text.size()), 2);
  // The literal "&lt" already in the editor text counts as no escape: before copy position 7 the
  // count is still 0.
  EXPECT_EQ(e.map.CountEscapesBefore(7), 0);
  EXPECT_EQ(e.map.ToEditor(9), 8);  // inside "&lt": before the "<"
}

TEST(ControlTags, RemoveTagsKeepsLookalikes) {
  const QString text = QStringLiteral(
      R"(a<pause value="5"/>b<voice value="V" rate="10" volume="050"/>c<audio src="x"/>d<pause value="0"/>)");
  // The pause with value 0 is no valid tag, so it stays in the text.
  EXPECT_EQ(RemoveTags(text), QStringLiteral(R"(abcd<pause value="0"/>)"));
}

TEST(ControlTags, AudioPath) {
  QString path;
  ASSERT_TRUE(ParseAudioTag(u"<audio src=\"sub/a b.wav\"/>", path));
  EXPECT_EQ(path, QStringLiteral("sub/a b.wav"));
  EXPECT_EQ(WriteAudioTag(path), QStringLiteral("<audio src=\"sub/a b.wav\"/>"));
}

// The searches as written down, each candidate on its own: what the one-pass searches must find.
bool NaiveNext(const QString& text, int from, TagSpan& tag) {
  // Each "<" is paired with the first "/>" after it and the whole span is tested. An unclosed "<"
  // ends the search, since no later "<" can be closed either.
  for (int p = std::max(from, 0); (p = text.indexOf(u'<', p)) >= 0; ++p) {
    const int q = text.indexOf(u"/>", p + 1);
    if (q < 0) return false;
    const int kind = RecognizeTag(QStringView(text).mid(p, q + 2 - p));
    if (kind >= 0) return tag = {p, q + 2, kind}, true;
  }
  return false;
}

bool NaivePrevious(const QString& text, int before, TagSpan& tag) {
  // Walks back one "<" at a time from before, trying each as the start of a tag closed by the next
  // "/>".
  for (int from = std::min<int>(before, text.size()); from > 0;) {
    const int p = text.lastIndexOf(u'<', from - 1);
    if (p < 0) return false;
    const int q = text.indexOf(u"/>", p + 1);
    if (q < 0) return false;
    const int kind = RecognizeTag(QStringView(text).mid(p, q + 2 - p));
    if (kind >= 0) return tag = {p, q + 2, kind}, true;
    from = p;
  }
  return false;
}

TEST(ControlTags, OnePassSearchesFindWhatEachCandidateWould) {
  // Texts pieced together from tag fragments, blanks and loose marks, searched from every place.
  const char* pieces[] = {"<", "/>", " ", "1", "0", "x", "\"", "<pause value=\"", "<voice value=\"",
                          "\" rate=\"12", "\" volume=\"080", "<audio src=\"", "\"/>"};
  // A fixed seed keeps the 400 random texts the same on every run.
  std::mt19937 random(21);
  for (int round = 0; round < 400; ++round) {
    QString text;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += QLatin1StringView(pieces[random() % std::size(pieces)]);
    // Every start position, the text's end included, is compared in both directions.
    for (int from = 0; from <= text.size(); ++from) {
      TagSpan want, got;
      const bool wantNext = NaiveNext(text, from, want);
      ASSERT_EQ(FindNextTag(text, from, got), wantNext) << text.toStdString() << " @" << from;
      if (wantNext) {
        EXPECT_EQ(std::tie(got.start, got.end, got.kind), std::tie(want.start, want.end, want.kind));
      }
      const bool wantPrevious = NaivePrevious(text, from, want);
      ASSERT_EQ(FindPreviousTag(text, from, got), wantPrevious) << text.toStdString() << " @" << from;
      if (wantPrevious) {
        EXPECT_EQ(std::tie(got.start, got.end, got.kind), std::tie(want.start, want.end, want.kind));
      }
    }
  }
}

TEST(ControlTags, ManyLooseLessThanStayLinear) {
  // A text of loose "<" and one "/>" far behind them must not make each search rescan the rest.
  QString text(200000, u'<');
  text += QStringLiteral("/>");
  TagSpan t;
  EXPECT_FALSE(FindNextTag(text, 0, t));
  EXPECT_TRUE(FindAllTags(text).empty());
  // Previous tag from the end, and pause candidates whose values all run into one late blank.
  EXPECT_FALSE(FindPreviousTag(text, text.size(), t));
  // Each repeated pause candidate's value runs on to the single blank near the end, so none is
  // valid.
  QString pauses = QStringLiteral("<pause value=\"1").repeated(20000) + QStringLiteral(" \"/>");
  EXPECT_FALSE(FindNextTag(pauses, 0, t));
  EXPECT_FALSE(FindPreviousTag(pauses, pauses.size(), t));
}

}  // namespace
