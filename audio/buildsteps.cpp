/*
 * Cuts a build's text into steps and names the build's temporary files. CountSteps makes a dry run
 * over a copy of the text with ParseControlTag, counting steps and listing audio-tag paths by step
 * number. Next then consumes m_remaining with the same cuts, so its numbers agree with that count.
 * A voice tag rewrites m_voice, which every later step carries. Next computes percents only after
 * CountSteps has set m_stepCount. CBuildFiles builds every path from the folder and a stem cut to
 * kMostStemBytes, recording each path when it is asked for.
 */
#include "buildsteps.h"

#include <cstdio>

#include "files.h"
#include "speechtables.h"
#include "speechtags.h"

namespace {

// `<voice value="` + `" rate="` + 2 + `" volume="` + 3 + `"/>`: a voice tag with an empty name.
constexpr std::size_t kVoiceTagFixed = 40;
constexpr std::size_t kAudioOpenLength = 12;  // `<audio src="`
constexpr std::size_t kAudioCloseLength = 3;  // `"/>`

}  // namespace

// A tag shorter than 15 bytes gives an empty path. Otherwise the fixed 12 opening and 3 closing
// bytes are dropped: `<audio src="a.wav"/>` (20 bytes) gives substr(12, 5), which is "a.wav".
std::string AudioTagPath(const std::string& tag) {
  if (tag.size() < kAudioOpenLength + kAudioCloseLength) return {};
  return tag.substr(kAudioOpenLength, tag.size() - kAudioOpenLength - kAudioCloseLength);
}

CBuildStepDriver::CBuildStepDriver(std::string text, bool tagsEnabled, BuildVoice voice, int defaultLanguage)
    : m_remaining(std::move(text)), m_tags(tagsEnabled), m_voice(voice), m_defaultLanguage(defaultLanguage) {}

// Works on a copy, so m_remaining is left for Next. With tags off the count stays 0, and Next then
// reports no percent.
int CBuildStepDriver::CountSteps(std::vector<BuildAudioCopy>* audio) {
  m_stepCount = 0;
  if (!m_tags) return 0;
  std::string copy = m_remaining;
  int start = 0, end = 0, kind = 0;
  while (ParseControlTag(copy, &start, &end, &kind)) {
    ++m_stepCount;
    if (start > 0) {
      // The text before the tag is this step; the tag is found again and counted next time.
      copy.erase(0, static_cast<std::size_t>(start));
      continue;
    }
    // The path is stored under the number Next will give this tag.
    if (kind == kAudioTag && audio)
      audio->push_back({m_stepCount, AudioTagPath(copy.substr(0, static_cast<std::size_t>(end)))});
    copy.erase(0, static_cast<std::size_t>(end));
  }
  // Text after the last tag, or a text with no tag at all, is one more step.
  if (!copy.empty()) ++m_stepCount;
  return m_stepCount;
}

void CBuildStepDriver::ApplyVoiceTag(const std::string& tag) {
  // The name starts after the 14 bytes of `<voice value="`. With L = 45, the name is 5 bytes long.
  const std::size_t L = tag.size();
  // The name's length is counted from the fixed fields; a tag whose fields overlap has none.
  const std::string name = L > kVoiceTagFixed ? tag.substr(14, L - kVoiceTagFixed) : std::string();
  const int voice = FindVoice(name, kFindVoiceName);
  if (voice >= 0) {
    m_voice.voice = voice;
    // The two rate characters sit 18 bytes before the end, followed by `" volume="`, the three
    // volume characters and `"/>`. TagNumber's value less 10 becomes the rate.
    m_voice.rate = TagNumber(std::string_view(tag).substr(L - 18, 2)) - 10;
    m_voice.volume = TagNumber(std::string_view(tag).substr(L - 6, 3));
    return;
  }
  // A voice that is not installed here: the default reading language's settings instead.
  const SpeechSettings* tables = SpeechTables();
  const LanguageRecord* record =
      tables ? tables->Language(FindVoice(std::to_string(m_defaultLanguage), kFindLanguage)) : nullptr;
  // Without tables or a record for the language, the voice stays as it was.
  if (!record) return;
  m_voice.rate = record->rate;
  m_voice.volume = record->volume;
  m_voice.voice = FindVoice(record->voiceName, kFindVoiceName);
}

