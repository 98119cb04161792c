#include "controltags.h"

#include <algorithm>
#include <climits>

namespace {

const QLatin1StringView kPausePrefix("<pause value=\"");
const QLatin1StringView kVoicePrefix("<voice value=\"");
const QLatin1StringView kAudioPrefix("<audio src=\"");

bool StartsWithNoCase(QStringView text, QLatin1StringView prefix) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool HasBlank(QStringView text) { return text.contains(QLatin1Char(' ')); }

// A number field of a tag: at least 1 and no blank in it.
bool IsTagNumber(QStringView text) { return !HasBlank(text) && ReadTagNumber(text) >= 1; }

bool IsSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// A "<" that does not begin a tag name.
bool IsStrayLess(const QString& text, int p) {
  const QStringView six = QStringView(text).mid(p, 6);
  return !(six.compare(u"<pause", Qt::CaseInsensitive) == 0 ||
           six.compare(u"<voice", Qt::CaseInsensitive) == 0 ||
           six.compare(u"<audio", Qt::CaseInsensitive) == 0);
}

bool IsStrayGreater(const QString& text, int p) { return p == 0 || text.at(p - 1) != u'/'; }

// Inside [t, u) of one of the (ordered, disjoint) tags.
class TagCover {
 public:
  explicit TagCover(const QString& text) : tags_(FindAllTags(text)) {}
  bool Inside(int p) {
    while (next_ < tags_.size() && tags_[next_].end <= p) ++next_;
    return next_ < tags_.size() && tags_[next_].start < p;
  }

 private:
  std::vector<TagSpan> tags_;
  size_t next_ = 0;
};

// The first place of a mark at or after a position. Candidate tags are looked at in order, forward
// or backward, so each search only covers text the one before did not: a run of candidates (a
// long row of "<") costs one pass over the text instead of one each.
class MarkCursor {
 public:
  MarkCursor(QStringView text, QStringView mark) : text_(text), mark_(mark) {}
  int From(int pos) {
    if (searched_ && pos >= from_) {
      if (found_ < 0 || found_ >= pos) return found_;
    } else if (searched_) {
      // Only marks that begin before the last start can be new.
      const qsizetype stretch = std::min<qsizetype>(from_ + mark_.size() - 1, text_.size()) - pos;
      const qsizetype hit = text_.mid(pos, stretch).indexOf(mark_);
      if (hit >= 0) found_ = static_cast<int>(pos + hit);
      from_ = pos;
      return found_;
    }
    found_ = static_cast<int>(text_.indexOf(mark_, pos));
    from_ = pos;
    searched_ = true;
    return found_;
  }

 private:
  QStringView text_;
  QStringView mark_;
  int from_ = 0;
  int found_ = -1;
  bool searched_ = false;
};

// The kind of the candidate tag text[p, q + 2), q being the first "/>" behind p; blanks tells
// where the first blank at or after a position is, for the pause value.
int RecognizeAt(const QString& text, int p, int q, MarkCursor& blanks) {
  const QStringView t = QStringView(text).mid(p, q + 2 - p);
  if (StartsWithNoCase(t, kPausePrefix)) {
    const int blank = blanks.From(p + 14);
    return ReadTagNumber(t.mid(14, t.size() - 16)) >= 1 && (blank < 0 || blank >= q) ? TagPause : -1;
  }
  return RecognizeTag(t);
}

}  // namespace

int ReadTagNumber(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i].unicode() - u'0');
    if (value > INT_MAX) value = INT_MAX;  // saturate instead of overflowing
  }
  return static_cast<int>(negative ? -value : value);
}

