#include <gtest/gtest.h>

#include <QObject>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fake_audio.h"
#include "testenv.h"
#include "lasterror.h"
#include "waveplayer.h"

namespace {

using plat::audio::fake::FakeDevice;

std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Le16(std::uint16_t v) { return Le32(v).substr(0, 2); }

std::string Chunk(const std::string& id, const std::string& payload) {
  std::string c = id + Le32(static_cast<std::uint32_t>(payload.size())) + payload;
  if (payload.size() & 1) c += '\0';
  return c;
}

std::string Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}

std::string Riff(const std::string& body) { return "RIFF" + Le32(4 + body.size()) + "WAVE" + body; }

std::string Samples(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(0x80 + (i % 16));
  return s;
}

class WavePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { device_ = &FakeDevice::Install(); }
  void TearDown() override { FakeDevice::Uninstall(); }
  std::string Write(const std::string& bytes) {
    return testenv::WriteFile(testenv::MakeTempDir("wave") + "/f.wav", bytes);
  }
  FakeDevice* device_ = nullptr;
  QObject owner_;
};

TEST_F(WavePlayerTest, PlaysAFileAndTellsItsOwnerOnce) {
  const std::string samples = Samples(1103);  // odd: the data chunk is padded
  const std::string path =
      Write(Riff(Chunk("fmt ", Fmt(1, 1, 11025, 8)) + Chunk("LIST", "abc") + Chunk("data", samples)));
  CWavePlayer player;
  ASSERT_TRUE(player.Open(path));
  EXPECT_EQ(player.DataSize(), samples.size());
  EXPECT_EQ(player.Format().rate, 11025u);
  EXPECT_EQ(player.Format().bits, 8);
  int done = 0;
  ASSERT_TRUE(player.Play(&owner_, [&] { ++done; }));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(plat::audio::fake::PlayUntil([&] { return done > 0; }));
  plat::audio::fake::Pump(50);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(player.IsPlaying());
  ASSERT_NE(device_->Last(), nullptr);
  const auto bytes = device_->Last()->Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), samples);
  player.Close();
  plat::audio::fake::Pump(50);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(player.IsOpen());
}

TEST_F(WavePlayerTest, AFileOfManyBuffersPlaysWholeAndInOrder) {
  // Several output buffers and an odd tail, 16-bit stereo.
  const std::string samples = Samples(CWavePlayer::kBufferBytes * (CWavePlayer::kBuffersAhead + 3) + 4 * 1001);
  const std::string path = Write(Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16)) + Chunk("data", samples)));
  CWavePlayer player;
  ASSERT_TRUE(player.Open(path));
  EXPECT_EQ(player.DataSize(), samples.size());
  int done = 0;
  ASSERT_TRUE(player.Play(&owner_, [&] { ++done; }));
  EXPECT_TRUE(plat::audio::fake::PlayUntil([&] { return done > 0; }));
  plat::audio::fake::Pump(50);
  EXPECT_EQ(done, 1);
  const auto bytes = device_->Last()->Bytes();
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == samples);
}

// A wave of nearly 2 GB (sparse, so it costs no disk) is read as it plays: what is held is a few
// buffers, however long the sound.
TEST_F(WavePlayerTest, ALongWaveIsStreamedWithBoundedMemory) {
  const std::uint32_t dataSize = 2000000000u;
  const std::string head = "RIFF" + Le32(4 + 24 + 8 + dataSize) + "WAVE" + Chunk("fmt ", Fmt(1, 2, 44100, 16)) +
                           "data" + Le32(dataSize);
  const std::string path = Write(head);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + dataSize)), 0);

  const std::size_t ahead = CWavePlayer::kBufferBytes * CWavePlayer::kBuffersAhead;
  const std::size_t before = mallinfo2().uordblks;
  CWavePlayer player;
  ASSERT_TRUE(player.Open(path));
  EXPECT_EQ(player.DataSize(), dataSize);
  int done = 0;
  ASSERT_TRUE(player.Play(&owner_, [&] { ++done; }));
  auto sink = device_->Last();
  ASSERT_NE(sink, nullptr);
  EXPECT_LE(sink->WrittenFrames() * 4, ahead);
  for (int i = 0; i < 20; ++i) {
    sink->AdvanceMs(500);
    plat::audio::fake::Pump(5);
    EXPECT_LE((sink->WrittenFrames() - sink->PlayedFrames()) * 4, ahead) << i;
  }
  // Ten seconds have played and the output was topped up as they did.
  EXPECT_GE(sink->WrittenFrames(), 10u * 44100u);
  // The fake output keeps everything written (under 3 MB here); the player itself holds no more
  // than its buffers.
  EXPECT_LT(mallinfo2().uordblks - before, sink->WrittenFrames() * 4 + 8 * ahead);
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_TRUE(plat::audio::fake::PumpUntil([&] { return done > 0; }));
  plat::audio::fake::Pump(50);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(player.IsPlaying());
}

