// The stages of a build that hand work to a worker (copying the audio tags' files, speaking a
// step, resampling it, dubbing a single step, linking the steps and placing the output): each
// one's start and the handlers of its reports. Their order is in buildstages.h.
#include "buildstages.h"

#include <QLabel>
#include <QProgressBar>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "buildaudiodialog.h"
#include "buildlink.h"
#include "dubbing.h"
#include "errortext.h"
#include "files.h"
#include "languagetable.h"
#include "lasterror.h"
#include "resample.h"
#include "settings.h"
#include "speechengine.h"
#include "translatedformat.h"
#include "wavecheck.h"
#include "wavelimits.h"
#include "wavewriter.h"

namespace {

// The size of a file that can be opened for reading; -1 with the last error set.
long long ReadableSize(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  struct stat st {};
  const int rc = ::fstat(fd, &st);
  const int err = errno;
  ::close(fd);
  if (rc != 0) {
    SetLastErrorFromErrno(err);
    return -1;
  }
  return st.st_size;
}

std::string OpeningFailed(const std::string& path) {
  const std::string context = FormatTranslated("Error occurs while opening %s", path.c_str());
  return FormatErrorText(context.c_str(), nullptr);
}

// The text of a step that could not be spoken: a speech file refused as too large means the
// output would pass what a wave file can hold, which is said as such, naming the output.
std::string SpeakingFailed(const std::string& output) {
  if (SpeechFileRefusal() != ERROR_FILE_TOO_LARGE) return LastErrorText();
  SetLastError(ERROR_ARITHMETIC_OVERFLOW);
  return FormatErrorText(WaveLimitContext(output).c_str(), nullptr);
}

enum class CopyResult { Copied, NoSource, Refused, ReadFailed, WriteFailed, Stopped };

// Copies an audio tag's file for its step. NoSource: no file of that name, or a name that is no
// regular file. Refused: a wave whose header no reader gets round (cut, damaged, or longer than
// it can describe), found before anything is copied. The last error tells why; a partial copy is
// removed. Clearing `running` stops the copy between blocks.
CopyResult CopyAudioFile(const std::string& from, const std::string& to, const std::atomic<int>& running) {
  struct stat st {};
  const int in = plat::files::OpenRegularFile(from, &st);
  if (in < 0) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_NAME_IS_FOLDER:
      case ERROR_NAME_IS_PIPE:
      case ERROR_NAME_IS_DEVICE:
      case ERROR_NAME_IS_LINK:
      case ERROR_NAME_NOT_REGULAR:
        return CopyResult::NoSource;
      default:
        return CopyResult::ReadFailed;
    }
  }
  // The check reading and Insert Tags make: what they refuse, a build refuses too. Other kinds
  // of sound file are left to the resampling, which reads what it can.
  WaveLayout layout;
  const std::uint32_t fault = ReadWaveLayout(in, static_cast<std::uint64_t>(st.st_size), &layout);
  if (IsWaveHeaderFault(fault)) {
    ::close(in);
    SetLastError(fault);
    return CopyResult::Refused;
  }
  const plat::files::CopyFault copied = plat::files::CopyIntoNewFile(in, to, 0600, false, &running);
  const std::uint32_t error = GetLastError();
  ::close(in);
  SetLastError(error);
  switch (copied) {
    case plat::files::CopyFault::None: return CopyResult::Copied;
    case plat::files::CopyFault::Read: return CopyResult::ReadFailed;
    case plat::files::CopyFault::Write: return CopyResult::WriteFailed;
    case plat::files::CopyFault::Stopped: break;
  }
  return CopyResult::Stopped;
}

// The text of an audio tag's file that was not copied, naming it.
std::string CopyFailed(CopyResult result, const std::string& source) {
  std::string context;
  if (result == CopyResult::Refused && GetLastError() == ERROR_ARITHMETIC_OVERFLOW)
    context = WaveLimitContext(source);
  else if (result == CopyResult::WriteFailed)
    // A copy cut short would make a build without the sound and call it a success.
    context = FormatTranslated("Error occurs while copying %s", source.c_str());
  else
    context = FormatTranslated("Error occurs while opening %s", source.c_str());
  return FormatErrorText(context.c_str(), nullptr);
}

}  // namespace