int RecognizeTag(QStringView t) {
  const qsizetype L = t.size();
  if (L < 2 || !t.endsWith(u"/>")) return -1;
  if (StartsWithNoCase(t, kPausePrefix)) {
    return IsTagNumber(t.mid(14, L - 16)) ? TagPause : -1;
  }
  if (StartsWithNoCase(t, kVoicePrefix)) {
    if (L < 40) return -1;
    if (t.mid(L - 24, 6).compare(u"rate=\"", Qt::CaseInsensitive) != 0) return -1;
    if (t.mid(L - 14, 8).compare(u"volume=\"", Qt::CaseInsensitive) != 0) return -1;
    if (!IsTagNumber(t.mid(L - 18, 2)) || !IsTagNumber(t.mid(L - 6, 3))) return -1;
    return TagVoice;
  }
  if (StartsWithNoCase(t, kAudioPrefix)) return TagAudio;
  return -1;
}

bool FindNextTag(const QString& text, int from, TagSpan& tag) {
  MarkCursor closes(text, u"/>");
  MarkCursor blanks(text, u" ");
  int p = std::max(from, 0);
  while ((p = text.indexOf(u'<', p)) >= 0) {
    const int q = closes.From(p + 1);
    if (q < 0) return false;
    const int kind = RecognizeAt(text, p, q, blanks);
    if (kind >= 0) {
      tag = {p, q + 2, kind};
      return true;
    }
    ++p;
  }
  return false;
}

bool FindPreviousTag(const QString& text, int before, TagSpan& tag) {
  MarkCursor closes(text, u"/>");
  MarkCursor blanks(text, u" ");
  int from = std::min<int>(before, text.size());
  while (from > 0) {
    const int p = text.lastIndexOf(u'<', from - 1);
    if (p < 0) return false;
    const int q = closes.From(p + 1);
    if (q < 0) return false;
    const int kind = RecognizeAt(text, p, q, blanks);
    if (kind >= 0) {
      tag = {p, q + 2, kind};
      return true;
    }
    from = p;
  }
  return false;
}

QString GetTagAtCaret(const QString& text, int selStart, int selEnd, TagSpan* tag) {
  const int s = std::clamp(std::min(selStart, selEnd), 0, static_cast<int>(text.size()));
  const int e = std::clamp(std::max(selStart, selEnd), 0, static_cast<int>(text.size()));
  TagSpan found;
  // A selection that is exactly one tag.
  if (e - s >= 2 && text.at(s) == u'<' && text.indexOf(u"/>", s + 1) == e - 2) {
    const int kind = RecognizeTag(QStringView(text).mid(s, e - s));
    if (kind >= 0) found = {s, e, kind};
  }
  if (found.kind < 0) {
    const int p = s > 0 ? text.lastIndexOf(u'<', s - 1) : -1;
    if (p < 0) return {};
    // The tag must begin before the selection: when the "<" found is a stray one, the search
    // passes on to a tag that may begin right at the caret, which is outside it.
    TagSpan t;
    if (!FindNextTag(text, p, t) || !(t.start < s && t.end > e)) return {};
    found = t;
  }
  if (tag) *tag = found;
  return text.mid(found.start + 1, found.end - found.start - 3);
}

bool FindChunkTag(const QString& text, int from, int rangeEnd, int engineKind, TagSpan& tag) {
  int pos = from;
  TagSpan t;
  while (FindNextTag(text, pos, t)) {
    if (t.end > rangeEnd) return false;
    if (engineKind == 5 || t.kind != TagPause) {
      tag = t;
      return true;
    }
    pos = t.end;
  }
  return false;
}

int FindStrayTagChar(const QString& text) {
  for (int p = 0; (p = text.indexOf(u'<', p)) >= 0;) {
    if (IsStrayLess(text, p)) return p;
    p += 6;
  }
  for (int p = 0; (p = text.indexOf(u'>', p)) >= 0; ++p) {
    if (IsStrayGreater(text, p)) return p;
  }
  TagCover cover(text);
  for (int p = 0; (p = text.indexOf(u'\\', p)) >= 0; ++p) {
    if (!cover.Inside(p)) return p;
  }
  return -1;
}

std::vector<TagSpan> FindAllTags(const QString& text, int from) {
  std::vector<TagSpan> tags;
  TagSpan t;
  for (int pos = from; FindNextTag(text, pos, t); pos = t.end) tags.push_back(t);
  return tags;
}

