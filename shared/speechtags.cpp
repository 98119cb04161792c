/*
 * Rewrites speech text around its markup. It turns pause tags into each engine's own pause and
 * bookmark markup, escapes text for the newer engine while keeping accepted pause tags, and finds
 * voice and audio control tags in UTF-8 or UTF-16 text. Every search runs on an ASCII lower-cased
 * copy, whose positions are those of the original, so matches are case-blind while the copied text
 * keeps its case. ConvertPauseTags records each replacement, and PauseMarkupShift uses that list
 * to map positions in the converted text back to the source.
 */
#include "speechtags.h"

#include <QString>

#include <climits>
#include <cstdio>

namespace {

constexpr std::string_view kPauseOpen = "<pause value=\"";
constexpr std::string_view kVoiceOpen = "<voice value=\"";
constexpr std::string_view kAudioOpen = "<audio src=\"";
// `<voice value="` + `" rate="` + 2 + `" volume="` + 3 + `"/>`: a voice tag with an empty name.
constexpr int kVoiceTagFixed = 40;

template <typename Ch>
Ch Lower(Ch c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c - 'A' + 'a') : c;
}

// ASCII lower case keeps every position of the text (UTF-8 bytes and UTF-16 units alike).
template <typename Ch>
std::basic_string<Ch> LowerCopy(std::basic_string_view<Ch> text) {
  std::basic_string<Ch> out(text);
  for (auto& c : out) c = Lower(c);
  return out;
}

template <typename Ch>
bool HasBlank(std::basic_string_view<Ch> text) {
  for (Ch c : text)
    if (c == ' ') return true;
  return false;
}

template <typename Ch>
int Number(std::basic_string_view<Ch> text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

// A field of a tag counts when it reads as a number of at least 1 and holds no blank.
template <typename Ch>
bool FieldAccepted(std::basic_string_view<Ch> field) {
  return !HasBlank(field) && Number(field) >= 1;
}

template <typename Ch>
bool Matches(std::basic_string_view<Ch> text, std::size_t at, std::string_view literal) {
  if (at > text.size() || text.size() - at < literal.size()) return false;
  for (std::size_t i = 0; i < literal.size(); ++i)
    if (text[at + i] != static_cast<Ch>(literal[i])) return false;
  return true;
}

template <typename Ch>
std::size_t Find(std::basic_string_view<Ch> text, std::string_view literal, std::size_t from) {
  for (std::size_t p = from; p + literal.size() <= text.size(); ++p)
    if (Matches(text, p, literal)) return p;
  return std::basic_string_view<Ch>::npos;
}

// The first place of a literal at or after a position, for positions that never go back: a whole
// run of candidates (a long row of "<", say) then costs one pass over the text, not one each.
template <typename Ch>
class ForwardFind {
 public:
  ForwardFind(std::basic_string_view<Ch> text, std::string_view literal) : text_(text), literal_(literal) {}
  // The cached place is reused while it is not before pos, and a search that once found nothing is
  // never repeated. This holds only because callers never pass a smaller pos than before.
  std::size_t From(std::size_t pos) {
    if (!searched_ || (found_ != kNone && found_ < pos)) found_ = Find(text_, literal_, pos);
    searched_ = true;
    return found_;
  }

 private:
  static constexpr std::size_t kNone = std::basic_string_view<Ch>::npos;
  std::basic_string_view<Ch> text_;
  std::string_view literal_;
  std::size_t found_ = kNone;
  bool searched_ = false;
};

// A pause tag found in the lower-cased copy: [start, end) with its value.
struct PauseTag {
  std::size_t start = 0;
  std::size_t end = 0;
  bool accepted = false;
  int value = 0;
};

// Pause tags one after another, at positions that only grow.
class PauseTags {
 public:
  explicit PauseTags(std::string_view lower) : lower_(lower), close_(lower, "/>"), blank_(lower, " ") {}

  // The next pause tag at or after from; false when there is none (or it never closes).
  bool Next(std::size_t from, PauseTag* tag) {
    // For `<pause value="500"/>` at 0 this gives a start of 0, a value starting at 14, a close at
    // 18, an end of 20 and the value "500". The close is the first "/>" after the value, even if
    // it belongs to a later tag.
    const std::size_t open = Find(lower_, kPauseOpen, from);
    if (open == std::string_view::npos) return false;
    const std::size_t valueStart = open + kPauseOpen.size();
    const std::size_t close = close_.From(valueStart);
    if (close == std::string_view::npos) return false;
    tag->start = open;
    tag->end = close + 2;
    // The value ends before the character in front of "/>" (its closing quote).
    const std::size_t valueEnd = close >= valueStart + 1 ? close - 1 : valueStart;
    const std::string_view value = lower_.substr(valueStart, valueEnd - valueStart);
    const int number = Number(value);
    // The value must read as at least 1 and hold no space, so "0", "-5" and "50 0" are all kept as
    // plain text.
    tag->accepted = number >= 1 && blank_.From(valueStart) >= valueEnd;
    tag->value = tag->accepted ? number : 0;
    return true;
  }

 private:
  std::string_view lower_;
  ForwardFind<char> close_;
  ForwardFind<char> blank_;
};

std::string Markup(int kind, int ms) {
  // Pause 500 gives `<silence msec="500"/><BOOKMARK mark='pause 500' />` for kind 5, and otherwise
  // the 18 characters `\Pau=500\\Mrk=500\`.
  char buf[96];
  if (kind == 5)
    std::snprintf(buf, sizeof buf, "<silence msec=\"%d\"/><BOOKMARK mark='pause %d' />", ms, ms);
  else
    std::snprintf(buf, sizeof buf, "\\Pau=%d\\\\Mrk=%d\\", ms, ms);
  return buf;
}

// Writes every < as &lt and every > as &gt; all other characters pass through unchanged.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '<')
      out += "&lt";
    else if (c == '>')
      out += "&gt";
    else
      out += c;
  }
}

