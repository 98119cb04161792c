// The stages of a build that hand work to a worker (speaking a step, resampling it, dubbing a
// single step and linking the steps): each one's start and the handlers of its reports. Their
// order is in buildstages.h.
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
#include "languagetable.h"
#include "lasterror.h"
#include "resample.h"
#include "settings.h"
#include "speechengine.h"
#include "translatedformat.h"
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

}  // namespace

void CBuildAudioDialog::StepListener::onSpeechFinished() {
  if (m_dialog->m_speaking.exchange(0) == 1) m_dialog->OnSpeakDone();
}

void CBuildAudioDialog::StepListener::onSpeechFailed() {
  if (m_dialog->m_speaking.exchange(0) == 1) m_dialog->OnSpeakFailed(SpeakingFailed(m_dialog->outputPath));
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
  // Failures are said of the files the user knows: an audio tag's own file, or the output.
  const std::string audio = m_stageAudio, output = outputPath;
  const bool started = m_resampleWorker.Start(
      [speech, scratch1, scratch2, resampled, rate, audio, output] {
        if (ConvertSoundFile(speech, scratch1, scratch2, resampled, rate) != 0) return true;
        if (GetLastError() == ERROR_ARITHMETIC_OVERFLOW)
          FormatErrorText(WaveLimitContext(audio.empty() ? output : audio).c_str(), nullptr);
        else if (!audio.empty())
          FormatErrorText(FormatTranslated("Error occurs while opening %s", audio.c_str()).c_str(), nullptr);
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