QString RemoveTags(const QString& text) {
  QString out;
  out.reserve(text.size());
  int pos = 0;
  for (const TagSpan& t : FindAllTags(text)) {
    out += QStringView(text).mid(pos, t.start - pos);
    pos = t.end;
  }
  out += QStringView(text).mid(pos);
  return out;
}

bool ParseVoiceTag(QStringView t, VoiceTagFields& fields) {
  if (RecognizeTag(t) != TagVoice) return false;
  const qsizetype L = t.size();
  fields.name = t.mid(14, L - 40).toString();
  fields.rate = ReadTagNumber(t.mid(L - 18, 2)) - 10;
  fields.volume = ReadTagNumber(t.mid(L - 6, 3));
  return true;
}

bool ParseAudioTag(QStringView t, QString& path) {
  if (RecognizeTag(t) != TagAudio) return false;
  // Between the opening quote and the closing quote before "/>"; a tag without that quote keeps
  // what stands before "/>".
  QStringView inner = t.mid(12, t.size() - 14);
  if (inner.endsWith(u'"')) inner.chop(1);
  path = inner.toString();
  return true;
}

QString WriteAudioTag(const QString& path) {
  return QStringLiteral("<audio src=\"") + path + QStringLiteral("\"/>");
}

QString WriteControlTag(int kind, const QString& value, const QString& rate, const QString& volume) {
  switch (kind) {
    case TagPause:
      return QStringLiteral("<pause value=\"") + value + QStringLiteral("\"/>");
    case TagVoice:
      return QStringLiteral("<voice value=\"") + value + QStringLiteral("\" rate=\"") + rate +
             QStringLiteral("\" volume=\"") + volume + QStringLiteral("\"/>");
    default:
      return WriteAudioTag(value);
  }
}

void EscapeMap::Add(int editorPos, int added) {
  const int before = entries_.empty() ? 0 : entries_.back().copyPos - entries_.back().editorPos +
                                                entries_.back().added;
  entries_.push_back({editorPos, editorPos + before, added});
}

int EscapeMap::CountEscapesBefore(int copyPos) const { return copyPos - ToEditor(copyPos); }

int EscapeMap::ToEditor(int copyPos) const {
  // The last escape that begins before the position.
  auto it = std::upper_bound(entries_.begin(), entries_.end(), copyPos,
                             [](int pos, const Entry& e) { return pos <= e.copyPos; });
  if (it == entries_.begin()) return copyPos;
  const Entry& e = *(it - 1);
  const int escapeEnd = e.copyPos + 1 + e.added;
  if (copyPos < escapeEnd) return e.editorPos;  // inside an escape: before its character
  return copyPos - (e.copyPos - e.editorPos + e.added);
}

int EscapeMap::ToCopy(int editorPos) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), editorPos,
                             [](const Entry& e, int pos) { return e.editorPos < pos; });
  if (it == entries_.begin()) return editorPos;
  const Entry& e = *(it - 1);
  return editorPos + (e.copyPos - e.editorPos + e.added);
}

EscapedText EscapeStrayTagChars(const QString& text, int engineKind) {
  EscapedText r;
  const bool sapi5 = engineKind == 5;
  TagCover cover(text);
  r.text.reserve(text.size() + text.size() / 8);
  for (int p = 0; p < text.size(); ++p) {
    const QChar c = text.at(p);
    if (c == u'<' && IsStrayLess(text, p)) {
      r.strayMet = true;
      if (sapi5) {
        r.map.Add(p, 2);
        r.text += QLatin1StringView("&lt");
        continue;
      }
    } else if (c == u'>' && IsStrayGreater(text, p)) {
      r.strayMet = true;
      if (sapi5) {
        r.map.Add(p, 2);
        r.text += QLatin1StringView("&gt");
        continue;
      }
    } else if (c == u'\\' && !cover.Inside(p)) {
      r.strayMet = true;
      if (!sapi5) {
        r.map.Add(p, 1);
        r.text += QLatin1StringView("\\\\");
        continue;
      }
    }
    r.text += c;
  }
  return r;
}
