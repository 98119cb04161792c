#pragma once
// The older speech interface: a list of modes (one per installed voice), an engine central
// object per selected mode that speaks 8-bit text with backslash tags to the default audio
// output or into a wave file, and buffer notifications in text order on the UI thread. Over
// flite by default; tests put in a fake engine (speech4_engine.h) and the fake audio output.
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audioout.h"
#include "lasterror.h"
#include "speechout.h"

namespace plat::speech4 {

class IEngine;

using audio::E_FAIL;
using audio::E_INVALIDARG;
using audio::S_FALSE;
using audio::S_OK;
using audio::SPERR_DEVICE_BUSY;
using audio::SPERR_DEVICE_NOT_ENABLED;
using audio::SPERR_DEVICE_NOT_SUPPORTED;
using audio::SPERR_NO_DRIVER;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT TTSERR_INVALIDMODE = static_cast<HRESULT>(0x80040204u);  // unknown mode id
inline constexpr HRESULT TTSERR_NOTSUPPORTED = static_cast<HRESULT>(0x80040206u);

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0, data3 = 0;
  std::uint8_t data4[8] = {};
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters, upper-case hex.
  std::string ToString() const;
  // Reads that form (either case); false for anything else.
  static bool FromString(std::string_view text, Guid* out);
  friend bool operator==(const Guid&, const Guid&) = default;
};

inline constexpr std::uint32_t TTSFEATURE_ANYWORD = 0x1;
inline constexpr std::uint16_t GENDER_NEUTRAL = 0, GENDER_FEMALE = 1, GENDER_MALE = 2;
inline constexpr std::uint16_t TTSAGE_ADULT = 30;
inline constexpr std::uint32_t CHARSET_TEXT = 0;
inline constexpr std::uint32_t TTSDATAFLAG_TAGGED = 0x1;
inline constexpr std::uint32_t TTSBNS_ABORTED = 0x1;  // TextDataDone flag after AudioReset
// TextDataDone flag of a text whose wave file refused its audio (a full disk, sound past what a
// wave file can hold): the text ended there; AudioFile::WriteResult says why.
inline constexpr std::uint32_t kTextWriteRefused = 0x100;
inline constexpr std::uint32_t kDefaultDevice = 0xFFFFFFFFu;  // the default wave output

struct ModeInfo {
  Guid engineId;
  std::string manufacturer;  // "Carnegie Mellon University"
  std::string product;       // "Flite"
  Guid modeId;
  std::string modeName;      // the voice's name: "kal", "kal16", "slt", "rms", "awb"
  std::uint16_t languageId = 1033;
  std::string dialect;
  std::string speaker;
  std::string style;         // "Plain"
  std::uint16_t gender = GENDER_NEUTRAL;
  std::uint16_t age = TTSAGE_ADULT;
  std::uint32_t features = TTSFEATURE_ANYWORD;
  std::uint32_t interfaces = 0;
  std::uint32_t engineFeatures = 0;
};

// One mode per installed voice, in a fixed order. Empty when the engine cannot start.
std::vector<ModeInfo> EnumModes(HRESULT* hr = nullptr);

// What the engine calls back while it speaks a text (see EngineCentral::TextData).
class IBufNotifySink {
 public:
  virtual ~IBufNotifySink() = default;
  virtual void TextDataStarted(std::uint64_t timeStamp) = 0;
  virtual void TextDataDone(std::uint64_t timeStamp, std::uint32_t flags) = 0;
  virtual void BookMark(std::uint64_t timeStamp, std::uint32_t mark) = 0;
  virtual void WordPosition(std::uint64_t timeStamp, std::uint32_t byteOffset) = 0;
};

class AudioDestination {
 public:
  virtual ~AudioDestination() = default;
  virtual bool IsFile() const = 0;
};