void CBuildAudioDialog::StepListener::onSpeechFinished() {
  if (m_dialog->m_speaking.exchange(0) == 1) m_dialog->OnSpeakDone();
}

void CBuildAudioDialog::StepListener::onSpeechFailed() {
  if (m_dialog->m_speaking.exchange(0) == 1) m_dialog->OnSpeakFailed(SpeakingFailed(m_dialog->outputPath));
}

// ---------------------------------------------------------------------------------------------
// Copying the audio tags' files

int CBuildAudioDialog::StartCopyStep() {
  const std::vector<BuildAudioCopy> sources = m_audioToCopy;
  std::vector<std::string> targets;
  for (const BuildAudioCopy& copy : sources) targets.push_back(m_files->Speech(copy.step));
  auto copied = std::make_shared<std::vector<BuildAudioCopy>>();
  m_copyAt = 0;
  const bool started = m_copyWorker.Start(
      [this, sources, targets, copied] {
        for (std::size_t i = 0; i < sources.size(); ++i) {
          m_copyAt = static_cast<int>(i);
          const CopyResult result = CopyAudioFile(sources[i].path, targets[i], m_copying);
          if (result == CopyResult::Copied) {
            copied->push_back(sources[i]);
          } else if (result == CopyResult::Stopped) {
            return false;
          } else if (result != CopyResult::NoSource) {
            CopyFailed(result, sources[i].path);
            return false;
          }
          // A missing file leaves its step without sound, as reading skips it; so does what is
          // not a regular file (a pipe or a device would hold the build here, or never end).
        }
        return true;
      },
      [this, copied](bool ok, const std::string& error) {
        if (ok)
          OnCopyDone(*copied);
        else
          OnCopyFailed(error);
      });
  if (!started) {
    FormatErrorText(nullptr, nullptr);
    ErrorEnd();
    return 0;
  }
  m_stageStart.start();
  const std::string first = plat::files::NamePart(sources.front().path);
  SetNote(QString::fromStdString(FormatTranslated("Copying %s...", first.c_str())));
  return 1;
}

void CBuildAudioDialog::OnCopyDone(const std::vector<BuildAudioCopy>& copied) {
  m_copyWorker.Join();
  // Kept by their full names: a failure to read one as sound names the user's file.
  m_audioToResample.assign(copied.begin(), copied.end());
  PrepareNextStep();
}

// A tag's file that is there but cannot be read or copied would be a build without its sound.
void CBuildAudioDialog::OnCopyFailed(const std::string& text) {
  SetLastError(0);
  SetLastErrorText(text);
  ErrorEnd();
}

// ---------------------------------------------------------------------------------------------
// Speaking

int CBuildAudioDialog::StartSpeakStep() {
  BuildVoice voice = m_stepVoice;
  const bool schemeVoice = dubbingEnabled && m_settings.TagsEnabled == 0 && dubbing.speakingVoice &&
                           dubbing.speakingVoice(voice);
  const std::string file = m_files->Speech(m_stageStep);
  const bool tagged = m_settings.TagsEnabled != 0;
  m_stageStart.start();
  if (VoiceKindOf(voice.voice) == kSpeakNewer) {
    const std::string text = m_stepText;
    const std::string output = outputPath;
    const bool started = m_speakWorker.Start(
        [voice, text, file, tagged, output] {
          if (Speak(nullptr, voice.rate, voice.volume, voice.voice, text, file.c_str(), tagged)) return true;
          SpeakingFailed(output);
          return false;
        },
        [this](bool ok, const std::string& error) {
          if (ok)
            OnSpeakDone();
          else
            OnSpeakFailed(error);
        });
    if (!started) {
      FormatErrorText(nullptr, nullptr);
      ErrorEnd();
      return 0;
    }
    OnSpeakStarted();
    return 1;
  }
  // The older engine speaks from this thread; a scheme's voice keeps the step's rate and volume.
  if (schemeVoice) {
    voice.rate = m_stepVoice.rate;
    voice.volume = m_stepVoice.volume;
  }
  m_listener = std::make_unique<StepListener>(this);
  m_speaking = 1;
  m_stepProgress->show();
  if (!Speak(m_listener.get(), voice.rate, voice.volume, voice.voice, m_stepText, file.c_str(), tagged)) {
    m_speaking = 0;
    FormatErrorText(nullptr, nullptr);
    ErrorEnd();
    return 0;
  }
  return 1;
}

