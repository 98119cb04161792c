#pragma once
// The newer speech interface: voice tokens, a voice object that speaks text with a small markup
// set to the default audio output or into wave files, and an event queue that the speaking
// window drains when it is told that events are waiting. Over espeak-ng by default; tests put
// in a fake engine (speech5_engine.h) and the fake audio output.
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audioout.h"
#include "lasterror.h"
#include "speechout.h"

namespace plat::speech5 {

class IEngine;

using audio::E_FAIL;
using audio::E_INVALIDARG;
using audio::E_OUTOFMEMORY;
using audio::S_FALSE;
using audio::S_OK;
inline constexpr HRESULT SPERR_UNINITIALIZED = static_cast<HRESULT>(0x80045001u);
inline constexpr HRESULT SPERR_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x80045003u);
inline constexpr HRESULT SPERR_INVALID_FLAGS = static_cast<HRESULT>(0x80045004u);
using audio::SPERR_DEVICE_BUSY;           // 0x80045006
using audio::SPERR_DEVICE_NOT_SUPPORTED;  // 0x80045007
using audio::SPERR_DEVICE_NOT_ENABLED;    // 0x80045008
using audio::SPERR_NO_DRIVER;             // 0x80045009
inline constexpr HRESULT SPERR_TTS_ENGINE_EXCEPTION = static_cast<HRESULT>(0x80045012u);
inline constexpr HRESULT SPERR_NOT_FOUND = static_cast<HRESULT>(0x8004503Au);
inline constexpr HRESULT SPERR_INVALID_TOKEN_ID = static_cast<HRESULT>(0x80045041u);
inline constexpr HRESULT SPERR_XML_BAD_SYNTAX = static_cast<HRESULT>(0x80045042u);

// Wait results of WaitForSpeakComplete.
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;

// Speak flags.
inline constexpr std::uint32_t SPF_ASYNC = 1;
inline constexpr std::uint32_t SPF_PURGEBEFORESPEAK = 2;
inline constexpr std::uint32_t SPF_IS_XML = 8;
inline constexpr std::uint32_t SPF_IS_NOT_XML = 0x10;

// Event ids; an interest mask has bit (1 << id) set for each wanted event.
enum EventId : std::uint16_t {
  SPEI_START_INPUT_STREAM = 1,
  SPEI_END_INPUT_STREAM = 2,
  SPEI_TTS_BOOKMARK = 4,
  SPEI_WORD_BOUNDARY = 5,
  SPEI_SENTENCE_BOUNDARY = 7,
};
constexpr std::uint64_t EventBit(EventId id) { return 1ull << id; }

// Stream formats 4..39: 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 Hz, each as
// 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo (4 = 8 kHz 8-bit mono, 7 = 8 kHz 16-bit
// stereo, 22 = 22 kHz 16-bit mono, 39 = 48 kHz 16-bit stereo).
inline constexpr int kFirstStreamFormat = 4;
inline constexpr int kLastStreamFormat = 39;
// False for a number outside 4..39.
bool StreamFormatToWave(int streamFormat, audio::PcmFormat* out);

// One queued event. Positions and lengths are UTF-16 units of the exact text given to Speak,
// markup included; audioOffset is the byte offset in the stream's output.
struct Event {
  EventId id = SPEI_START_INPUT_STREAM;
  std::uint32_t streamNumber = 0;
  std::uint64_t audioOffset = 0;
  std::uint32_t position = 0;  // word, sentence, bookmark: where in the text
  std::uint32_t length = 0;    // word, sentence
  std::string bookmark;        // bookmark: its mark text
  long bookmarkNumber = 0;     // bookmark: the mark text's leading number (atol)
  HRESULT result = 0;          // end: S_OK, or why the stream's file refused its sound
};

inline constexpr std::uint32_t SPRS_DONE = 1;
inline constexpr std::uint32_t SPRS_IS_SPEAKING = 2;

struct Status {
  std::uint32_t runningState = SPRS_DONE;  // SPRS_IS_SPEAKING while any request is unfinished
  std::uint32_t currentStream = 0;         // the stream whose events were released last
  std::uint32_t lastStreamQueued = 0;
  std::uint32_t inputWordPos = 0, inputWordLen = 0;  // the last word released
  std::uint32_t inputSentPos = 0, inputSentLen = 0;  // the last sentence released
  std::string lastBookmark;
  long lastBookmarkNumber = 0;
};

// ---- tokens ----

// Where token ids live; a token id is this, "\" and the token's key name.
inline constexpr const char* kVoiceTokensRoot =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens";

struct VoiceToken {
  std::string id;       // kVoiceTokensRoot + "\" + keyName
  std::string keyName;  // the last component of id; no "\" in it
  // Attributes (absent ones are not in the map): "Name" (unique), "Language" (hex language
  // ids separated by ";", the voice's own first, e.g. "409;809"), "Gender" ("Male", "Female" or
  // "Neutral"), "Age" ("Adult" or "Child"), "Vendor".
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string engineVoice;  // the engine's own identifier

  // The attribute's value; false when absent.
  bool GetAttribute(std::string_view name, std::string* value) const;
};

// Every installed voice, English and the user's own language first, then the most widely spoken
// languages, then the rest; a voice whose language has no language id is left out. Empty when
// the engine cannot start (hr, when given, tells why).
std::vector<VoiceToken> EnumVoiceTokens(HRESULT* hr = nullptr);
// The token with that id (case-insensitive); SPERR_NOT_FOUND when there is none.
HRESULT FindVoiceToken(std::string_view tokenId, VoiceToken* out);

// ---- outputs ----