template <typename Ch>
bool ParseTag(std::basic_string_view<Ch> text, int* start, int* end, int* kind) {
  const std::basic_string<Ch> lowerText = LowerCopy(text);
  const std::basic_string_view<Ch> lower = lowerText;
  ForwardFind<Ch> closes(lower, "/>");
  std::size_t p = 0;
  for (;;) {
    const std::size_t lt = Find(lower, "<", p);
    if (lt == std::basic_string_view<Ch>::npos) return false;
    const std::size_t close = closes.From(lt + 1);
    if (close == std::basic_string_view<Ch>::npos) return false;
    const std::basic_string_view<Ch> tag = lower.substr(lt, close + 2 - lt);
    const std::size_t L = tag.size();
    int found = 0;
    // The voice tag must end in `rate="RR" volume="VVV"/>`: the rate is exactly 2 characters at
    // L-18 and the volume exactly 3 at L-6, each accepted by FieldAccepted. So `rate="05"` passes,
    // while `rate="-3"` or `rate=" 5"` fails.
    if (Matches(tag, 0, kVoiceOpen)) {
      // Rate and volume sit at fixed distances from the tag's end.
      if (L >= static_cast<std::size_t>(kVoiceTagFixed) && Matches(tag, L - 24, "rate=\"") &&
          Matches(tag, L - 14, "volume=\"") && FieldAccepted(tag.substr(L - 18, 2)) &&
          FieldAccepted(tag.substr(L - 6, 3)))
        found = kVoiceTag;
    } else if (Matches(tag, 0, kAudioOpen)) {
      found = kAudioTag;
    }
    if (found) {
      *start = static_cast<int>(lt);
      *end = static_cast<int>(close + 2);
      *kind = found;
      return true;
    }
    // A "<" that starts no known tag is skipped by one position, so a tag beginning inside its
    // span is still found.
    p = lt + 1;
  }
}

}  // namespace