void CBuildAudioDialog::OnSpeakStarted() {
  if (!m_speaking) return;
  SetStatus(QString::fromStdString(FormatTranslated("Compiling %s...", waveName.c_str())));
  m_stepProgress->setValue(0);
}

void CBuildAudioDialog::OnWordPosition(int start, int) {
  if (!m_speaking || m_stepText.empty()) return;
  const int percent = std::clamp(
      static_cast<int>(static_cast<long long>(start) * 100 / static_cast<long long>(m_stepText.size())), 0, 100);
  if (m_settings.TagsEnabled)
    SetStatus(QString::fromStdString(FormatTranslated("Processing step %d, %2d%% completed.", m_stageStep, percent)));
  else
    SetStatus(QString::fromStdString(FormatTranslated("Compiling the text, %2d%% completed.", percent)));
  m_stepProgress->setValue(percent);
}

void CBuildAudioDialog::OnSpeakDone() {
  m_speakWorker.Join();
  m_stepProgress->setValue(0);
  m_stepProgress->hide();
  StartStage(Stage::Resample);
}

void CBuildAudioDialog::OnSpeakFailed(const std::string& text) { FailBuild(text); }

// ---------------------------------------------------------------------------------------------
// Resampling

int CBuildAudioDialog::StartResampleStep() {
  const std::string speech = m_files->Speech(m_stageStep);
  const std::string resampled = m_files->Resampled(m_stageStep);
  struct stat st {};
  if (::stat(speech.c_str(), &st) != 0) {
    // The step produced nothing.
    OnResampleDone();
    return 0;
  }
  const long long size = ReadableSize(speech);
  if (size < 0) {
    // The reason stays in view until the user stops the build.
    SetStatus(QString::fromStdString(OpeningFailed(speech)));
    return 0;
  }
  if (size == 0) {
    if (std::rename(speech.c_str(), resampled.c_str()) != 0) {
      SetLastErrorFromErrno(errno);
      FailBuild(OpeningFailed(speech));
      return 0;
    }
    OnResampleDone();
    return 1;
  }
  const std::string scratch1 = m_files->Scratch1(m_stageStep);
  const std::string scratch2 = m_files->Scratch2(m_stageStep);
  const int rate = SelectedRate();
  // Failures are said of the files the user knows: an audio tag's own file, or the output; a
  // work file the disk refused (a full temporary folder) is named with its step.
  const std::string audio = m_stageAudio, output = outputPath;
  const int step = m_stageStep;
  const bool started = m_resampleWorker.Start(
      [speech, scratch1, scratch2, resampled, rate, audio, output, step] {
        std::string failed;
        if (ConvertSoundFile(speech, scratch1, scratch2, resampled, rate, &failed) != 0) return true;
        std::string context;
        if (GetLastError() == ERROR_ARITHMETIC_OVERFLOW)
          context = WaveLimitContext(audio.empty() ? output : audio);
        else if (failed != speech)
          context = FormatTranslated("Error occurs while resampling step %d into %s", step, failed.c_str());
        else
          context = FormatTranslated("Error occurs while opening %s", (audio.empty() ? speech : audio).c_str());
        FormatErrorText(context.c_str(), nullptr);
        return false;
      },
      [this](bool ok, const std::string& error) {
        if (ok)
          OnResampleDone();
        else
          OnResampleFailed(error);
      });
  if (!started) {
    SetStatus(QString::fromStdString(FormatErrorText(nullptr, nullptr)));
    return 0;
  }
  m_stageStart.start();
  OnResampleStarted();
  return 1;
}

void CBuildAudioDialog::OnResampleStarted() {
  SetStatus(QString::fromUtf8(Translate("Preparing to resample, please wait...")));
  m_stepProgress->hide();
  m_stepProgress->setValue(0);
}