// Once no text remains, every call returns Link with number 0 and the voice now in force.
BuildStep CBuildStepDriver::Next() {
  BuildStep step;
  if (m_remaining.empty()) {
    step.kind = BuildStep::Link;
    step.voice = m_voice;
    return step;
  }
  if (!m_tags) {
    step.kind = BuildStep::Text;
    // With tags off the text goes out as it stands, with no escaping or pause conversion.
    step.text = std::move(m_remaining);
    m_remaining.clear();
  } else {
    int start = 0, end = 0, kind = 0;
    if (!ParseControlTag(m_remaining, &start, &end, &kind)) {
      step.text = std::move(m_remaining);
      m_remaining.clear();
    } else if (start > 0) {
      step.text = m_remaining.substr(0, static_cast<std::size_t>(start));
      m_remaining.erase(0, static_cast<std::size_t>(start));
    } else {
      step.text = m_remaining.substr(0, static_cast<std::size_t>(end));
      m_remaining.erase(0, static_cast<std::size_t>(end));
      step.kind = kind == kVoiceTag ? BuildStep::Voice : BuildStep::Audio;
      if (kind == kVoiceTag) ApplyVoiceTag(step.text);
    }
    // A kind still at its default Link marks plain text, which is escaped and pause-converted for
    // the voice in force after earlier voice tags.
    if (step.kind == BuildStep::Link) {
      step.kind = BuildStep::Text;
      step.text = ConvertPauseTags(m_voice.voice, EscapeTagText(m_voice.voice, step.text));
    }
  }
  // Tags are numbered too, matching CountSteps' count.
  step.number = ++m_stepNumber;
  step.voice = m_voice;
  if (m_tags && m_stepCount > 0)
    step.percent = static_cast<int>(100u * static_cast<unsigned>(m_stepNumber - 1) / static_cast<unsigned>(m_stepCount));
  return step;
}

CBuildFiles::CBuildFiles(std::string folder, const std::string& outputPath) : m_folder(std::move(folder)) {
  const std::size_t slash = outputPath.rfind('/');
  // For example, "/x/a.b.wav" gives the stem "a.b".
  m_stem = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
  const std::size_t dot = m_stem.rfind('.');
  if (dot != std::string::npos) m_stem.erase(dot);
  // An output may have the longest name its folder takes: what a step's name adds to the stem
  // must still fit. Cut between characters, never inside one.
  if (m_stem.size() > kMostStemBytes) {
    std::size_t cut = kMostStemBytes;
    while (cut > 0 && (static_cast<unsigned char>(m_stem[cut]) & 0xC0) == 0x80) --cut;
    m_stem.resize(cut);
  }
}

std::string CBuildFiles::StepStem(int step) const {
  // 16 bytes hold any int in decimal, sign included.
  char number[16];
  std::snprintf(number, sizeof number, "%d", step);
  return m_stem + "_Step" + number;
}

std::string CBuildFiles::Named(const std::string& name) const {
  std::string path = m_folder + name;
  // The path is recorded even if no file is ever made under it.
  plat::files::RecordWorkFolderFile(path);
  return path;
}

std::string CBuildFiles::Speech(int step) const { return Named(StepStem(step) + "_Speech.wav"); }
std::string CBuildFiles::Resampled(int step) const { return Named(StepStem(step) + "_Resampled.wav"); }
std::string CBuildFiles::Scratch1(int step) const { return Named(StepStem(step) + "_Resampled_Temp1.wav"); }
std::string CBuildFiles::Scratch2(int step) const { return Named(StepStem(step) + "_Resampled_Temp2.wav"); }
std::string CBuildFiles::Wave() const { return Named(m_stem + ".wav"); }
std::string CBuildFiles::Mp3() const { return Named(m_stem + ".mp3"); }
std::string CBuildFiles::Playback() const { return Named(m_stem + "_Playback.wav"); }
