#pragma once
// How a build cuts its text into steps, and the names of a build's temporary files.
//
// With control tags on, every voice tag and every audio tag is a step of its own and each stretch
// of text between them is a step, numbered in reading order from 1; voice tags change the voice,
// rate and volume of the steps after them. With tags off the whole text is one step, spoken as
// it stands. Texts are UTF-8; the voice lookups go through the speech layer's tables.
#include <string>
#include <vector>

// The voice, rate and volume a step is spoken with.
struct BuildVoice {
  int voice = -1;  // index into the voice table
  int rate = 0;    // -10 .. 10
  int volume = 100;
};

struct BuildStep {
  enum Kind {
    Text,   // speak `text` into the step's speech file
    Voice,  // a voice tag: only the voice of the steps after it changed
    Audio,  // an audio tag: its file was copied and resampled before the text steps
    Link,   // no text remains: link the steps
  };
  Kind kind = Link;
  int number = 0;      // the step's number (1-based); 0 for Link
  std::string text;    // Text: prepared for the voice's engine; Voice and Audio: the tag
  BuildVoice voice;    // in force for this step (after a voice tag: the new one)
  int percent = 0;     // compile progress before this step, with tags on
};

// An audio tag's file, copied for its step before the first text step is spoken.
struct BuildAudioCopy {
  int step = 0;
  std::string path;  // as the tag writes it (relative to the document's folder, or absolute)
};

class CBuildStepDriver {
 public:
  // defaultLanguage: the reading language whose voice, rate and volume a voice tag naming a
  // voice that is not installed falls back to.
  CBuildStepDriver(std::string text, bool tagsEnabled, BuildVoice voice, int defaultLanguage);

  // The first pass (tags on only): counts the steps and lists the audio tags' files in step
  // order. Returns the step count.
  int CountSteps(std::vector<BuildAudioCopy>* audio = nullptr);
  // The next step, or Link once no text remains.
  BuildStep Next();

  int StepCount() const { return m_stepCount; }
  const BuildVoice& Voice() const { return m_voice; }

 private:
  void ApplyVoiceTag(const std::string& tag);

  std::string m_remaining;
  bool m_tags;
  BuildVoice m_voice;
  int m_defaultLanguage;
  int m_stepCount = 0;
  int m_stepNumber = 0;
};

// The path an audio tag names: the tag without `<audio src="` and `"/>`.
std::string AudioTagPath(const std::string& tag);

// The temporary files of a build, all in one folder and named after the output file's stem (cut
// short, so that a name any folder takes for the output leaves room for what they add). In
// the build's work folder each name is recorded as the build's when it is asked for, before any
// file has it: only those go when the folder is removed, now or after a kill.
class CBuildFiles {
 public:
  // The stem is the output's name without its extension, cut to at most this many bytes.
  static constexpr std::size_t kMostStemBytes = 64;

  // folder: the temporary folder with its closing "/"; outputPath: the file the user chose.
  CBuildFiles(std::string folder, const std::string& outputPath);

  const std::string& Stem() const { return m_stem; }
  std::string StepStem(int step) const;
  std::string Speech(int step) const;      // the step as spoken, or an audio tag's copy
  std::string Resampled(int step) const;   // the step in the output format
  std::string Scratch1(int step) const;    // the resampling's scratch files
  std::string Scratch2(int step) const;
  std::string Wave() const;                // the linked or single result
  std::string Mp3() const;                 // the engine's temporary MP3
  std::string Playback() const;            // the dubbing's output

 private:
  std::string Named(const std::string& name) const;

  std::string m_folder;
  std::string m_stem;
};
