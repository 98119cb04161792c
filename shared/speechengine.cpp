#include "speechengine.h"

#include <QObject>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "buffernotifysink.h"
#include "utilities.h"
#include "errortext.h"
#include "files.h"
#include "readablecolours.h"
#include "regsettings.h"
#include "speech4.h"
#include "speech5.h"
#include "translatedformat.h"

std::atomic<int> SpeakState{0};

namespace speechstate {
extern SpeechSettings* tables;
}  // namespace speechstate

namespace {

namespace s5 = plat::speech5;
namespace s4 = plat::speech4;

struct Older {
  std::shared_ptr<plat::speech4::EngineCentral> central;
  std::shared_ptr<CBufferNotifySink> sink;
};

struct Layer {
  // The newer engine's one voice object, and where its notices are delivered.
  std::unique_ptr<s5::Voice> voice;
  std::unique_ptr<QObject> notifyTarget;
  // Listeners of the newer engine's device requests, by stream number (UI thread only).
  std::map<std::uint32_t, SpeechListener*> streams;
  bool sapi4Present = false;
  bool sapi5Present = false;
  // The older engine: the latest request's engine, its destination and its notice routing.
  Older current;
  // Routings of stopped requests, kept until their aborted notice has been delivered.
  std::vector<std::shared_ptr<CBufferNotifySink>> retired;
  std::shared_ptr<s4::AudioDevice> device;
  std::shared_ptr<s4::AudioFile> file;
};

bool Failed(HRESULT hr) { return hr < 0; }

Layer& L() {
  static Layer layer;
  return layer;
}

// A number value of a language: the default when the value is absent or empty. Negative
// numbers are stored as 32-bit words, so those read back as their signed value; anything
// larger saturates instead of overflowing.
int ReadLanguageNumber(const std::string& key, const char* name, int def) {
  const std::string text = RegReadValue(key.c_str(), name, nullptr, nullptr, "", HKEY_CURRENT_USER);
  if (text.empty()) return def;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);  // saturates on overflow
  if (value > INT32_MAX && value <= UINT32_MAX)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A stored colour value (0x00BBGGRR); absent, or anything beyond it, is no colour.
std::optional<std::uint32_t> ReadColour(const std::string& key, const char* name) {
  const int value = ReadLanguageNumber(key, name, -1);
  if (value < 0 || value > 0xFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A language's values as the store holds them (rate, volume, voice, colours, font height); a
// language with no voice stored reads with firstVoiceName.
void ReadLanguageValues(const SpeechSettings& s, LanguageRecord& rec, const std::string& firstVoiceName) {
  const int languageId = rec.languageId;
  const std::string voiceKey = LanguageKey("General\\Voice Settings\\%d", languageId);
  // The engines take nothing outside these ranges: a stored volume of 150 made a voice fail
  // without a reason, or wrap round to a whisper on the older engine.
  rec.rate = std::clamp(ReadLanguageNumber(voiceKey, "Rate", 0), -10, 10);
  rec.volume = std::clamp(ReadLanguageNumber(voiceKey, "Volume", 50), 0, 100);
  const std::string voiceName =
      RegReadValue(voiceKey.c_str(), "Voice", nullptr, nullptr, "", HKEY_CURRENT_USER);
  rec.voiceName = voiceName.empty() ? firstVoiceName : voiceName;
  const std::string colourKey = LanguageKey(s.profile.colourKey, languageId);
  StoredReadingColours stored;
  if (s.profile.readsBookmarkColour) stored.tagged = ReadColour(colourKey, "Bookmark Font Color");
  stored.background = ReadColour(colourKey, "Background Color");
  stored.reading = ReadColour(colourKey, "Reading Font Color");
  stored.read = ReadColour(colourKey, "Read Font Color");
  stored.unread = ReadColour(colourKey, "Unread Font Color");
  if (s.profile.followsDesktop) stored = ChosenReadingColours(stored);
  const ReadingColours colours =
      ResolveReadingColours(stored, s.profile.defaultBackground, s.profile.followsDesktop);
  rec.followed = {};
  if (s.profile.followsDesktop) {
    auto follow = [](std::optional<std::uint32_t>& followed, const std::optional<std::uint32_t>& chosen,
                     std::uint32_t given) {
      if (!chosen) followed = given;
    };
    follow(rec.followed.background, stored.background, colours.background);
    follow(rec.followed.reading, stored.reading, colours.reading);
    follow(rec.followed.read, stored.read, colours.read);
    follow(rec.followed.unread, stored.unread, colours.unread);
    follow(rec.followed.tagged, stored.tagged, colours.tagged);
  }
  if (s.profile.readsBookmarkColour) rec.bookmarkColor = colours.tagged;
  rec.backgroundColor = colours.background;
  rec.readingColor = colours.reading;
  rec.readColor = colours.read;
  rec.unreadColor = colours.unread;
  rec.fontHeight = ReadLanguageNumber(colourKey, "Font Height", 76);
}

// The index of the language record of an id, making one when there is none; -1 when the table
// is full.
int LanguageIndexFor(SpeechSettings& s, int languageId, const std::string& firstVoiceName) {
  for (int i = 0; i < s.languageCount; ++i)
    if (s.languages[static_cast<std::size_t>(i)]->languageId == languageId) return i;
  if (s.languageCount >= kMaxLanguages) return -1;
  auto rec = std::make_unique<LanguageRecord>();
  rec->languageId = languageId;
  rec->languageName = GetLanguageName(static_cast<std::uint16_t>(languageId));
  ReadLanguageValues(s, *rec, firstVoiceName);
  s.languages[static_cast<std::size_t>(s.languageCount)] = std::move(rec);
  return s.languageCount++;
}

// Adds a voice when both tables have room for it; false when it was left out.
bool AddVoice(SpeechSettings& s, std::unique_ptr<VoiceRecord> v) {
  if (s.voiceCount >= kMaxVoices) return false;
  if (LanguageIndexFor(s, v->languageId, v->name) < 0) return false;
  s.voices[static_cast<std::size_t>(s.voiceCount++)] = std::move(v);
  return true;
}

bool Fail(HRESULT hr, const char* context, const char* detail = nullptr) {
  LastHResult = hr;
  FormatErrorText(context, detail);
  return false;
}

thread_local std::uint32_t tRefusal = 0;

// The system's error code a failed result carries (a full disk met by the wave files), 0 for the
// engines' own results.
std::uint32_t SystemCodeOf(HRESULT hr) {
  return (static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u ? static_cast<std::uint32_t>(hr) & 0xFFFFu : 0;
}

// A wave file the system refused: the text names the file and says why.
bool FailWriting(std::uint32_t code, const std::string& path) {
  SetLastError(code);
  LastHResult = 0;
  FormatErrorText(FormatTranslated("Error occurs while writing %s", path.c_str()).c_str(), nullptr);
  return false;
}

// A wave file that refused the speech's sound; the refusal's code is kept for the caller to tell
// a full wave from others.
bool FailRefusedWrite(HRESULT hr, const std::string& path) {
  tRefusal = SystemCodeOf(hr) ? SystemCodeOf(hr) : ERROR_WRITE_FAULT;
  return FailWriting(tRefusal, path);
}

// A wave file that could not be made: a reason the system gave (a full disk, a folder closed to
// the user) is said as a refused write is; the engines' own failures keep their context.
bool FailMakingFile(HRESULT hr, const char* context, const std::string& path) {
  return SystemCodeOf(hr) ? FailWriting(SystemCodeOf(hr), path) : Fail(hr, context);
}

// An earlier file of that name goes first, only when it is a regular file of this user; false with
// the error text (saying what the name is) when it cannot.
bool RemoveOldFile(const std::string& path, const char* context) {
  if (plat::files::RemoveOwnFile(path)) return true;
  LastHResult = 0;
  FormatErrorText((context + path).c_str(), nullptr);
  return false;
}

// ---- notices of the newer engine ----

void DrainEvents() {
  Layer& l = L();
  for (;;) {
    if (!l.voice) return;
    std::vector<s5::Event> events;
    if (l.voice->GetEvents(1, &events) != s5::S_OK || events.empty()) return;
    const s5::Event& e = events.front();
    auto it = l.streams.find(e.streamNumber);
    SpeechListener* listener = it == l.streams.end() ? nullptr : it->second;
    if (e.id == s5::SPEI_END_INPUT_STREAM && it != l.streams.end()) l.streams.erase(it);
    if (!listener) continue;  // a file's stream, or a listener that has gone
    switch (e.id) {
      case s5::SPEI_START_INPUT_STREAM:
        listener->onSpeechStarted();
        break;
      case s5::SPEI_END_INPUT_STREAM:
        listener->onSpeechFinished();
        break;
      case s5::SPEI_WORD_BOUNDARY:
        listener->onSpeechWord(static_cast<int>(e.position), static_cast<int>(e.position + e.length));
        break;
      default:
        break;
    }
  }
}

void PruneRetired() {
  auto& r = L().retired;
  r.erase(std::remove_if(r.begin(), r.end(), [](const auto& sink) { return !sink || sink->IsDone(); }), r.end());
}

// The older engine's latest request has ended: its engine and sound device go.
void ReleaseFinishedOlder() {
  Layer& l = L();
  if (l.current.central && (!l.current.sink || l.current.sink->IsDone())) {
    l.current = Older{};
    l.device.reset();
  }
  PruneRetired();
}

bool SpeakSapi5(SpeechListener* listener, int rate, int volume, const VoiceRecord& v,
                const std::u16string& text, const char* outputFile, bool tagged) {
  Layer& l = L();
  if (!l.voice) return Fail(s5::SPERR_UNINITIALIZED, "Call SAPI object error",
                            "Check if the voice specified installed in current computer correctly.");
  HRESULT hr = l.voice->SetRate(rate);
  if (Failed(hr)) return Fail(hr, "Invalid speech rate");
  hr = l.voice->SetVolume(volume);
  if (Failed(hr)) return Fail(hr, "Invalid speech volume");
  const std::string tokenId = std::string(s5::kVoiceTokensRoot) + "\\" + v.idText;
  s5::VoiceToken token;
  hr = s5::FindVoiceToken(tokenId, &token);
  if (Failed(hr))
    return Fail(hr, "Call SAPI object error",
                "Check if the voice specified installed in current computer correctly.");
  hr = l.voice->SetVoice(token.id);
  if (Failed(hr)) return Fail(hr, "Invalid voice token");
  const int format = SpeechTables() ? SpeechTables()->CurrentOutputFormat.load() : 39;
  const std::uint32_t flags = s5::SPF_ASYNC | (tagged ? s5::SPF_IS_XML : s5::SPF_IS_NOT_XML);

  if (!outputFile || !*outputFile) {
    ReleaseFinishedOlder();
    hr = l.voice->SetNotifyTarget(l.notifyTarget.get(), DrainEvents);
    if (Failed(hr)) return Fail(hr, "Error occurs while setting the notify message");
    auto audio = s5::AudioOutput::Create(&hr);
    if (!audio) return Fail(Failed(hr) ? hr : s5::E_FAIL, "Error occurs while querying the audio output device");
    hr = audio->SetFormat(format);
    if (Failed(hr)) return Fail(hr, "Invalid output format");
    hr = l.voice->SetOutput(audio, false);
    if (Failed(hr)) return Fail(hr, "Error occurs while setting the audio output device");
    std::uint32_t stream = 0;
    hr = l.voice->Speak(text, flags, &stream);
    if (Failed(hr)) return Fail(hr, nullptr);
    if (listener) l.streams[stream] = listener;
    SpeakState = kSpeakNewer;
    return true;
  }

  const std::string path = outputFile;
  if (!RemoveOldFile(path, "Can't create ")) return false;
  std::shared_ptr<s5::Output> old = l.voice->GetOutputStream();
  auto file = s5::WaveFileStream::BindToFile(path, format, &hr);
  if (!file) return FailMakingFile(Failed(hr) ? hr : s5::E_FAIL, "Error occurs while binding the output file", path);
  hr = l.voice->SetOutput(file, true);
  if (Failed(hr)) return Fail(hr, "Invalid output stream");
  hr = l.voice->Speak(text, flags);
  if (Failed(hr)) {
    l.voice->SetOutput(old, false);
    return Fail(hr, "Invalid stream number");
  }
  SpeakState = kSpeakNewer;
  while (l.voice->WaitForSpeakComplete(10) == s5::WAIT_TIMEOUT && SpeakState == kSpeakNewer) {
  }
  hr = l.voice->SetOutput(old, false);
  if (Failed(hr)) return Fail(hr, "Error occurs while restoring the old stream");
  if (SpeakState == kSpeakNewer) {
    const HRESULT refused = file->WriteResult();
    file->Close();
    if (Failed(refused)) return FailRefusedWrite(refused, path);
    return true;
  }
  file->Close();
  SetLastError(ERROR_CANCELLED);
  LastHResult = 0;
  FormatErrorText(nullptr, nullptr);
  return false;
}

// ---- the older engine ----

const char* AgeText(std::uint16_t age) {
  switch (age) {
    case 1: return "About 1 year old";
    case 3: return "About 3 year old";
    case 6: return "About 6 year old";
    case 14: return "About 14 year old";
    case 30: return "Between 20 and 60 years old";
    case 70: return "Over 60 years old";
    default: return "";
  }
}

const char* GenderText(std::uint16_t gender) {
  switch (gender) {
    case 0: return "Not perceptibly male or female";
    case 1: return "Female";
    case 2: return "Male";
    default: return "";
  }
}

void FinishOlderFile() {
  Layer& l = L();
  if (l.file) {
    const HRESULT refused = l.file->WriteResult();
    l.file->Flush();
    if (Failed(refused)) FailRefusedWrite(refused, l.file->Path());
    l.file.reset();
  }
}

bool SpeakSapi4(SpeechListener* listener, int rate, int volume, const VoiceRecord& v,
                const std::string& text, const char* outputFile, bool tagged,
                const PauseMarkupList* pauses) {
  Layer& l = L();
  if (!l.sapi4Present) return false;
  PruneRetired();
  l.current = Older{};
  l.device.reset();
  s4::Guid mode;
  if (!s4::Guid::FromString(v.idText, &mode))
    return Fail(s4::TTSERR_INVALIDMODE, "Error selecting a TTS engine (It seems like no sound card installed on the computer.)");

  HRESULT hr = s4::S_OK;
  std::shared_ptr<s4::AudioDestination> destination;
  const bool toFile = outputFile && *outputFile;
  if (toFile) {
    FinishOlderFile();
    auto file = s4::AudioFile::Create();
    if (!file) return Fail(s4::E_FAIL, "Invalid audio output destination");
    const std::string path = outputFile;
    if (!RemoveOldFile(path, "Can't not create ")) return false;
    hr = file->Set(path, 1);
    if (Failed(hr)) return FailMakingFile(hr, "Error occurs while setting the output file", path);
    hr = file->RealTimeSet(0x800);
    if (Failed(hr)) return Fail(hr, "Error occurs while setting the output rate");
    l.file = file;
    destination = file;
  } else {
    // The newer engine's device stays closed while the older one speaks.
    if (l.voice) l.voice->ReleaseDevice();
    auto device = s4::AudioDevice::Create(&hr);
    if (!device) return Fail(Failed(hr) ? hr : s4::E_FAIL, "Error occurs while querying the audio output device");
    hr = device->DeviceNumSet(s4::kDefaultDevice);
    if (Failed(hr)) return Fail(hr, "Error occurs while querying the audio output device");
    l.device = device;
    destination = device;
  }

  std::shared_ptr<s4::EngineCentral> central;
  hr = s4::EngineCentral::Select(mode, destination, &central);
  if (Failed(hr) || !central) {
    if (toFile) l.file.reset();
    return Fail(Failed(hr) ? hr : s4::E_FAIL,
                "Error selecting a TTS engine (It seems like no sound card installed on the computer.)");
  }
  // Rate -10 is the slowest speed, 10 the fastest, 0 the middle.
  std::uint32_t minSpeed = 0, maxSpeed = 0;
  central->SpeedSet(0);
  if (central->SpeedGet(&minSpeed) == s4::S_OK) {
    central->SpeedSet(0xFFFFFFFFu);
    central->SpeedGet(&maxSpeed);
    central->SpeedSet(minSpeed + ((maxSpeed - minSpeed) * static_cast<std::uint32_t>(rate + 10)) / 20);
  }
  const std::uint32_t level = static_cast<std::uint32_t>(volume) * 65535u / 100u;
  hr = central->VolumeSet((level & 0xFFFFu) | ((level & 0xFFFFu) << 16));
  if (Failed(hr)) return Fail(hr, "Invalid speech volume");

  auto sink = std::make_shared<CBufferNotifySink>(SpeechTables() ? SpeechTables()->profile.finishesAbortedText
                                                                 : false);
  sink->SetText(text);
  sink->SetWindow(listener);
  if (pauses) sink->SetPauses(*pauses);
  if (toFile) sink->SetFinisher(FinishOlderFile);
  hr = central->TextData(s4::CHARSET_TEXT, tagged ? s4::TTSDATAFLAG_TAGGED : 0, text, sink,
                         l.notifyTarget.get());
  if (Failed(hr)) return Fail(hr, nullptr);
  l.current = Older{central, sink};
  SpeakState = kSpeakOlder;
  return true;
}

}  // namespace

SpeechListener::~SpeechListener() {
  Layer& l = L();
  for (auto& [stream, listener] : l.streams)
    if (listener == this) listener = nullptr;
  if (l.current.sink) l.current.sink->ForgetListener(this);
  for (auto& sink : l.retired)
    if (sink) sink->ForgetListener(this);
}

void SpeechListener::onSpeechBookmark(int) {}
std::uint32_t SpeechFileRefusal() { return tRefusal; }
void SpeechListener::onSpeechFailed() { onSpeechFinished(); }

int ResetSpeechState() {
  Layer& l = L();
  l.voice.reset();
  l.sapi4Present = l.sapi5Present = false;
  l.current = Older{};
  l.retired.clear();
  l.device.reset();
  l.file.reset();
  l.streams.clear();
  return 1;
}

void ReloadLanguageValues(SpeechSettings& settings, int languageId) {
  for (int i = 0; i < settings.languageCount; ++i) {
    LanguageRecord& record = *settings.languages[static_cast<std::size_t>(i)];
    if (record.languageId != languageId) continue;
    // As at start: a language with no voice stored reads with its first voice.
    std::string firstVoice = record.voiceName;
    for (int v = settings.voiceCount - 1; v >= 0; --v)
      if (settings.Voice(v)->languageId == languageId) firstVoice = settings.Voice(v)->name;
    ReadLanguageValues(settings, record, firstVoice);
    RepairLanguageVoice(settings, record);
    return;
  }
}

int StartSpeech(SpeechSettings& settings) {
  LastHResult = 0;
  ShutdownSpeech();
  speechstate::tables = &settings;
  L().notifyTarget = std::make_unique<QObject>();
  L().sapi4Present = ListSapi4Voices() != 0;
  L().sapi5Present = ListSapi5Voices() != 0;
  SpeakState = kSpeakNone;
  return L().sapi4Present || L().sapi5Present ? 1 : 0;
}

int ShutdownSpeech() {
  Layer& l = L();
  if (SpeechSettings* s = speechstate::tables) {
    for (auto& rec : s->languages) rec.reset();
    for (auto& rec : s->voices) rec.reset();
    s->languageCount = 0;
    s->voiceCount = 0;
  }
  speechstate::tables = nullptr;
  l.current = Older{};
  l.retired.clear();
  l.device.reset();
  if (l.file) l.file->Flush();
  l.file.reset();
  l.voice.reset();
  l.streams.clear();
  l.notifyTarget.reset();
  l.sapi4Present = l.sapi5Present = false;
  return 1;
}

int ListSapi4Voices() {
  SpeechSettings* s = speechstate::tables;
  if (!s) return 0;
  HRESULT hr = s4::S_OK;
  const std::vector<s4::ModeInfo> modes = s4::EnumModes(&hr);
  LastHResult = hr;
  if (Failed(hr)) return Fail(hr, nullptr) ? 1 : 0;
  for (const s4::ModeInfo& m : modes) {
    if (!(m.features & s4::TTSFEATURE_ANYWORD)) continue;
    auto v = std::make_unique<VoiceRecord>();
    v->kind = kSpeakOlder;
    v->languageId = m.languageId;
    v->idText = m.modeId.ToString();
    v->age = AgeText(m.age);
    v->gender = GenderText(m.gender);
    v->name = m.modeName;
    v->vendor = m.manufacturer;
    v->style = m.style;
    AddVoice(*s, std::move(v));
  }
  return 1;
}

int ListSapi5Voices() {
  Layer& l = L();
  SpeechSettings* s = speechstate::tables;
  if (!s) return 0;
  if (!l.voice) l.voice = std::make_unique<s5::Voice>();
  const std::uint64_t interest = 0x24000FFFEull;
  HRESULT hr = l.voice->SetInterest(interest, interest);
  if (Failed(hr)) return Fail(hr, nullptr) ? 1 : 0;
  const std::vector<s5::VoiceToken> tokens = s5::EnumVoiceTokens(&hr);
  if (Failed(hr)) return Fail(hr, nullptr) ? 1 : 0;
  for (const s5::VoiceToken& t : tokens) {
    std::string language;
    if (!t.GetAttribute("Language", &language)) continue;
    language = language.substr(0, language.find(';'));
    const int languageId = static_cast<int>(ParseHex(language.c_str()));
    if (languageId == 0) continue;
    auto v = std::make_unique<VoiceRecord>();
    v->kind = kSpeakNewer;
    v->languageId = languageId;
    t.GetAttribute("Age", &v->age);
    t.GetAttribute("Gender", &v->gender);
    v->idText = t.keyName;
    t.GetAttribute("Name", &v->name);
    t.GetAttribute("Vendor", &v->vendor);
    AddVoice(*s, std::move(v));
  }
  return 1;
}

bool Speak(SpeechListener* listener, int rate, int volume, int voice, const std::string& text,
           const char* outputFile, bool tagged, const PauseMarkupList* pauses) {
  tRefusal = 0;
  const SpeechSettings* s = SpeechTables();
  const VoiceRecord* v = s ? s->Voice(voice) : nullptr;
  if (!v)
    return Fail(s5::SPERR_INVALID_TOKEN_ID, "Call SAPI object error",
                "Check if the voice specified installed in current computer correctly.");
  if (v->kind == kSpeakNewer) {
    const QString utf16 = QString::fromStdString(text);
    return SpeakSapi5(listener, rate, volume, *v,
                      std::u16string(reinterpret_cast<const char16_t*>(utf16.utf16()),
                                     static_cast<std::size_t>(utf16.size())),
                      outputFile, tagged);
  }
  return SpeakSapi4(listener, rate, volume, *v, text, outputFile, tagged, pauses);
}

bool StopSpeaking() {
  Layer& l = L();
  HRESULT hr = 0;
  const int state = SpeakState;
  if (state == kSpeakNewer && l.voice) {
    // A file written on a worker must see the stop before the purge completes its request, or
    // it would take the cut file for a finished one.
    SpeakState = kSpeakNone;
    hr = l.voice->Speak(std::u16string_view(), s5::SPF_PURGEBEFORESPEAK);
    if (Failed(hr)) SpeakState = state;
  } else if (state == kSpeakOlder) {
    if (l.current.central) hr = l.current.central->AudioReset();
    FinishOlderFile();
    PruneRetired();
    // The engine and its device go now; the routing waits for the aborted notice.
    if (l.current.sink) l.retired.push_back(std::move(l.current.sink));
    l.current = Older{};
    l.device.reset();
  }
  if (!Failed(hr)) {
    SpeakState = kSpeakNone;
    return true;
  }
  return Fail(hr, nullptr);
}

bool SkipSentence() {
  Layer& l = L();
  if (SpeakState != kSpeakNewer || !l.voice) return false;
  const HRESULT hr = l.voice->Skip("Sentence", 1);
  if (Failed(hr)) return Fail(hr, nullptr);
  return true;
}
