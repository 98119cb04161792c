#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <filesystem>
#include <utility>
#include <thread>

#include "encodemp3.h"
#include "lasterror.h"
#include "soundfixtures.h"
#include "soundinput.h"
#include "testenv.h"

using fixtures::Pcm;

namespace {

struct Encoded {
  bool ok;
  std::uint32_t error;
  std::string mp3;
};

Encoded Encode(const std::string& input, const std::string& name = "in.wav") {
  const std::string dir = testenv::MakeTempDir("enc");
  const std::string in = testenv::WriteFile(dir + "/" + name, input);
  const std::string out = dir + "/out.mp3";
  ConvertingFlag = 1;
  bool ok = EncodeWaveToMp3(in, out);
  std::uint32_t error = GetLastError();
  ConvertingFlag = 0;
  return {ok, error, std::filesystem::exists(out) ? testenv::ReadFile(out) : std::string()};
}

std::string Sized(Pcm p, int rate, int channels, int bits, std::uint32_t frames) {
  p.rate = rate;
  p.channels = channels;
  p.bits = bits;
  p.frames = frames;
  return fixtures::Wave(p);
}

// The wave with another block align in its format chunk.
std::string WithBlockAlign(std::string wave, std::uint16_t align) {
  wave[32] = static_cast<char>(align & 0xFF);
  wave[33] = static_cast<char>(align >> 8);
  return wave;
}

// Each channel carries its own tone of the source, in phase and at its level: rate, channels
// and length alone would let a channel swap or a sign error pass.
void ExpectTones(const fixtures::Decoded& d, std::uint32_t frames) {
  const fixtures::ToneMatch m = fixtures::MatchTones(d, frames);
  for (int ch = 0; ch < d.channels; ++ch) {
    SCOPED_TRACE(testing::Message() << "channel " << ch);
    EXPECT_GT(m.correlation[ch], 0.99);
    EXPECT_NEAR(m.level[ch], 1.0, 0.15);
  }
}

bool HasInfoTag(const std::string& mp3) {
  return mp3.find("Info") < 64 || mp3.find("Xing") < 64;
}

}  // namespace

TEST(EncodeWaveToMp3, EncodesEveryInputFormatAtItsRateChannelsAndLength) {
  struct Case {
    const char* what;
    std::string input;
    const char* name;
    int rate, channels;
    std::uint32_t frames;
  };
  Pcm p;
  Pcm mono8{8000, 1, 8, 8000};
  const std::string list = fixtures::Chunk("LIST", std::string("INFOISFT\x05\0\0\0abcde\0", 18));
  Pcm aiff{22050, 2, 16, 22050};
  Pcm aiffMono24{32000, 1, 24, 16000};
  const Case cases[] = {
      {"WAVE 44.1 kHz stereo 16-bit", Sized(p, 44100, 2, 16, 44100), "a.wav", 44100, 2, 44100},
      {"WAVE 8 kHz mono 8-bit", fixtures::Wave(mono8), "b.wav", 8000, 1, 8000},
      {"odd chunk before data, LIST after it",
       fixtures::Wave(p, fixtures::Chunk("junk", "abc"), list), "c.wav", 44100, 2, 44100},
      {"WAVE 24-bit", Sized(p, 48000, 2, 24, 24000), "d.wav", 48000, 2, 24000},
      {"WAVE 32-bit", Sized(p, 16000, 1, 32, 16000), "e.wav", 16000, 1, 16000},
      {"extensible PCM", fixtures::Wave(p, {}, {}, true), "f.wav", 44100, 2, 44100},
      {"AIFF", fixtures::Aiff(aiff), "g.aif", 22050, 2, 22050},
      {"AIFF-C NONE 24-bit mono", fixtures::Aiff(aiffMono24, "NONE"), "h.aifc", 32000, 1, 16000},
      {"AIFF-C sowt", fixtures::Aiff(aiff, "sowt"), "i.aifc", 22050, 2, 22050},
      {"raw", fixtures::Raw(44100), "j.raw", 44100, 2, 44100},
      {"raw, named so in capitals", fixtures::Raw(44100), "k.RAW", 44100, 2, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Encoded e = Encode(c.input, c.name);
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_GT(EncodePercent.load(), 50);
    // The information tag needs a frame large enough for it (not so at low rates).
    if (c.rate >= 44100) {
      EXPECT_TRUE(HasInfoTag(e.mp3));
    }
    fixtures::Decoded d = fixtures::DecodeMp3(e.mp3);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.channels, c.channels);
    // The decoder adds the encoder's delay and padding: less than three frames.
    EXPECT_GE(d.samples, c.frames);
    EXPECT_LT(d.samples, c.frames + 3 * 1152);
    ExpectTones(d, c.frames);
    EXPECT_EQ(CodecContext.load(), nullptr);
  }
}