void CBuildAudioDialog::OnResampleDone() {
  m_resampleWorker.Join();
  ResampleRunning = 0;
  m_stepProgress->setValue(0);
  m_stepProgress->hide();
  if (m_settings.TagsEnabled) {
    if (CountStepSound()) StartStage(Stage::NextStep);
    return;
  }
  RecordStepSound();
  if (Dubbed()) {
    StartStage(Stage::Dub);
    return;
  }
  const std::string resampled = m_files->Resampled(m_stageStep);
  if (outputFormatIndex == kFormatMp3) {
    if (std::rename(resampled.c_str(), m_files->Wave().c_str()) != 0) {
      SetLastErrorFromErrno(errno);
      FailBuild(OpeningFailed(resampled));
      return;
    }
    StartStage(Stage::Finish);
    return;
  }
  FinishWave(resampled, false);
}

// The steps' sound is counted as it is made: a build whose steps pass what a wave file can hold
// fails at the step that passes it, not after all the others have been spoken.
bool CBuildAudioDialog::CountStepSound() {
  m_stepBytes += RecordStepSound();
  if (WaveDataSizeFits(m_stepBytes)) return true;
  SetLastError(ERROR_ARITHMETIC_OVERFLOW);
  FailBuild(FormatErrorText(WaveLimitContext(outputPath).c_str(), nullptr));
  return false;
}

// The sound of the step just resampled, kept by its number; its bytes.
std::uint64_t CBuildAudioDialog::RecordStepSound() {
  std::string failed;  // a step that cannot be read is the link's to report
  const std::uint64_t bytes = StepSoundBytes(m_files->Resampled(m_stageStep), &failed);
  const BuildWaveFormat format = BuildFormatFor(SelectedRate());
  m_stepFrames[m_stageStep] = bytes / static_cast<std::uint64_t>(format.channels * format.bits / 8);
  return bytes;
}

void CBuildAudioDialog::OnResampleFailed(const std::string& text) {
  ResampleRunning = 0;
  FailBuild(text);
}

// ---------------------------------------------------------------------------------------------
// Dubbing (a single step, tags off)

