// The wave player of audio tags: whatever a file holds, Open takes it or refuses it, and a file it
// takes plays exactly the sample data a reference reader (libsndfile) finds in it, with one
// done notice.
#include <sndfile.h>

#include <QObject>

#include <vector>

#include "fake_audio.h"
#include "fuzzsupport.h"
#include "waveplayer.h"

namespace {

QObject* owner = nullptr;

// The raw sample bytes of the file's data as libsndfile reads them, or nothing when it refuses
// the file or it is no PCM wave.
bool ReferenceData(const std::string& path, std::vector<std::uint8_t>* bytes, SF_INFO* info) {
  *info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
  if (!f) return false;
  const int major = info->format & SF_FORMAT_TYPEMASK, minor = info->format & SF_FORMAT_SUBMASK;
  const bool pcm = major == SF_FORMAT_WAV && (minor == SF_FORMAT_PCM_U8 || minor == SF_FORMAT_PCM_16 ||
                                              minor == SF_FORMAT_PCM_24 || minor == SF_FORMAT_PCM_32);
  if (pcm) {
    bytes->resize(8192 * 2);
    bytes->resize(static_cast<std::size_t>(sf_read_raw(f, bytes->data(), static_cast<sf_count_t>(bytes->size()))));
  }
  sf_close(f);
  return pcm;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::Core);
  owner = new QObject;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratch("in.wav", data, size);
  // A fresh fake output, which forgets the sinks of earlier inputs.
  plat::audio::fake::FakeDevice& device = plat::audio::fake::FakeDevice::Install();
  CWavePlayer player;
  if (!player.Open(path)) {
    fuzz::Check(!player.IsOpen() && !player.Play(owner, [] {}), "a refused file is open");
    return 0;
  }
  fuzz::Check(player.DataSize() <= size, "more data than the file holds");
  int done = 0;
  const bool playing = player.Play(owner, [&] { ++done; });
  if (!playing) {
    fuzz::Check(!player.IsOpen(), "a file that cannot play stays open");
    return 0;
  }
  // No deadline of its own: a notice that never comes runs into the input's time budget.
  while (done == 0) plat::audio::fake::PlayUntil([&] { return done > 0; }, 1000);
  player.Close();
  plat::audio::fake::Pump(0);
  fuzz::Check(done == 1, "done notices", std::to_string(done));

  const auto sink = device.Last();
  fuzz::Check(sink != nullptr, "played without an output");
  const std::vector<std::uint8_t> played = sink->Bytes();
  std::vector<std::uint8_t> reference;
  SF_INFO info;
  if (ReferenceData(path, &reference, &info) && info.channels == player.Format().channels &&
      info.samplerate == static_cast<int>(player.Format().rate)) {
    // The reference reads whole frames only.
    const std::size_t frame = std::size_t(player.Format().channels) * ((player.Format().bits + 7) / 8);
    fuzz::Check(played.size() >= reference.size() && played.size() - reference.size() < frame &&
                    std::equal(reference.begin(), reference.end(), played.begin()),
                "played other samples than the file holds",
                std::to_string(played.size()) + " played, " + std::to_string(reference.size()) + " read");
  }
  return 0;
}