TEST(EncodeWaveToMp3, AnEmptyWaveGivesTheFlushedFramesAndTheTag) {
  Pcm p;
  p.frames = 0;
  Encoded e = Encode(fixtures::Wave(p));
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_TRUE(HasInfoTag(e.mp3));
  EXPECT_LT(fixtures::DecodeMp3(e.mp3).samples, 3 * 1152);
}

TEST(EncodeWaveToMp3, FailuresLeaveTheirReason) {
  Pcm p;
  p.frames = 4410;
  std::string cutFmt = fixtures::Wave(p).substr(0, 30);  // the format chunk runs past the end
  struct Case {
    const char* what;
    std::string input;
    std::uint32_t error;
    const char* name = "in.wav";
  };
  const Case cases[] = {
      {"three channels", Sized(p, 44100, 3, 16, 4410), ERROR_NOT_SUPPORTED},
      {"float samples", fixtures::Wave(p, {}, {}, false, 3), ERROR_UNSUPPORTED_WAVE_KIND},
      // A cut file is said to be cut, not to be a program of the wrong format.
      {"format chunk cut short", cutFmt, ERROR_SOUND_HEADER_CUT},
      {"no data chunk", fixtures::Wave(p).substr(0, 44 - 8), ERROR_SOUND_HEADER_CUT},
      {"cut inside the RIFF header", fixtures::Wave(p).substr(0, 10), ERROR_SOUND_HEADER_CUT},
      {"no channel", Sized(p, 44100, 0, 16, 10), ERROR_SOUND_HEADER_DAMAGED},
      {"12-bit WAVE", Sized(p, 44100, 1, 12, 10), ERROR_UNSUPPORTED_WAVE_KIND},
      // A frame that is not the channels' samples side by side: where each frame starts would be
      // anybody's guess (stepping by it reads other samples than every other reader).
      {"block align wider than a frame", WithBlockAlign(Sized(p, 44100, 1, 16, 10), 32), ERROR_SOUND_HEADER_DAMAGED},
      {"block align narrower than a frame", WithBlockAlign(Sized(p, 44100, 2, 16, 10), 2), ERROR_SOUND_HEADER_DAMAGED},
      // Bytes are taken as raw samples only when the name says so.
      {"text named .wav", "Just a few words, not sound.\n", ERROR_UNSUPPORTED_TYPE},
      {"raw samples named .wav", fixtures::Raw(44100), ERROR_UNSUPPORTED_TYPE},
      {"text without a name extension", "Just a few words, not sound.\n", ERROR_UNSUPPORTED_TYPE, "notes"},
      {"raw in the name of a folder only", fixtures::Raw(100), ERROR_UNSUPPORTED_TYPE, "in.raw.d/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Encoded e = Encode(c.input, c.name);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, c.error);
    EXPECT_TRUE(e.mp3.empty());  // nothing written when the input is refused
  }
  EXPECT_EQ(SystemErrorText(ERROR_UNSUPPORTED_TYPE), "Data of this type is not supported.\r\n");

  const std::string dir = testenv::MakeTempDir("fail");
  ConvertingFlag = 1;
  EXPECT_FALSE(EncodeWaveToMp3(dir + "/missing.wav", dir + "/out.mp3"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.mp3"));

  const std::string wave = testenv::WriteFile(dir + "/in.wav", fixtures::Wave(p));
  EXPECT_FALSE(EncodeWaveToMp3(wave, dir + "/no/such/folder/out.mp3"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // A wave longer than its header can describe (sizes cut to 32 bits) is refused, not encoded
  // in part; the hole at its end costs no disk.
  {
    const std::string longWave = testenv::WriteFile(dir + "/long.wav", fixtures::Wave(p));
    ASSERT_EQ(::truncate(longWave.c_str(), static_cast<off_t>(44 + 0x100000000ull + 4)), 0);
    EXPECT_FALSE(EncodeWaveToMp3(longWave, dir + "/long.mp3"));
    EXPECT_EQ(GetLastError(), ERROR_ARITHMETIC_OVERFLOW);
    EXPECT_FALSE(std::filesystem::exists(dir + "/long.mp3"));
    std::filesystem::remove(longWave);
  }

  // A pipe, a device or a folder, as input or as output, fails at once saying what it is: the
  // worker never waits in open() for a writer or a reader.
  const std::string pipe = dir + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::pair<std::string, std::uint32_t> names[] = {
      {pipe, ERROR_NAME_IS_PIPE}, {"/dev/zero", ERROR_NAME_IS_DEVICE}, {dir, ERROR_NAME_IS_FOLDER}};
  for (const auto& [name, error] : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(EncodeWaveToMp3(name, dir + "/out.mp3"));
    EXPECT_EQ(GetLastError(), error);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.mp3"));
    EXPECT_FALSE(EncodeWaveToMp3(wave, name == "/dev/zero" ? "/dev/null" : name));
    EXPECT_EQ(GetLastError(), error);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));

  // A full disk is a failure, whether it shows in a block's write or only when closing.
  for (std::uint32_t frames : {0u, 441000u}) {
    p.frames = frames;
    testenv::WriteFile(wave, fixtures::Wave(p));
    testenv::FileSizeLimit disk(1);
    EXPECT_FALSE(EncodeWaveToMp3(wave, dir + "/full.mp3")) << frames;
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE) << frames;
  }
  ConvertingFlag = 0;
  EXPECT_EQ(CodecContext.load(), nullptr);
}

TEST(EncodeWaveToMp3, AClearedFlagStopsAfterOneBlockWithoutFlushOrTag) {
  Pcm p;
  p.frames = 44100 * 5;
  const std::string dir = testenv::MakeTempDir("stop");
  const std::string wave = testenv::WriteFile(dir + "/in.wav", fixtures::Wave(p));
  ConvertingFlag = 0;  // cleared before the first block was encoded
  EXPECT_FALSE(EncodeWaveToMp3(wave, dir + "/out.mp3"));
  EXPECT_EQ(GetLastError(), kEncodeLoopError);
  std::string mp3 = testenv::ReadFile(dir + "/out.mp3");
  EXPECT_LT(mp3.size(), 1200u);  // at most one block's frames
  EXPECT_FALSE(HasInfoTag(mp3));

  // Cleared from another thread while the loop runs: it ends promptly.
  p.frames = 44100 * 120;
  testenv::WriteFile(wave, fixtures::Wave(p));
  ConvertingFlag = 1;
  bool result = true;
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    result = EncodeWaveToMp3(wave, dir + "/out.mp3");
    ended = true;
  });
  const bool running = testenv::SpinUntil([&] { return EncodePercent.load() >= 2 || ended; }, 30000);
  ConvertingFlag = 0;
  auto stopped = std::chrono::steady_clock::now();
  worker.join();
  ASSERT_TRUE(running) << "the encoder made no progress";
  // The whole file takes many times this: the stop ended it (see also the percentage below).
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(5000));
  EXPECT_FALSE(result);
  EXPECT_LT(EncodePercent.load(), 60);
  EXPECT_FALSE(HasInfoTag(testenv::ReadFile(dir + "/out.mp3")));
}