class Output {
 public:
  virtual ~Output() = default;
  virtual bool IsFile() const = 0;
  virtual audio::PcmFormat Format() const = 0;
};

// The default audio output; the format is fixed when Speak is called.
class AudioOutput : public Output {
 public:
  // Checks that the default output exists (device codes on failure).
  static std::shared_ptr<AudioOutput> Create(HRESULT* hr);
  // 4..39, else SPERR_UNSUPPORTED_FORMAT.
  HRESULT SetFormat(int streamFormat);
  bool IsFile() const override { return false; }
  audio::PcmFormat Format() const override;

 private:
  audio::PcmFormat format_{22050, 1, 16};
  mutable std::mutex mu_;
};

// A wave file that speech is written into. The header is brought up to date after every
// request that wrote into it; the file is closed when the last reference goes.
class WaveFileStream : public Output {
 public:
  // Creates (or truncates) the file at a stream format 4..39 (SPERR_UNSUPPORTED_FORMAT for
  // others); a symbolic link at the name is refused. Win32-based results for file errors.
  static std::shared_ptr<WaveFileStream> BindToFile(const std::string& path, int streamFormat,
                                                    HRESULT* hr);
  ~WaveFileStream() override;
  bool IsFile() const override { return true; }
  audio::PcmFormat Format() const override;
  const std::string& Path() const { return path_; }
  // Closes the file now (later writes fail).
  HRESULT Close();

  // Used by the voice on its synthesis thread.
  HRESULT WriteSamples(const void* data, std::size_t bytes);
  HRESULT Finish();
  std::uint64_t DataBytes() const;
  // S_OK, or the result of the first write the file refused (a full disk, sound past what a
  // wave file can hold); the request that met it ended there, and the file holds what came before.
  HRESULT WriteResult() const;

 private:
  WaveFileStream() = default;
  std::string path_;
  audio::SpeechWaveFile file_;
};

// ---- the voice ----

// Thread-safe. Rate, volume, voice, output and notify target are fixed for a request when Speak
// is called. Requests are spoken one after the other on the voice's synthesis thread.
class Voice {
 public:
  // engine null: espeak-ng (or the engine installed by SetEngineFactory).
  explicit Voice(std::shared_ptr<IEngine> engine = nullptr);
  ~Voice();  // stops at once, no further notices
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Which events are queued (both masks are kept; an event is queued when its bit is set in
  // both). All text-to-speech events are of interest at first.
  HRESULT SetInterest(std::uint64_t eventInterest, std::uint64_t queuedInterest);

  // GetRate, GetVoice and GetStatus are called only by the tests, which read back what was set;
  // the suite keeps its own voice and rate in the settings.
  HRESULT SetRate(long rate);  // -10..10, else E_INVALIDARG
  long GetRate() const;
  HRESULT SetVolume(int volume);  // 0..100, else E_INVALIDARG
  // By token id (FindVoiceToken); SPERR_NOT_FOUND for an unknown id.
  HRESULT SetVoice(std::string_view tokenId);
  std::string GetVoice() const;  // the token id; the first token until one is set

  // Whenever events are queued, notify runs on the UI thread as a queued call, unless target
  // has been destroyed. Call on the UI thread, where target lives. Null target: no notices.
  HRESULT SetNotifyTarget(QObject* target, std::function<void()> notify);

  // Null: the default audio output at 22 kHz 16-bit mono.
  HRESULT SetOutput(std::shared_ptr<Output> output, bool allowFormatChanges = true);
  std::shared_ptr<Output> GetOutputStream() const;
  // Closes the sound device when no request of this voice is queued, speaking or playing (the
  // next request for the device opens it again); false, with the device kept, otherwise.
  bool ReleaseDevice();

  // flags: SPF_ASYNC, SPF_PURGEBEFORESPEAK, SPF_IS_XML, SPF_IS_NOT_XML (others and both XML
  // flags: E_INVALIDARG). Empty text queues nothing (with the purge flag: just the purge).
  // A purge stops audio at once, drops the purged streams' undelivered start and word events
  // and queues exactly one end for each purged stream, before anything of the new text.
  // Markup with SPF_IS_XML: <silence msec="N"/>, <bookmark mark="..."/> (names case-insensitive,
  // either quote, blanks before "/>"), other elements skipped; "&lt" and "&gt" with or without
  // ";"; a bare "&" is text; a "<" never closed gives SPERR_XML_BAD_SYNTAX and queues nothing.
  // A write its file refuses ends a request at once; its end event carries the failure.
  // Without SPF_ASYNC it returns when the request is done, with that failure if there was one.
  // *streamNumber gets 1, 2, ...
  HRESULT Speak(std::u16string_view text, std::uint32_t flags, std::uint32_t* streamNumber = nullptr);

  // Skips items sentences ahead within the current stream (positions of later events are
  // unchanged); only "Sentence" is known (E_INVALIDARG else). *skipped gets how many.
  HRESULT Skip(std::string_view type, long items, long* skipped = nullptr);

  // Takes up to count events (oldest first); S_OK when count were taken, S_FALSE when fewer.
  HRESULT GetEvents(std::uint32_t count, std::vector<Event>* out);
  HRESULT GetStatus(Status* out) const;

  // The speak-complete event: signalled while no request is unfinished. WAIT_OBJECT_0 or
  // WAIT_TIMEOUT.
  std::uint32_t WaitForSpeakComplete(std::uint32_t timeoutMs);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Replaces the engine that voices and token lists use by default (null: espeak-ng).
void SetEngineFactory(std::function<std::shared_ptr<IEngine>()> factory);
std::shared_ptr<IEngine> DefaultEngine();

}  // namespace plat::speech5