int CBuildAudioDialog::StartDubStep() {
  const std::string resampled = m_files->Resampled(m_stageStep);
  const std::string wave = m_files->Wave();
  if (std::rename(resampled.c_str(), wave.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    FailBuild(OpeningFailed(resampled));
    return 0;
  }
  const std::string playback = m_files->Playback();
  auto dub = dubbing.dubWave;
  m_dubbedFrames = 0;
  const bool started = m_dubWorker.Start([this, dub, wave, playback] {
                                           std::uint64_t frames = 0;
                                           const bool ok = dub(wave, playback, &frames) != 0;
                                           m_dubbedFrames = frames;
                                           return ok;
                                         },
                                         [this](bool ok, const std::string& error) {
                                           if (ok)
                                             OnDubDone();
                                           else
                                             OnDubFailed(error);
                                         });
  if (!started) {
    SetStatus(QString::fromStdString(FormatErrorText(nullptr, nullptr)));
    return 0;
  }
  m_stageStart.start();
  OnDubStarted();
  return 1;
}

void CBuildAudioDialog::OnDubStarted() {
  SetStatus(QString::fromUtf8(Translate("Applying dubbing scheme...")));
  m_stepProgress->hide();
  m_stepProgress->setValue(0);
}

void CBuildAudioDialog::OnDubDone() {
  m_dubWorker.Join();
  // The tempo and speed change the length: the step made what the dubbing wrote.
  m_stepFrames = {{m_stageStep, m_dubbedFrames.load()}};
  const std::string wave = m_files->Wave();
  // One rename replaces the undubbed wave; a failure is said as such, not as a missing wave.
  if (std::rename(m_files->Playback().c_str(), wave.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    FailBuild(OpeningFailed(m_files->Playback()));
    return;
  }
  const long long size = ReadableSize(wave);
  if (size < 0) {
    OpeningFailed(wave);
    ErrorEnd();
    return;
  }
  if (size > 0 && outputFormatIndex == kFormatMp3) {
    StartStage(Stage::Finish);
    return;
  }
  FinishWave(wave, true);
}

void CBuildAudioDialog::OnDubFailed(const std::string& text) { FailBuild(text); }

// ---------------------------------------------------------------------------------------------
// Linking (tags on, or an empty text)

int CBuildAudioDialog::StartLinkStep() {
  const CBuildFiles files = *m_files;
  const int steps = m_steps->StepCount();
  const int rate = SelectedRate();
  m_linkPercent = 0;
  const bool started = m_linkWorker.Start(
      [this, files, steps, rate] {
        return LinkStepFiles(files, steps, rate, m_linking, &m_linkPercent, &m_linkedFrames);
      },
      [this](bool ok, const std::string& error) {
        if (ok)
          OnLinkDone();
        else
          OnLinkFailed(error);
      });
  if (!started) {
    SetStatus(QString::fromStdString(FormatErrorText(nullptr, nullptr)));
    return 0;
  }
  OnLinkStarted();
  return 1;
}

void CBuildAudioDialog::OnLinkStarted() {
  SetStatus(QString::fromUtf8(Translate("Linking files generated...")));
  SetNote(QString());
  m_compileProgress->hide();
  m_compileProgress->setValue(0);
  m_stepProgress->show();
  m_stepProgress->setValue(0);
}

void CBuildAudioDialog::OnLinkDone() {
  m_linkWorker.Join();
  if (outputFormatIndex == kFormatMp3) {
    StartStage(Stage::Finish);
    return;
  }
  FinishWave(m_files->Wave(), true);
}

void CBuildAudioDialog::OnLinkFailed(const std::string& text) { FailBuild(text); }

// ---------------------------------------------------------------------------------------------
// Placing a wave output

void CBuildAudioDialog::FinishWave(const std::string& wave, bool doneNote) {
  if (m_asking) {
    m_held = [this, wave, doneNote] { FinishWave(wave, doneNote); };
    return;
  }
  if (!ResultHoldsEverySound(wave)) return;
  // The new file goes beside the old one first, where it is written to the disk; from a
  // temporary folder on another file system that is a copy of the whole wave. Only then does it
  // take the output's name, so an old output stays whole until the new one is complete.
  m_placeFile = FreeNameBesideOutput();
  if (m_placeFile.empty()) {
    const std::string context = Translate(std::string("Can not create output file ")) + outputPath;
    FailBuild(FormatErrorText(context.c_str(), nullptr));
    return;
  }
  m_placeNote = doneNote;
  m_placeMoved = false;
  const std::string file = m_placeFile, output = outputPath;
  const bool started = m_placeWorker.Start(
      [this, wave, file, output] {
        // A name that another file took meanwhile is not the build's to delete.
        m_placeMoved = plat::files::MoveFileNoReplace(wave, file, &m_placing);
        if (m_placeMoved && plat::files::WriteBackToDisk(file, &m_placing)) return true;
        const std::string context = Translate(std::string("Can not create output file ")) + output;
        FormatErrorText(context.c_str(), nullptr);
        return false;
      },
      [this](bool ok, const std::string& error) {
        if (ok)
          OnPlaceDone();
        else
          FailBuild(error);
      });
  if (!started) {
    FailBuild(FormatErrorText(nullptr, nullptr));
    return;
  }
  SetNote(QString::fromStdString(FormatTranslated("Copying %s...", plat::files::NamePart(outputPath).c_str())));
}

void CBuildAudioDialog::OnPlaceDone() {
  m_placeWorker.Join();
  // A Yes to the stop question must find the old output as it was.
  if (m_asking) {
    m_held = [this] { OnPlaceDone(); };
    return;
  }
  const std::string file = std::exchange(m_placeFile, std::string());
  if (!PlaceOutput(file)) {
    plat::files::DiscardWorkingFile(file);
    FailBuild(LastErrorText());
    return;
  }
  m_replaceAgreed = false;
  RemoveBuildFiles();
  ShowIdle();
  const std::string text = outputPath + Translate(std::string(" built successfully!"));
  if (m_placeNote) SetNote(QString::fromUtf8(Translate("Done!")));
  SetStatus(QString::fromStdString(text));
  // The text is translated already; the box looks it up once more and finds nothing.
  ShowMessage(text.c_str(), MB_ICONINFORMATION, this);
  result = kResultBuilt;
  KeepChoices();
  done(QDialog::Accepted);
}
