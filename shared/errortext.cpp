// The error texts (lasterrortext.h); their boxes are in errorbox.cpp.
#include "lasterrortext.h"

#include <mutex>

#include "files.h"

// One value per thread. FormatErrorText treats a negative value as the failure to describe through
// the speech table. It sets the value back to 0 when it returns.
thread_local HRESULT LastHResult = 0;

namespace {

// The byte limit on the shared text and on every table text that SapiErrorText hands back.
constexpr size_t kMaxErrorText = kMaxErrorTextBytes;

// Guards gLastErrorText. LastHResult needs no lock because each thread has its own.
std::mutex gTextLock;
// Shared by all threads. It holds whatever SetLastErrorText or FormatErrorText stored last, cut to
// at most kMaxErrorText bytes.
std::string gLastErrorText;

// Cuts to at most max bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t max) {
  // A text that already fits is returned whole, so no scan is needed.
  if (text.size() <= max) return text;
  // Starts at the first byte past the limit and steps back over continuation bytes (bit pattern
  // 10xxxxxx), so the cut lands just before a lead byte. Example: "ab" followed by a three-byte
  // sequence at 2..4, with max 4. text[4] and text[3] are continuation bytes, text[2] is the lead
  // byte, so end becomes 2 and "ab" comes back.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// One row of kCodes. The code is compared with the HRESULT's bit pattern, so a negative HRESULT
// matches its 0x8... row.
struct CodeText {
  std::uint32_t code;
  const char* text;
};

// Speech, lexicon and COM results and what they mean.
constexpr CodeText kCodes[] = {
    {0x80045001, "The object has not been properly initialized."},
    {0x80045002, "The object has already been initialized."},
    {0x80045003, "The caller has specified an unsupported format."},
    {0x80045004, "The caller has specified invalid flags for this operation."},
    {0x00045005, "The operation has reached the end of stream."},
    {0x80045006, "The wave device is busy. "},
    {0x80045007, "The wave device is not supported."},
    {0x80045008, "The wave device is not enabled."},
    {0x80045009, "There is no wave driver installed."},
    {0x8004500A, "The file must be Unicode."},
    {0x0004500B, "There is not enough data to complete the operation."},
    {0x8004500C, "The phrase ID specified does not exist or is out of range."},
    {0x8004500D, "The caller provided a buffer too small to return a result."},
    {0x8004500E, "The caller did not specify a format prior to opening a stream."},
    {0x8004500F, "The stream I/O was stopped by setting the audio object to the stopped state. "
                 "This will be returned for both read and write streams."},
    {0x00045010, "The audio device is paused; the operation will go on when it resumes."},
    {0x80045011, "The rule specified is not in the grammar."},
    {0x80045012, "An exception was raised during a call to the current TTS driver."},
    {0x80045013, "An exception was raised during a call to an application sentence filter."},
    {0x80045014, "The engine is busy and cannot take the request now."},
    {0x00045015, "The audio data is being converted to the format the stream asks for."},
    {0x00045016, "No hypothesis is available for the recognition in progress."},
    {0x80045017, "Cannot create a new object instance for the specified object category."},
    {0x00045018, "The word, pronunciation, or part of speech is already in the lexicon."},
    {0x80045019, "The word does not exist in the lexicon."},
    {0x0004501A, "The lexicon has no changes to synchronize."},
    {0x8004501B, "The client is too far out of step with the lexicon to synchronize; it must "
                 "start again from the beginning."},
    {0x8004501C, "A rule reference in the grammar was never defined."},
    {0x8004501D, "A rule in the grammar is empty."},
    {0x8004501E, "The grammar compiler failed because of an internal state error."},
    {0x8004501F, "An attempt was made to change a rule that is not dynamic."},
    {0x80045020, "The same rule name was used for two different rules."},
    {0x80045021, "The same resource name was used twice in one rule."},
    {0x80045022, "Too many grammars are loaded at once."},
    {0x80045023, "A circular reference was found among the grammar's imports."},
    {0x80045024, "A rule reference to an imported grammar could not be resolved."},
    {0x80045025, "The format of the WAV file is not supported."},
    {0x00045026, "The request is pending and will be completed later."},
    {0x80045027, "A grammar rule was defined in which every word is optional."},
    {0x80045028, "A rule instance cannot be changed while it is in use."},
    {0x80045029, "A rule name and a rule id that belong to different rules were given together."},
    {0x8004502A, "The grammar contains no top-level, dynamic, or exported rules."},
    {0x8004502B, "A rule refers to itself in a way that can never end."},
    {0x0004502C, "Parse path cannot be parsed given the currently active rules."},
    {0x8004502D, "Parse path cannot be parsed given the currently active rules."},
    {0x8004502E, "The handle given is not valid."},
    {0x8004502F, "A call into another process did not return in time."},
    {0x80045030, "The audio buffer overflowed because data was not read from it fast enough."},
    {0x80045031, "No audio data is available for the result."},
    {0x80045032, "The alternate result is no longer valid because its recognition has gone."},
    {0x80045033, "The format text given is not valid."},
    {0x00045034, "The operation is not supported on stream input."},
    {0x80045035, "The application lexicon is read-only and cannot be changed."},
    {0x80045036, ""},
    {0x00045037, "The word exists in the lexicon but has no pronunciation."},
    {0x80045038, "The operation is not allowed because the stream has been closed."},
    {0x80045039, "There are no more items to enumerate."},
    {0x8004503A, "The requested data item (data key, value, etc.) was not found."},
    {0x8004503B, "The audio state is not valid for this operation."},
    {0x8004503C, "A general multimedia system error occurred."},
    {0x8004503D, "An exception was raised while passing a call between threads or processes."},
    {0x8004503E, "The grammar is not dynamic, so the operation cannot be done."},
    {0x8004503F, "The property name is ambiguous: more than one property matches it."},
    {0x80045040, "The registry key given is not valid."},
    {0x80045041, "The token specified is invalid."},
    {0x80045042, "The xml parser failed due to bad syntax, please check if the unclosed control "
                 "tags selected."},
    {0x80045043, "The xml parser failed to load a required resource (e.g., voice, "
                 "phoneconverter, etc.)."},
    {0x80045044, "The token is in use by another process and cannot be removed."},
    {0x80045045, "Attempted to perform an action on an object token that has had associated "
                 "registry key deleted."},
    {0x80045046, "The engine does not support more than one language at a time."},
    {0x80045047, "A dynamic rule cannot be exported."},
    {0x80045048, "An error occurred while reading or writing the structured storage of a grammar."},
    {0x80045049, "The word format given is not valid."},
    {0x8004504A, "The stream is not active."},
    {0x8004504B, "The engine gave a response that is not valid."},
    {0x8004504C, "An exception was raised during a call to the speech recognition engine."},
    {0x8004504D, "The stream position given is not valid."},
    {0x0004504E, "The recognizer is inactive."},
    {0x8004504F, "A call was made on the wrong thread of a remote object."},
    {0x80045050, "The process serving the remote object has ended."},
    {0x80045051, "The server process is already running."},
    {0x80045052, "The language of the request does not match the language of the engine."},
    {0x00045053, "Only part of the input could be parsed with the active rules."},
    {0x80045054, "The operation needs a top-level rule."},
    {0x00045055, "No rule is active."},
    {0x80045056, "The lexicon needs a cookie to be changed, and none was given."},
    {0x00045057, "The stream has not been initialized yet."},
    {0x80045059, "The requested language is not supported."},
    {0x8004505A, "The operation cannot be performed because the voice is currently paused."},
    {0x8004505B, "The audio buffer ran empty because data was not written to it fast enough."},
    {0x8004505C, "The audio device stopped unexpectedly."},
    {0x8004505D, "No pronunciation could be found for the word."},
    {0x8004505E, "The alternates given would leave the result inconsistent."},
    {0x8004505F, "The operation is not supported for the shared recognizer."},
    {0x80045060, "The operation did not finish in the time allowed."},
    {0x80045061, "A call to synchronize was made while the engine was already synchronizing."},
    {0x80045062, "A state in the grammar has no way out."},
    {0x80045063, "The operation needs the active session, and this session is not active."},
    {0x80045064, "The object has already been deleted, so the operation can no longer be "
                 "performed on it; release every reference to it and create a new one if it is "
                 "still needed."},
    {0x80040801, "The text contains a character that is not allowed in the lexicon."},
    {0x80040802, "The word sense given is not valid."},
    {0x80040803, "The given word is not in the lexicon."},
    {0x80040804, "There is not enough disk space to change the lexicon."},
    {0x80040805, "The pronunciation contains a character that is not allowed."},
    {0x00040806, "The word is already in the lexicon."},
    {0x80040807, "The buffer for the pronunciation is too small."},
    {0x80040808, "The buffer for the engine-specific data is too small."},
    {0x80040155, "The interface is not registered."},
    {0x800401FD, "The object is not connected to its server."},
    {0x8004020D, "The attribute or setting is not supported by this engine."},
    {0x8004020E, "Buffer not large enough, data truncated."},
    {0x80070005, "The attribute is read-only."},
};

// Linear scan of kCodes. The first row whose code equals result as an unsigned 32-bit value wins,
// and null means no row. Rows that share a text still match only their own code.
const char* FindCode(HRESULT result) {
  for (const CodeText& c : kCodes)
    if (c.code == static_cast<std::uint32_t>(result)) return c.text;
  return nullptr;
}

// The last bytes of text, at most max, without splitting a UTF-8 sequence.
std::string TailUtf8(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // Starts so that exactly max bytes remain, then steps forward past continuation bytes. The tail
  // can come out shorter than max, but it always begins on a lead byte. Example: size 10 and max 4
  // give start 6. If text[6] is a continuation byte, start moves to 7 and 3 bytes are returned.
  size_t start = text.size() - max;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return text.substr(start);
}

// A context too long to leave room for the reason after it (a deep path) loses its middle, so the
// message still says what is wrong and keeps the path's start and the file's own name.
std::string FitContext(const std::string& context, size_t room) {
  // The ellipsis as its three UTF-8 bytes, spliced between the kept head and tail.
  static const std::string kEllipsis = "\xE2\x80\xA6";
  if (context.size() <= room) return context;
  // With less room than the ellipsis plus 16 bytes, too little of either end would survive. The
  // context is then returned whole, and the CutUtf8 in FormatErrorText trims its end instead.
  if (room < kEllipsis.size() + 16) return context;  // no room worth keeping: the end is cut instead
  // Half of the remaining bytes go to the head and the rest, the larger half when odd, to the
  // tail. Example: room 40 gives keep 37, a head of up to 18 bytes and a tail of up to 19, so at
  // most 40 bytes with the ellipsis. Either side may come out shorter to avoid splitting a UTF-8
  // sequence.
  const size_t keep = room - kEllipsis.size();
  return CutUtf8(context, keep / 2) + kEllipsis + TailUtf8(context, keep - keep / 2);
}

// Drops only one trailing CR LF pair. A lone LF, a lone CR or trailing spaces stay.
std::string Trimmed(std::string text) {
  if (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\r')
    text.resize(text.size() - 2);
  return text;
}

}  // namespace

std::string LastErrorText() {
  std::lock_guard<std::mutex> lock(gTextLock);
  // Returns a copy taken under the lock, so a later store on another thread does not change it.
  return gLastErrorText;
}

void SetLastErrorText(const std::string& text) {
  std::lock_guard<std::mutex> lock(gTextLock);
  // Replaces whatever FormatErrorText left, cut on a UTF-8 boundary to the byte limit.
  gLastErrorText = CutUtf8(text, kMaxErrorText);
}

bool IsKnownSapiError(HRESULT result) { return FindCode(result) != nullptr; }

std::string SapiErrorText(HRESULT result) {
  const char* text = FindCode(result);
  // An HRESULT with no row is stored as the thread's last error, and the text is empty.
  // FormatErrorText then builds its message without a reason.
  if (!text) {
    SetLastError(static_cast<std::uint32_t>(result));
    return {};
  }
  return CutUtf8(text, kMaxErrorText);
}

// Builds "context: reason detail" and stores it as the shared last error text. The reason comes
// from LastHResult when it is negative, otherwise from the thread's last error through
// SystemErrorText. Both error sources are reset before the call returns, so a second call without
// a new failure gets only context and detail. When context, reason and detail are all empty, work
// stays empty, and the previously stored text is kept and returned.
std::string FormatErrorText(const char* context, const char* detail) {
  std::string error;
  bool useError;
  // A negative HRESULT takes priority. In that case only the speech table is consulted, even when
  // it has no row for the code.
  if (LastHResult < 0) {
    SetLastError(0);
    error = SapiErrorText(LastHResult);
    useError = true;
  } else {
    const std::uint32_t code = GetLastError();
    error = SystemErrorText(code);
    // A last error of 0 means no failure, so any text SystemErrorText gives for it is left out.
    useError = code != 0;
  }

  std::string rest;
  // Trimmed removes one trailing CR LF from the reason before anything is appended to it.
  if (!error.empty() && useError) rest = Trimmed(error);
  if (detail && *detail) {
    // The space goes in whenever a reason or a context comes before detail. Without either, detail
    // starts the text.
    if (!rest.empty() || (context && *context)) rest += ' ';
    rest += detail;
  }
  std::string work;
  if (context && *context) {
    const std::string separator = ": ";
    // The context is shortened in the middle only when something follows it and the separator plus
    // rest leave room. Otherwise it stays whole and the final cut trims from the end. Example: a
    // rest of 30 bytes makes used 32, leaving the context kMaxErrorText minus 32 bytes.
    const size_t used = separator.size() + rest.size();
    work = (!rest.empty() && used < kMaxErrorText ? FitContext(context, kMaxErrorText - used) : std::string(context)) + separator;
  }
  work += rest;

  std::string result;
  {
    std::lock_guard<std::mutex> lock(gTextLock);
    // The stored text is cut once more as a whole, because an unshortened context can exceed the
    // limit.
    if (!work.empty()) gLastErrorText = CutUtf8(work, kMaxErrorText);
    result = gLastErrorText;
  }
  // Clearing both error sources keeps a later call from describing the same failure again.
  SetLastError(0);
  LastHResult = 0;
  return result;
}

// The platform's program name with an ASCII lowercase first letter raised to uppercase.
std::string ApplicationName() {
  std::string name = plat::files::ProgramName();
  // Only a through z are changed. A name starting with a digit or a non-ASCII byte comes back as
  // it is.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}