int TagNumber(std::string_view text) { return Number(text); }

std::string EscapeTagTextForKind(int kind, const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // For the older engine each backslash is doubled, since that engine's markup (see Markup) is
  // written with backslashes; pause tags are left alone here.
  if (kind != 5) {
    for (char c : text) {
      out += c;
      if (c == '\\') out += '\\';
    }
    return out;
  }
  const std::string lowerText = LowerCopy(std::string_view(text));
  const std::string_view lower = lowerText;
  const std::string_view original = text;
  std::size_t p = 0;     // copied up to here
  std::size_t from = 0;  // the search goes on from here
  PauseTags tags(lower);
  PauseTag tag;
  while (tags.Next(from, &tag)) {
    if (!tag.accepted) {
      // A rejected tag is resumed one past its "<". Its text stays in the run still to be copied,
      // so it is escaped as plain text.
      from = tag.start + 1;
      continue;
    }
    AppendEscaped(out, original.substr(p, tag.start - p));
    // An accepted tag is copied from the lower-cased copy, so `<PAUSE VALUE="200"/>` goes out as
    // `<pause value="200"/>`.
    out.append(lower.substr(tag.start, tag.end - tag.start));
    p = from = tag.end;
  }
  AppendEscaped(out, original.substr(p));
  return out;
}

std::string ConvertPauseTagsForKind(int kind, const std::string& text, PauseMarkupList* produced) {
  if (produced) produced->clear();
  const std::string lowerText = LowerCopy(std::string_view(text));
  const std::string_view lower = lowerText;
  const std::string_view original = text;
  std::string out;
  std::size_t p = 0;
  std::size_t from = 0;
  PauseTags tags(lower);
  PauseTag tag;
  while (tags.Next(from, &tag)) {
    if (!tag.accepted) {
      from = tag.start + 1;
      continue;
    }
    out.append(original.substr(p, tag.start - p));
    // Any kind other than 5, including the 0 of an unknown voice, gets the older engine's markup.
    const std::string markup = Markup(kind == 5 ? 5 : 4, tag.value);
    // For "Hi" followed by a 20-character pause tag of 500 with kind 4, the entry records source 2
    // and length 20, and output 2 and length 18.
    if (produced)
      produced->push_back({static_cast<int>(tag.start), static_cast<int>(tag.end - tag.start),
                           static_cast<int>(out.size()), static_cast<int>(markup.size())});
    out += markup;
    p = from = tag.end;
  }
  out.append(original.substr(p));
  return out;
}

std::string EscapeTagText(int voice, const std::string& text) {
  return EscapeTagTextForKind(VoiceKindOf(voice), text);
}

std::string ConvertPauseTags(int voice, const std::string& text, PauseMarkupList* produced) {
  return ConvertPauseTagsForKind(VoiceKindOf(voice), text, produced);
}

bool ParseControlTag(const std::string& text, int* start, int* end, int* kind) {
  return ParseTag(std::string_view(text), start, end, kind);
}

bool ParseControlTag(const QString& text, int* start, int* end, int* kind) {
  // The QString's UTF-16 units are read in place, so the positions returned count UTF-16 units.
  return ParseTag(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<std::size_t>(text.size())),
                  start, end, kind);
}

int PauseMarkupShift(const PauseMarkupList& produced, int outputPosition) {
  // The entries are in output order, so the loop sums the size change of every markup that ends at
  // or before the position and stops at the first one that runs past it. With the entry above,
  // position 20 gives -2, and 20 minus -2 is 22, where "there" starts in the source. A position
  // inside the markup, such as 10, gives 0.
  int shift = 0;
  for (const auto& m : produced) {
    if (m.outputStart + m.outputLength > outputPosition) break;
    shift += m.outputLength - m.sourceLength;
  }
  return shift;
}