// The default audio output.
class AudioDevice : public AudioDestination {
 public:
  // Device codes when there is no usable output.
  static std::shared_ptr<AudioDevice> Create(HRESULT* hr);
  // kDefaultDevice (or 0, the first and only device); others E_INVALIDARG.
  HRESULT DeviceNumSet(std::uint32_t device);
  bool IsFile() const override { return false; }
};

// A wave file destination: 16-bit mono at the voice's own rate.
class AudioFile : public AudioDestination {
 public:
  static std::shared_ptr<AudioFile> Create();
  ~AudioFile() override;
  // type 1: a wave file, created (or truncated) when the engine starts writing; a symbolic link
  // at the name is refused then. Other types E_INVALIDARG.
  HRESULT Set(const std::string& path, std::uint32_t type);
  // Accepted and kept (files are always written as fast as the engine goes).
  HRESULT RealTimeSet(std::uint16_t factor);
  // Brings the header up to date and closes the file; later speech starts a new file.
  HRESULT Flush();
  bool IsFile() const override { return true; }

  // Used by the engine central object's synthesis thread.
  HRESULT Write(const audio::PcmFormat& format, const void* data, std::size_t bytes);
  HRESULT Finish();
  std::string Path() const;
  // S_OK, or the result of the first write the file refused; the file holds what came before.
  HRESULT WriteResult() const;

 private:
  AudioFile() = default;
  audio::SpeechWaveFile file_;
};

// One selected mode speaking to one destination. Thread-safe; texts are spoken in order on
// its own synthesis thread. Destroying it stops at once, without further notifications.
class EngineCentral {
 public:
  // TTSERR_INVALIDMODE for an unknown mode; engine null: flite (or the installed factory's).
  static HRESULT Select(const Guid& modeId, std::shared_ptr<AudioDestination> destination,
                        std::shared_ptr<EngineCentral>* out, std::shared_ptr<IEngine> engine = nullptr);
  ~EngineCentral();
  EngineCentral(const EngineCentral&) = delete;
  EngineCentral& operator=(const EngineCentral&) = delete;

  // Queues a text (8-bit, UTF-8; a terminating zero in it ends it). flags TTSDATAFLAG_TAGGED:
  // \Pau=N\ is N ms of silence, \Mrk=N\ bookmark N, \\ a backslash, other \...\ tags are
  // dropped. The sink (held weakly) gets, on the UI thread, in text order: TextDataStarted when
  // the audio begins, WordPosition (byte offset of the word in the exact text given) and
  // BookMark as the audio reaches them, and TextDataDone (flags 0) after the last sample has
  // played or been written; a write the file refuses ends the text there, with
  // TextDataDone (kTextWriteRefused). target: an object on the UI thread whose destruction also ends
  // the notifications (null: the application).
  HRESULT TextData(std::uint32_t charset, std::uint32_t flags, std::string_view text,
                   std::shared_ptr<IBufNotifySink> sink, QObject* target = nullptr);
  // Stops at once; each unfinished text gets exactly one TextDataDone with TTSBNS_ABORTED.
  HRESULT AudioReset();

  // Speed in words per minute and volume (low word left, high word right, 0..0xFFFF each);
  // set values are clamped to the range, which SpeedGet after SpeedSet(0) and SpeedSet(~0)
  // reveals. Fixed for a text when TextData is called.
  HRESULT SpeedGet(std::uint32_t* speed) const;
  HRESULT SpeedSet(std::uint32_t speed);
  HRESULT VolumeGet(std::uint32_t* volume) const;  // only the tests read the volume back
  HRESULT VolumeSet(std::uint32_t volume);

  static constexpr std::uint32_t kMinSpeed = 60, kMaxSpeed = 280, kNormalSpeed = 170;

 private:
  EngineCentral() = default;
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Replaces the engine that modes and central objects use by default (null: flite).
void SetEngineFactory(std::function<std::shared_ptr<IEngine>()> factory);
std::shared_ptr<IEngine> DefaultEngine();

}  // namespace plat::speech4
