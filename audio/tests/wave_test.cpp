/*
 * Checks the wave writer and reader against bytes built by hand, against each other and against
 * files written by libsndfile. The helpers at the top put together little-endian RIFF pieces
 * (numbers, chunks, a fmt chunk, the outer RIFF wrapper), so each case controls exactly the bytes
 * under test. The classes report problems only through the thread's last error, so every test
 * clears it with SetLastError(0) before an operation and checks it afterwards. Fixtures cap the
 * file size, lower the wave limit or lengthen a file, so that limits are reached with small
 * amounts of data.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lasterror.h"
#include "soundfixtures.h"
#include "testenv.h"
#include "wavereader.h"
#include "wavewriter.h"

namespace fs = std::filesystem;

namespace {

// Stores v lowest byte first, as every RIFF number is stored: 36 becomes 0x24, 0, 0, 0.
std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
// Low byte first, then high byte.
std::string Le16(std::uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
// The size field counts the body only, never the pad byte. With pad false, an odd body such as
// "abc" is left unpadded (size 3, 11 bytes in all), as some writers leave it.
std::string Chunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string s = id + Le32(static_cast<std::uint32_t>(body.size())) + body;
  if (pad && body.size() % 2) s += '\0';
  return s;
}
std::string Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                std::uint16_t bits, const std::string& extra = "") {
  // Block align is the bytes of one frame: 2 channels at 16 bits give 4, and the byte rate is rate
  // times that, 22050 * 4 = 88200. The extra bytes lengthen the 16-byte body into an extended fmt
  // chunk.
  std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                           Le16(align) + Le16(bits) + extra);
}
std::string Riff(const std::string& body) {
  // The RIFF size counts "WAVE" and everything after it, hence body size plus 4.
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size() + 4)) + "WAVE" + body;
}
std::string Samples16(const std::vector<std::int16_t>& v) {
  std::string s;
  for (auto x : v) s += Le16(static_cast<std::uint16_t>(x));
  return s;
}

std::vector<std::int16_t> ReadAll(CWaveReader& r) {
  // Reads seven samples at a time, so reads do not line up with stereo frames or with the data's
  // end.
  std::vector<std::int16_t> all, buf(7);
  while (!r.IsEof()) {
    int n = r.Read(buf.data(), static_cast<int>(buf.size()));
    // A read that fails in any way fails the test at once, instead of only shortening the result.
    EXPECT_EQ(GetLastError(), 0u);
    // Stops if Read hands out nothing before IsEof reports the end, so the loop cannot spin.
    if (n <= 0) break;
    all.insert(all.end(), buf.begin(), buf.begin() + n);
  }
  return all;
}

}  // namespace

// A writer that receives no samples leaves only the 44-byte header, with RIFF size 36 and data
// size 0.
TEST(WaveWriter, EmptyFileIsTheCanonicalHeader) {
  std::string path = testenv::MakeTempDir() + "/empty.wav";
  SetLastError(0);
  // Creating and deleting at once runs the destructor, which finishes the header.
  delete new CWaveWriter(path, 22050, 16, 2);
  EXPECT_EQ(GetLastError(), 0u);
  std::string expected = "RIFF" + Le32(36) + "WAVE" + "fmt " + Le32(16) + Le16(1) + Le16(2) +
                         Le32(22050) + Le32(88200) + Le16(4) + Le16(16) + "data" + Le32(0);
  EXPECT_EQ(testenv::ReadFile(path), expected);
}

// Written files read back as the same samples (8-bit data keeps the high byte), with the header
// sizes and fields the format asks for.
TEST(WaveWriter, RoundTripsThroughTheReader) {
  struct Case {
    int bits, channels;
  } cases[] = {{16, 1}, {16, 2}, {8, 1}, {8, 2}};
  std::vector<std::int16_t> samples;
  // 5001 samples, an odd count, so the stereo cases end in half a frame. The multiplier spreads
  // the values across the full 16-bit range; sample 1 is 7919 - 32768 = -24849.
  for (int i = 0; i < 5001; ++i)
    samples.push_back(static_cast<std::int16_t>((i * 7919) % 65536 - 32768));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
    std::string path = testenv::MakeTempDir() + "/rt.wav";
    SetLastError(0);
    {
      CWaveWriter w(path, 11025, c.bits, c.channels);
      // The data arrives as 1000 samples, then the rest, then a zero-count write that must add
      // nothing.
      w.Write(samples.data(), 1000);
      w.Write(samples.data() + 1000, static_cast<int>(samples.size()) - 1000);
      w.Write(samples.data(), 0);
    }
    ASSERT_EQ(GetLastError(), 0u);
    std::string bytes = testenv::ReadFile(path);
    // 5001 * 2 = 10002 data bytes at 16 bits, 5001 at 8 bits.
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * c.bits / 8);
    ASSERT_EQ(bytes.size(), 44u + dataBytes);
    // The RIFF size at offset 4 is the data size plus 36, and the data size sits at offset 40.
    EXPECT_EQ(bytes.substr(4, 4), Le32(dataBytes + 36));
    EXPECT_EQ(bytes.substr(40, 4), Le32(dataBytes));
    // Block align at offset 32: 16 bits in stereo give 4.
    EXPECT_EQ(bytes.substr(32, 2), Le16(static_cast<std::uint16_t>(c.bits * c.channels / 8)));

    CWaveReader r(path);
    ASSERT_EQ(GetLastError(), 0u);
    EXPECT_EQ(r.GetSampleRate(), 11025);
    EXPECT_EQ(r.GetBits(), c.bits);
    EXPECT_EQ(r.GetChannels(), c.channels);
    std::vector<std::int16_t> back = ReadAll(r);
    ASSERT_EQ(back.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::int16_t want =
          c.bits == 8 ? static_cast<std::int16_t>((samples[i] >> 8) * 256) : samples[i];
      ASSERT_EQ(back[i], want) << "sample " << i;
    }
    EXPECT_EQ(r.IsEof(), 1);
    // Rewind rereads the headers and resets the count, so the end is cleared and a second pass
    // yields every sample again.
    r.Rewind();
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(r.IsEof(), 0);
    EXPECT_EQ(ReadAll(r).size(), samples.size());
  }
}

// On disk, 8-bit silence is byte 128. Reading widens it to (128 - 128) * 256 = 0, and writing 0
// stores (0 >> 8) + 128 = 128.
TEST(WaveWriter, EightBitSilenceIsByte128BothWays) {
  std::string dir = testenv::MakeTempDir();
  std::string in = testenv::WriteFile(
      dir + "/s8.wav", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", std::string(10, '\x80'))));
  SetLastError(0);
  CWaveReader r(in);
  std::int16_t buf[16];
  ASSERT_EQ(r.Read(buf, 16), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], 0);
  {
    CWaveWriter w(dir + "/out.wav", 8000, 8, 1);
    w.Write(buf, 10);
  }
  // The data starts right after the 44-byte header.
  EXPECT_EQ(testenv::ReadFile(dir + "/out.wav").substr(44), std::string(10, '\x80'));
  EXPECT_EQ(GetLastError(), 0u);
}

// On a 16-bit file, the byte overload of Write is refused and adds nothing, so the file stays at
// 44 bytes. The byte overload of Read returns -1.
TEST(WaveWriter, ByteAccessOnSixteenBitFilesIsRefused) {
  std::string dir = testenv::MakeTempDir();
  unsigned char bytes[4] = {1, 2, 3, 4};
  SetLastError(0);
  {
    CWaveWriter w(dir + "/w.wav", 8000, 16, 1);
    w.Write(bytes, 4);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_TARGET_HANDLE);
  }
  EXPECT_EQ(testenv::ReadFile(dir + "/w.wav").size(), 44u);
  SetLastError(0);
  CWaveReader r(dir + "/w.wav");
  ASSERT_EQ(GetLastError(), 0u);
  EXPECT_EQ(r.Read(bytes, 4), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_TARGET_HANDLE);
}

// A write that the file system does not take is reported, by the call that makes it or at the
// latest by FinishHeader. Of what it held, the whole frames that reached the disk are counted and
// nothing else: the finished header describes exactly the data in the file.
TEST(WaveWriter, FailedWriteIsReportedAndTheHeaderMatchesTheFile) {
  struct Case {
    const char* what;
    int channels, samples;
    bool reportedByWrite;
    std::uint32_t room, kept;  // data bytes the disk takes, data bytes in the file at the end
  } cases[] = {
      {"a small write fails when the header is finished", 1, 2048, false, 4196, 4196},
      {"a write larger than the buffer fails itself", 1, 70000, true, 4196, 4196},
      {"a cut sample is not counted", 1, 2048, false, 4197, 4196},
      {"a cut frame is not counted", 2, 2048, false, 4198, 4196},
  };
  std::vector<std::int16_t> samples(70000, 1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = testenv::MakeTempDir() + "/short.wav";
    SetLastError(0);
    {
      // 2048 samples already on disk, with the header finished: 4096 data bytes before the limit
      // applies.
      CWaveWriter w(path, 8000, 16, c.channels);
      w.Write(samples.data(), 2048);
      w.FinishHeader();
      ASSERT_EQ(GetLastError(), 0u);
      {
        // Case one: a room of 4196 leaves 100 bytes. The 4096 new bytes fit in the writer's
        // buffer, so only FinishHeader meets the limit, and 50 samples are kept. Case two: 70000
        // samples (140000 bytes) overflow the 64 KiB buffer, so Write flushes and fails itself.
        // Case four: 102 bytes reach the disk, and 102 minus 102 % 4 leaves 100.
        fixtures::FileSizeLimit limit(44 + c.room);
        w.Write(samples.data(), c.samples);
        EXPECT_EQ(GetLastError(), c.reportedByWrite ? ERROR_FILE_TOO_LARGE : 0u);
        w.FinishHeader();
        EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
      }
      // The limit ends with its scope, so the destructor's own FinishHeader succeeds and leaves
      // the last error at 0.
      SetLastError(0);
    }
    EXPECT_EQ(GetLastError(), 0u);
    const std::string bytes = testenv::ReadFile(path);
    EXPECT_EQ(bytes.size(), 44u + c.kept);
    EXPECT_EQ(bytes.substr(40, 4), Le32(c.kept));
    SetLastError(0);
    CWaveReader r(path);
    ASSERT_EQ(GetLastError(), 0u);
    // 16-bit samples, so the kept bytes divided by 2 give the samples.
    EXPECT_EQ(ReadAll(r).size(), c.kept / 2);
  }
}

// Sound a wave cannot describe is refused, never handed out cut to its header's 32-bit sizes:
// the writer stops at the limit, the reader refuses a file longer than any header can describe.
TEST(WaveWriter, SoundPastTheLimitIsRefusedNotCut) {
  const std::string dir = testenv::MakeTempDir();
  std::vector<std::int16_t> samples(400, 1000);
  {
    // Under this limit, 200 samples (400 bytes) fit. The next 200 would make 800, so that Write is
    // refused whole and the file keeps 400 bytes.
    fixtures::WaveLimit limit(500);
    SetLastError(0);
    CWaveWriter w(dir + "/w.wav", 8000, 16, 1);
    w.Write(samples.data(), 200);
    EXPECT_EQ(GetLastError(), 0u);
    w.Write(samples.data(), 200);
    EXPECT_EQ(GetLastError(), ERROR_ARITHMETIC_OVERFLOW);
    SetLastError(0);
  }
  EXPECT_EQ(fs::file_size(dir + "/w.wav"), 44u + 400u);  // the header tells what is there

  struct Case {
    const char* what;
    std::uint64_t tail;  // bytes from the data chunk's start to the file's end
    std::uint32_t error;
  } cases[] = {
      {"all a header can describe", 0xFFFFFFFFull, 0},
      {"one byte more", 0x100000000ull, ERROR_ARITHMETIC_OVERFLOW},
      {"past 4 GiB by minutes of sound", 0x100000000ull + 192000ull * 715, ERROR_ARITHMETIC_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/long.wav";
    {
      CWaveWriter w(path, 48000, 16, 2);
      // 400 samples make 800 data bytes, which the header states.
      w.Write(samples.data(), 400);
    }
    ASSERT_TRUE(fixtures::Lengthen(path, 44 + c.tail));
    SetLastError(0);
    CWaveReader r(path);
    EXPECT_EQ(GetLastError(), c.error);
    // An accepted file reports the smaller of its header's 800 and the bytes present. A refused
    // reader is closed and reports 0.
    EXPECT_EQ(r.GetDataSize(), c.error ? 0u : 800u);
    fs::remove(path);
  }
}

// The RIFF size is the data size plus 36 and must fit in 32 bits, so 0xFFFFFFFF - 36 is the
// largest data size that fits.
TEST(WaveWriter, RiffSizeLimit) {
  EXPECT_TRUE(WaveDataSizeFits(0));
  EXPECT_TRUE(WaveDataSizeFits(0xFFFFFFFFull - 36));
  EXPECT_FALSE(WaveDataSizeFits(0xFFFFFFFFull - 35));
  EXPECT_FALSE(WaveDataSizeFits(0x100000000ull));
}

TEST(WaveWriter, UnusableWriterTouchesNothing) {
  std::string dir = testenv::MakeTempDir();
  std::int16_t s[2] = {1, 2};
  struct Case {
    std::string path;
    int bits;
    std::uint32_t error;
  } cases[] = {
      {dir + "/missing/x.wav", 16, ERROR_FILE_NOT_FOUND},
      {dir + "/bits.wav", 24, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0);
    {
      CWaveWriter w(c.path, 8000, c.bits, 1);
      EXPECT_EQ(GetLastError(), c.error);
      SetLastError(0);
      // A writer that never opened still reports its Write, and its destructor creates no file.
      w.Write(s, 2);
      EXPECT_NE(GetLastError(), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
}

TEST(WaveReader, ReadsTheFilesOthersWrite) {
  std::vector<std::int16_t> data = {1, -2, 300, -32768, 32767, 0};
  struct Case {
    const char* name;
    std::string bytes;
    int channels;
    std::size_t samples;
  } cases[] = {
      {"list chunk between fmt and data",
       Riff(Fmt(1, 2, 16000, 16) + Chunk("LIST", "INFO" + Chunk("ISFT", "abcde", false)) +
            Chunk("data", Samples16(data))),
       2, 6},
      {"odd chunk without its pad byte",
       Riff(Fmt(1, 1, 16000, 16) + Chunk("junk", "abc", false) + Chunk("data", Samples16(data))),
       1, 6},
      {"extended format chunk",
       Riff(Fmt(1, 1, 16000, 16, Le16(0)) + Chunk("data", Samples16(data))), 1, 6},
      {"data size beyond the end of the file",
       Riff(Fmt(1, 1, 16000, 16) + "data" + Le32(1000) + Samples16(data)), 1, 6},
      {"odd last byte", Riff(Fmt(1, 1, 16000, 16) + Chunk("data", Samples16(data) + "x")), 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = testenv::WriteFile(testenv::MakeTempDir() + "/in.wav", c.bytes);
    SetLastError(0);
    CWaveReader r(path);
    ASSERT_EQ(GetLastError(), 0u);
    EXPECT_EQ(r.GetChannels(), c.channels);
    EXPECT_EQ(r.GetSampleRate(), 16000);
    std::vector<std::int16_t> got = ReadAll(r);
    EXPECT_EQ(got, std::vector<std::int16_t>(data.begin(), data.begin() + c.samples));
    EXPECT_EQ(r.IsEof(), 1);
  }
}

TEST(WaveReader, RefusesWhatIsNoPcmWave) {
  std::string pcm = Chunk("data", Samples16({1, 2}));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no RIFF", "RIFX" + Riff(Fmt(1, 1, 8000, 16) + pcm).substr(4)},
      {"no WAVE", Riff(Fmt(1, 1, 8000, 16) + pcm).replace(8, 4, "AVI ")},
      {"label outside blank..z", Riff(Fmt(1, 1, 8000, 16) + Chunk("{bad", "xx") + pcm)},
      {"end of file before data", Riff(Fmt(1, 1, 8000, 16))},
      {"chunk size beyond the file", Riff(Fmt(1, 1, 8000, 16) + "LIST" + Le32(1u << 30) + pcm)},
      {"no fmt chunk", Riff(pcm)},
      {"float samples", Riff(Fmt(3, 1, 8000, 32) + pcm)},
      {"24-bit samples", Riff(Fmt(1, 1, 8000, 24) + pcm)},
      // Rates and channel counts the reader could only hand out as nothing or as negative.
      {"no channel", Riff(Fmt(1, 0, 8000, 16) + pcm)},
      {"rate 0", Riff(Fmt(1, 1, 0, 16) + pcm)},
      {"rate past 2^31", Riff(Fmt(1, 2, 0xFFFF2B11u, 8) + pcm)},
      // A frame size at odds with the samples: other readers would start frames elsewhere.
      {"block align wider than a frame", Riff(Fmt(1, 1, 8000, 16).replace(20, 2, Le16(32)) + pcm)},
      {"block align narrower than a frame", Riff(Fmt(1, 2, 8000, 16).replace(20, 2, Le16(2)) + pcm)},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = testenv::WriteFile(testenv::MakeTempDir() + "/bad.wav", c.bytes);
    SetLastError(0);
    CWaveReader r(path);
    // Every case, the empty file included, is refused with the same error.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_TARGET_HANDLE);
    // An unusable reader ends every loop at once.
    std::int16_t buf[4];
    r.Read(buf, 4);
    EXPECT_EQ(r.IsEof(), 1);
  }
}

// The open error is kept rather than overwritten. Read on the unopened reader returns 0, not -1,
// and still sets an error.
TEST(WaveReader, MissingFileKeepsTheOpenError) {
  SetLastError(0);
  auto r = std::make_unique<CWaveReader>(testenv::MakeTempDir() + "/none.wav");
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(r->IsEof(), 1);
  std::int16_t buf[4];
  EXPECT_EQ(r->Read(buf, 4), 0);
  EXPECT_NE(GetLastError(), 0u);
  // Destroying a reader that never opened a file must do nothing harmful.
  r.reset();
}

// What libsndfile writes is read with the same samples.
TEST(WaveReader, ReadsLibsndfileOutput) {
  std::string path = testenv::MakeTempDir() + "/sf.wav";
  ASSERT_TRUE(fixtures::WriteSound(path, 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3000,
                                   fixtures::Sine(440, 22050)));
  fixtures::Sound sound;
  ASSERT_TRUE(fixtures::ReadSound(path, sound));
  SetLastError(0);
  CWaveReader r(path);
  ASSERT_EQ(GetLastError(), 0u);
  std::vector<std::int16_t> got = ReadAll(r);
  ASSERT_EQ(got.size(), sound.ints.size());
  // Each of the fixture's ints is compared after a shift right by 16, which matches 16-bit data
  // held in the top half of a 32-bit int.
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], sound.ints[i] >> 16);
}
