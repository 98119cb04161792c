// Control tags: the editor's scanner, the speech layer's scanner and the escape position map.
#include <QString>

#include "controltags.h"
#include "fuzzsupport.h"
#include "speechtags.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Expand(data, size, 200000);
  const QString text = QString::fromUtf8(bytes);
  // n counts UTF-16 units, the unit that the tag spans index.
  const int n = static_cast<int>(text.size());

  // Tags are in order, inside the text, and each is what the recogniser says of its own text.
  const std::vector<TagSpan> tags = FindAllTags(text);
  // Each tag has to start at or after the previous one's end, so spans never overlap.
  int last = 0;
  for (const TagSpan& t : tags) {
    fuzz::Check(t.start >= last && t.start < t.end && t.end <= n, "tag span");
    fuzz::Check(RecognizeTag(QStringView(text).mid(t.start, t.end - t.start)) == t.kind, "tag kind");
    last = t.end;
  }
  TagSpan t;
  if (FindPreviousTag(text, n, t)) fuzz::Check(t.start >= 0 && t.end <= n && t.kind >= 0, "previous tag");
  // Carets at the start, a third, the middle and the end; for empty text all four are 0.
  for (int at : {0, n / 3, n / 2, n}) {
    TagSpan inner;
    const QString tagText = GetTagAtCaret(text, at, at, &inner);
    // A tag found at the caret must strictly contain it.
    if (!tagText.isEmpty()) fuzz::Check(inner.start < at && inner.end > at, "tag at caret");
    if (FindChunkTag(text, at, n, 4, t)) fuzz::Check(t.kind != TagPause && t.start >= at, "chunk tag");
  }
  const int stray = FindStrayTagChar(text);
  // -1 stands for no stray character.
  fuzz::Check(stray >= -1 && stray < n, "stray character");
  fuzz::Check(RemoveTags(text).size() <= text.size(), "tags removed");

  // The escaped copy maps every position back to the editor and forth again.
  for (int kind : {4, 5}) {
    const EscapedText escaped = EscapeStrayTagChars(text, kind);
    const int m = static_cast<int>(escaped.text.size());
    // The editor's end maps to the copy's end.
    fuzz::Check(escaped.map.ToCopy(n) == m, "copy length");
    // The step is 1+n/64, so about 65 positions are tried; for n=200 that is every fourth
    // position.
    for (int p = 0; p <= n; p += 1 + n / 64) {
      fuzz::Check(escaped.map.ToEditor(escaped.map.ToCopy(p)) == p, "editor position round trip");
    }
    for (int c = 0; c <= m; c += 1 + m / 64) {
      const int e = escaped.map.ToEditor(c);
      // A copy position inside an escape maps back to an editor position whose own copy position
      // is not past it.
      fuzz::Check(e >= 0 && e <= n && escaped.map.ToCopy(e) <= c, "copy position round trip");
      // The shift between the two positions equals the number of escapes before the copy position.
      fuzz::Check(escaped.map.CountEscapesBefore(c) == c - e, "escapes before");
    }
  }

  // The speech layer's scanner.
  for (int kind : {4, 5}) {
    PauseMarkupList produced;
    const std::string converted = ConvertPauseTagsForKind(kind, bytes, &produced);
    for (const PauseMarkup& m : produced) {
      fuzz::Check(m.sourceStart >= 0 && std::size_t(m.sourceStart) + m.sourceLength <= bytes.size(), "pause source");
      fuzz::Check(m.outputStart >= 0 && std::size_t(m.outputStart) + m.outputLength <= converted.size(),
                  "pause output");
    }
    // The result is discarded; the call runs only to be exercised.
    EscapeTagTextForKind(kind, bytes);
  }
  int start = -1, end = -1, kind = -1;
  const bool found = ParseControlTag(bytes, &start, &end, &kind);
  if (found) fuzz::Check(start >= 0 && start < end && std::size_t(end) <= bytes.size(), "speech tag span");

  // Over ASCII text both scanners agree on the first voice or audio tag.
  bool ascii = true;
  // Zero bytes and bytes of 0x80 and above are excluded, so byte offsets equal QString indices.
  for (unsigned char ch : bytes) ascii = ascii && ch != 0 && ch < 0x80;
  if (ascii) {
    const TagSpan* first = nullptr;
    for (const TagSpan& tag : tags)
      if (!first && tag.kind != TagPause) first = &tag;
    fuzz::Check(found == (first != nullptr), "scanners disagree on finding a tag");
    if (found) fuzz::Check(first->start == start && first->end == end && first->kind == kind, "scanners disagree");
  }
  return 0;
}
