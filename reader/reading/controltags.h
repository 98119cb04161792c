#pragma once
// Control tags as written in tag-marked documents, and the operations the editor, the reading
// copy and the reading control run on them. Everything works on plain text with UTF-16 positions
// as a QTextDocument counts them, so the same code serves the editor and the reading copy.
#include <QString>
#include <QStringView>
#include <vector>

enum TagKind { TagPause = 0, TagVoice = 1, TagAudio = 2 };

struct TagSpan {
  int start = -1;  // the tag's "<"
  int end = -1;    // just behind its "/>"
  int kind = -1;   // TagKind
};

// Leading blanks, an optional sign, digits up to the first other character; no digits give 0.
int ReadTagNumber(QStringView text);

// The kind of a candidate tag (from its "<" up to and including the first "/>"), or -1.
int RecognizeTag(QStringView candidate);

// The first tag that starts at or after `from`. A "<" that begins no tag does not hide a tag
// behind it: the search moves on one character.
bool FindNextTag(const QString& text, int from, TagSpan& tag);

// The nearest tag whose "<" lies before `before` (the tag itself may reach beyond it).
bool FindPreviousTag(const QString& text, int before, TagSpan& tag);

// The tag that holds the selection selStart..selEnd (or is exactly selected): its inner text
// (without "<" and "/>"), with the whole tag in `tag`. Empty text when there is none. A caret just
// before the "<" or just behind the "/>" is not in the tag.
QString GetTagAtCaret(const QString& text, int selStart, int selEnd, TagSpan* tag = nullptr);

// The tag that ends a reading chunk starting at `from`: for engine kind 5 every tag, for other
// kinds only voice and audio tags (their pause tags stay inside the chunk). A tag reaching
// beyond rangeEnd ends nothing.
bool FindChunkTag(const QString& text, int from, int rangeEnd, int engineKind, TagSpan& tag);

// The first "<", ">" or "\" outside the tags, or -1.
int FindStrayTagChar(const QString& text);

// All tags from `from` on, in order.
std::vector<TagSpan> FindAllTags(const QString& text, int from = 0);

// The text with every recognised tag removed; tag-like text that fails the tests stays.
QString RemoveTags(const QString& text);

// Fields of a voice tag; rate is the speech rate (-9..10), volume 1..100.
struct VoiceTagFields {
  QString name;
  int rate = 0;
  int volume = 0;
};
bool ParseVoiceTag(QStringView tagText, VoiceTagFields& fields);
// The path of an audio tag.
bool ParseAudioTag(QStringView tagText, QString& path);
QString WriteAudioTag(const QString& path);
// A tag of the kind from the Insert Tags dialog's fields, joined without anything else: the value
// (pause length, voice name or path), the rate's two digits and the volume's three (voice only).
QString WriteControlTag(int kind, const QString& value, const QString& rate, const QString& volume);

// Where the escapes of the reading copy stand, so that positions can go from the copy back to
// the editor and forth whatever the text holds.
class EscapeMap {
 public:
  void Add(int editorPos, int added);
  // Characters the escapes added before a position of the copy.
  int CountEscapesBefore(int copyPos) const;
  int ToEditor(int copyPos) const;
  int ToCopy(int editorPos) const;

 private:
  struct Entry {
    int editorPos;  // the escaped character in the editor text
    int copyPos;    // where its escape begins in the copy
    int added;      // characters the escape added
  };
  std::vector<Entry> entries_;
};

struct EscapedText {
  QString text;
  EscapeMap map;
  bool strayMet = false;  // a stray character was met, escaped or not
};

// The reading copy's text: for engine kind 5 a stray "<" becomes "&lt" and a stray ">" "&gt"
// (three characters, no semicolon); for other kinds a "\" outside the tags is doubled.
EscapedText EscapeStrayTagChars(const QString& text, int engineKind);