TEST(CloseMp3Codec, IsHarmlessWhenNothingIsOpen) {
  EXPECT_TRUE(CloseMp3Codec());
  EXPECT_TRUE(CloseMp3Codec());
  EXPECT_EQ(CodecContext.load(), nullptr);
}

TEST(SoundInput, ReadsMpegAfterAnId3TagAndAFalseSync) {
  Pcm p;
  p.frames = 44100;
  Encoded e = Encode(fixtures::Wave(p));
  ASSERT_TRUE(e.ok);
  const long long expected = fixtures::DecodeMp3(e.mp3).samples;
  // A tag whose body holds sync-like bytes, then a lone false header before the first frame.
  std::string tagBody(200, '\0');
  tagBody.replace(20, 4, "\xFF\xFB\x90\x64", 4);
  std::string id3 = std::string("ID3\x03\x00\x00", 6) + std::string("\x00\x00\x01\x48", 4) + tagBody;
  std::string junk("\xFF\xFB\x90\x64garbage", 11);
  const std::string dir = testenv::MakeTempDir("mpeg");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"plain", e.mp3}, {"ID3v2 and junk", id3 + junk + e.mp3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = testenv::WriteFile(dir + "/in.mp3", c.bytes);
    SoundInputType = kSoundMpegLayer3;
    lame_global_flags* gf = lame_init();
    ASSERT_NE(init_infile(gf, path.c_str()), nullptr);
    SoundInputType = kSoundByHeader;
    EXPECT_EQ(lame_get_in_samplerate(gf), 44100);
    EXPECT_EQ(lame_get_num_channels(gf), 2);
    EXPECT_NEAR(static_cast<double>(lame_get_num_samples(gf)), static_cast<double>(expected), 1152 * 2);
    short block[2][kSamplesPerBlock];
    long long total = 0;
    int n;
    while ((n = get_audio16(gf, block)) > 0) total += n;
    EXPECT_EQ(n, 0);
    EXPECT_EQ(total, expected);
    close_infile();
    lame_close(gf);
  }
  // Not MPEG at all.
  const std::string path = testenv::WriteFile(dir + "/noise.mp3", std::string(5000, 'x'));
  SoundInputType = kSoundMpegLayer3;
  lame_global_flags* gf = lame_init();
  EXPECT_EQ(init_infile(gf, path.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
  SoundInputType = kSoundByHeader;
  lame_close(gf);
}