// A name that is a pipe without a writer, a device or a folder is refused at once: nothing waits
// in open() or reads endless zeros.
TEST_F(WavePlayerTest, APipeADeviceOrAFolderIsRefusedWithoutWaiting) {
  const std::string dir = testenv::MakeTempDir("names");
  const std::string fifo = dir + "/pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/zero"), dir}) {
    CWavePlayer player;
    EXPECT_FALSE(player.Open(name)) << name;
    EXPECT_FALSE(player.IsOpen()) << name;
  }
}

TEST_F(WavePlayerTest, StopAndCloseEndThePlayWithOneNotice) {
  const std::string path = Write(Riff(Chunk("fmt ", Fmt(1, 2, 22050, 16)) + Chunk("data", Samples(88200))));
  for (bool closeInstead : {false, true}) {
    CWavePlayer player;
    ASSERT_TRUE(player.Open(path));
    int done = 0;
    ASSERT_TRUE(player.Play(&owner_, [&] { ++done; }));
    if (closeInstead) {
      player.Close();
    } else {
      EXPECT_EQ(player.Stop(), 0);
    }
    EXPECT_TRUE(plat::audio::fake::PumpUntil([&] { return done > 0; }));
    if (!closeInstead) player.Close();
    plat::audio::fake::Pump(50);
    EXPECT_EQ(done, 1) << closeInstead;
  }
}

