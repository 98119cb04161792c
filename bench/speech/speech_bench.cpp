// speech_bench speech5 TEXT OUT.wav   espeak-ng's American English voice, 22 kHz 16-bit mono
// speech_bench speech4 TEXT OUT.wav   flite's kal voice, at its own rate
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>

#include "speech4.h"
#include "speech5.h"

namespace {

// Speaks the text with the speech5 voice whose engine voice is "gmw/en-US" into the wave file
// `out`; the result is the exit code: 0 done, 2 no such voice, 3 file not bound, 4 Speak refused,
// 5 close failed.
int Speech5(const QString& text, const std::string& out) {
  using namespace plat::speech5;
  std::string voiceId;
  // If several tokens match, the last one listed is used.
  for (const VoiceToken& t : EnumVoiceTokens())
    if (t.engineVoice == "gmw/en-US") voiceId = t.id;
  Voice voice;
  if (voiceId.empty() || voice.SetVoice(voiceId) != S_OK) return 2;
  HRESULT hr = S_OK;
  auto file = WaveFileStream::BindToFile(out, 22, &hr);
  if (!file) return 3;
  voice.SetOutput(file);
  // Copies the QString's UTF-16 code units as they are, so a surrogate pair stays two units.
  const std::u16string u16(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
  if (voice.Speak(u16, SPF_ASYNC | SPF_IS_NOT_XML) != S_OK) return 4;
  // Polls every 10 ms until the asynchronous Speak ends, with no time limit.
  while (voice.WaitForSpeakComplete(10) != WAIT_OBJECT_0) {
  }
  // Closing the stream completes the file, so its result decides between 0 and 5.
  return file->Close() == S_OK ? 0 : 5;
}

class DoneSink : public plat::speech4::IBufNotifySink {
 public:
  void TextDataStarted(std::uint64_t) override {}
  void TextDataDone(std::uint64_t, std::uint32_t) override { done = true; }
  void BookMark(std::uint64_t, std::uint32_t) override {}
  void WordPosition(std::uint64_t, std::uint32_t) override {}
  bool done = false;
};

// Speaks the UTF-8 text with the speech4 mode named "kal" into the file `out`, returning the same
// exit codes as Speech5, with 5 for a failed flush.
int Speech4(const QString& text, const std::string& out) {
  using namespace plat::speech4;
  // By name: the list's order is the reader's choice of default voice, not the benchmark's.
  const ModeInfo* kal = nullptr;
  const auto modes = EnumModes();
  for (const ModeInfo& m : modes)
    if (m.modeName == "kal") kal = &m;
  if (!kal) return 2;
  auto file = AudioFile::Create();
  if (file->Set(out, 1) != S_OK) return 3;
  std::shared_ptr<EngineCentral> central;
  if (EngineCentral::Select(kal->modeId, file, &central) != S_OK) return 3;
  auto sink = std::make_shared<DoneSink>();
  const QByteArray bytes = text.toUtf8();
  // The sink hears when the engine has finished this text.
  if (central->TextData(CHARSET_TEXT, 0, std::string_view(bytes.constData(), std::size_t(bytes.size())), sink) != S_OK)
    return 4;
  while (!sink->done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return file->Flush() == S_OK ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: speech_bench speech5|speech4 TEXT OUT.wav\n");
    return 1;
  }
  QFile in(argv[2]);
  if (!in.open(QIODevice::ReadOnly)) return 1;
  const QString text = QString::fromUtf8(in.readAll());
  const std::string which = argv[1];
  // Exit code 1 covers usage, unreadable input and an unknown mode; otherwise it is the chosen
  // function's.
  if (which == "speech5") return Speech5(text, argv[3]);
  if (which == "speech4") return Speech4(text, argv[3]);
  return 1;
}