TEST_F(WavePlayerTest, ADestroyedPlayerTellsNoOne) {
  const std::string path = Write(Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", Samples(1600))));
  int done = 0;
  {
    CWavePlayer player;
    ASSERT_TRUE(player.Open(path));
    ASSERT_TRUE(player.Play(&owner_, [&] { ++done; }));
  }
  plat::audio::fake::Pump(50);
  EXPECT_EQ(done, 0);
}

// Each refusal says what is wrong with the file (the one check reading, Insert Tags and a build
// make of an audio tag's wave): not a wave, a header cut short or damaged, another kind of
// samples, or sound that is not all there.
TEST_F(WavePlayerTest, RefusesBrokenFiles) {
  const std::string fmt = Chunk("fmt ", Fmt(1, 1, 8000, 8));
  const std::string data = Chunk("data", Samples(100));
  const struct {
    const char* what;
    std::string bytes;
    std::uint32_t fault;
  } cases[] = {
      {"empty", "", ERROR_BAD_FORMAT},
      {"not RIFF", "RIFX" + Le32(4) + "WAVE" + fmt + data, ERROR_BAD_FORMAT},
      {"not WAVE", "RIFF" + Le32(4 + fmt.size() + data.size()) + "AVI " + fmt + data, ERROR_BAD_FORMAT},
      {"no fmt", Riff(data), ERROR_SOUND_HEADER_DAMAGED},
      {"no data", Riff(fmt), ERROR_SOUND_HEADER_DAMAGED},
      {"data before fmt", Riff(data + fmt), ERROR_SOUND_HEADER_DAMAGED},
      {"short fmt", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8).substr(0, 14)) + data), ERROR_SOUND_HEADER_DAMAGED},
      {"no channels", Riff(Chunk("fmt ", Fmt(1, 0, 8000, 8)) + data), ERROR_SOUND_HEADER_DAMAGED},
      {"not PCM", Riff(Chunk("fmt ", Fmt(3, 1, 8000, 32)) + data), ERROR_UNSUPPORTED_WAVE_KIND},
      {"extensible", Riff(Chunk("fmt ", Fmt(0xFFFE, 1, 8000, 16) + std::string(24, '\0')) + data),
       ERROR_UNSUPPORTED_WAVE_KIND},
      // A frame size at odds with the samples: the other readers of the suite refuse it too.
      {"block align wider than a frame", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16).replace(12, 2, Le16(32))) + data),
       ERROR_SOUND_HEADER_DAMAGED},
      {"block align narrower than a frame", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16).replace(12, 2, Le16(2))) + data),
       ERROR_SOUND_HEADER_DAMAGED},
      {"data longer than the file", Riff(fmt + "data" + Le32(1000) + Samples(100)), ERROR_HANDLE_EOF},
      {"data size near 4 GiB", Riff(fmt + "data" + Le32(0xFFFFFFF0u) + Samples(100)), ERROR_HANDLE_EOF},
      {"fmt longer than the file", Riff("fmt " + Le32(0x7FFFFFFF) + Fmt(1, 1, 8000, 8)), ERROR_SOUND_HEADER_CUT},
      {"cut in the header", Riff(fmt + data).substr(0, 10), ERROR_SOUND_HEADER_CUT},
      {"cut after 30 bytes", Riff(fmt + data).substr(0, 30), ERROR_SOUND_HEADER_CUT},
      {"cut between fmt and data", Riff(fmt + data).substr(0, 12 + fmt.size() + 4), ERROR_SOUND_HEADER_CUT},
  };
  for (const auto& c : cases) {
    CWavePlayer player;
    SetLastError(0);
    EXPECT_FALSE(player.Open(Write(c.bytes))) << c.what;
    EXPECT_EQ(GetLastError(), c.fault) << c.what;
    EXPECT_FALSE(player.IsOpen()) << c.what;
    EXPECT_FALSE(player.Play(&owner_, [] {})) << c.what;
  }
  CWavePlayer player;
  EXPECT_FALSE(player.Open(testenv::MakeTempDir("none") + "/missing.wav"));
}

// A wave of more than 4 GiB whose header sizes wrapped to a few seconds is refused as a build
// refuses it, with the limit's error, rather than played for its first seconds without a word.
// The files are sparse: their length costs no disk. The longest wave a header can describe opens.
TEST_F(WavePlayerTest, AWaveLongerThanItsHeaderCanDescribeIsRefusedAsTheBuildRefusesIt) {
  const std::uint64_t shown = 5 * 192000;  // what the wrapped size still says: 5 s at 48 kHz stereo
  struct Case {
    const char* what;
    std::uint64_t dataBytes;
    bool opens;
  };
  const Case cases[] = {
      {"past 4 GiB, its sizes wrapped", 0x100000000ull + shown, false},
      {"the most a header can describe", (0xFFFFFFFFull - 36) / 4 * 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string head = "RIFF" + Le32(static_cast<std::uint32_t>(36 + c.dataBytes)) + "WAVE" +
                             Chunk("fmt ", Fmt(1, 2, 48000, 16)) + "data" + Le32(static_cast<std::uint32_t>(c.dataBytes));
    const std::string path = Write(head);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + c.dataBytes)), 0);
    CWavePlayer player;
    SetLastError(0);
    EXPECT_EQ(player.Open(path), c.opens);
    EXPECT_EQ(player.IsOpen(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(GetLastError(), ERROR_ARITHMETIC_OVERFLOW);
    }
    player.Close();
    ::unlink(path.c_str());
  }
}

TEST_F(WavePlayerTest, AFormatTheOutputCannotPlayFailsPlayAndClosesThePlayer) {
  CWavePlayer player;
  ASSERT_TRUE(player.Open(Write(Riff(Chunk("fmt ", Fmt(1, 1, 8000, 24)) + Chunk("data", Samples(300))))));
  int done = 0;
  EXPECT_FALSE(player.Play(&owner_, [&] { ++done; }));
  EXPECT_FALSE(player.IsOpen());
  EXPECT_EQ(player.Stop(), 0);
  plat::audio::fake::Pump(20);
  EXPECT_EQ(done, 0);
}

}  // namespace
