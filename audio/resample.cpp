#include "resample.h"

#include <fcntl.h>
#include <samplerate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "lasterror.h"
#include "waveheader.h"

std::atomic<int> ConvertPercent{0};
std::atomic<int> ResampleRunning{0};

namespace {

constexpr int kBlockSamples = 4096;
constexpr sf_count_t kChannelBlockFrames = 2048;
// libsamplerate's code for a failed allocation (its error enum is not public).
constexpr int kSrcMallocFailed = 1;

// The sound files of a call go through our own streams, so that the reason of a failed read
// or write is the system's own and not only libsndfile's summary of it, and so that the blocks
// of a stage reach the system in large pieces.
thread_local int tIoErrno = 0;
constexpr std::size_t kStreamBuffer = 1 << 16;

struct Stream {
  FILE* file = nullptr;
  bool writing = false;
  std::unique_ptr<char[]> buffer;  // the C library takes a size only with a buffer
};

Stream& StreamOf(void* user) { return *static_cast<Stream*>(user); }

sf_count_t IoLength(void* user) {
  Stream& s = StreamOf(user);
  // Bytes still in the buffer belong to the file's length.
  if (s.writing && std::fflush(s.file) != 0) {
    tIoErrno = errno;
    return -1;
  }
  struct stat st {};
  return ::fstat(::fileno(s.file), &st) == 0 ? st.st_size : -1;
}
sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
  FILE* f = StreamOf(user).file;
  if (::fseeko(f, offset, whence) != 0) {
    tIoErrno = errno;
    return -1;
  }
  return ::ftello(f);
}
sf_count_t IoRead(void* buffer, sf_count_t count, void* user) {
  FILE* f = StreamOf(user).file;
  errno = 0;
  std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), f);
  if (n < static_cast<std::size_t>(count) && std::ferror(f)) tIoErrno = errno != 0 ? errno : EIO;
  return static_cast<sf_count_t>(n);
}
sf_count_t IoWrite(const void* buffer, sf_count_t count, void* user) {
  FILE* f = StreamOf(user).file;
  // Past this the header's 32-bit sizes would wrap and the file would say it holds only the rest.
  const off_t at = ::ftello(f);
  if (at >= 0 && static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(count) >
                     WaveDataLimit() + kWaveHeaderSize) {
    tIoErrno = EOVERFLOW;
    return 0;
  }
  errno = 0;
  std::size_t n = std::fwrite(buffer, 1, static_cast<std::size_t>(count), f);
  if (n < static_cast<std::size_t>(count)) tIoErrno = errno != 0 ? errno : EIO;
  return static_cast<sf_count_t>(n);
}
sf_count_t IoTell(void* user) { return ::ftello(StreamOf(user).file); }

SF_VIRTUAL_IO kFileIo = {IoLength, IoSeek, IoRead, IoWrite, IoTell};

// The last error for a failed libsndfile call.
void SetSndfileError(SNDFILE* file) {
  if (tIoErrno != 0) {
    SetLastErrorFromErrno(tIoErrno);
  } else if (sf_error(file) == SF_ERR_SYSTEM) {
    SetLastError(ERROR_GEN_FAILURE);
  } else {
    SetLastError(ERROR_BAD_FORMAT);
  }
}

// One open sound file of a call, closed on every path.
class SoundFile {
 public:
  SoundFile() = default;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  // Only failure paths leave a file to the destructor: their reason stays.
  ~SoundFile() {
    const std::uint32_t reason = GetLastError();
    Close();
    SetLastError(reason);
  }

  // False with the last error set.
  bool Open(const std::string& path, int mode, SF_INFO* info) {
    const bool writing = mode != SFM_READ;
    int flags = writing ? (O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW) : O_RDONLY;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    stream_.file = ::fdopen(fd, writing ? "wb" : "rb");
    if (!stream_.file) {
      SetLastErrorFromErrno(errno);
      ::close(fd);
      return false;
    }
    stream_.writing = writing;
    stream_.buffer = std::make_unique<char[]>(kStreamBuffer);
    std::setvbuf(stream_.file, stream_.buffer.get(), _IOFBF, kStreamBuffer);
    tIoErrno = 0;
    file_ = sf_open_virtual(&kFileIo, mode, info, &stream_);
    if (!file_) {
      SetSndfileError(nullptr);
      Close();
      return false;
    }
    return true;
  }

  SNDFILE* get() const { return file_; }

  // For a written file the header and the buffered bytes go out here, so a failure counts; so
  // does one that an earlier flush met where libsndfile does not look (its header updates).
  bool Close() {
    bool ok = true;
    if (file_) {
      tIoErrno = 0;
      if (sf_close(file_) != 0) {
        SetLastError(tIoErrno != 0 ? ErrnoToWin32(tIoErrno) : ERROR_WRITE_FAULT);
        ok = false;
      }
      file_ = nullptr;
    }
    if (stream_.file) {
      const bool failedBefore = stream_.writing && std::ferror(stream_.file);
      errno = 0;
      if (std::fclose(stream_.file) != 0 && ok) {
        SetLastErrorFromErrno(errno != 0 ? errno : EIO);
        ok = false;
      } else if (failedBefore && ok) {
        SetLastError(tIoErrno != 0 ? ErrnoToWin32(tIoErrno) : ERROR_WRITE_FAULT);
        ok = false;
      }
      stream_.file = nullptr;
    }
    return ok;
  }

 private:
  Stream stream_;
  SNDFILE* file_ = nullptr;
};

int Percent(sf_count_t done, sf_count_t total) {
  // A file without frames is complete as soon as it is started.
  if (total <= 0) return 100;
  return static_cast<int>(done * 100 / total);
}

bool Rename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool Stopped() {
  if (ResampleRunning.load() != 0) return false;
  SetLastError(ERROR_CANCELLED);
  return true;
}

// Runs one libsndfile write; false with the system's reason when not all frames went out, or
// when a buffer flushed on the way (for a header update) failed.
template <typename Write>
bool Wrote(sf_count_t wanted, Write write) {
  tIoErrno = 0;
  if (write() == wanted && tIoErrno == 0) return true;
  SetLastError(tIoErrno != 0 ? ErrnoToWin32(tIoErrno) : ERROR_WRITE_FAULT);
  return false;
}

// A read that ended early because of an error, not at the end of the data.
bool ReadFailed(SNDFILE* in) {
  if (tIoErrno == 0 && sf_error(in) == SF_ERR_NO_ERROR) return false;
  SetLastError(tIoErrno != 0 ? ErrnoToWin32(tIoErrno) : ERROR_READ_FAULT);
  return true;
}

int TargetSubformat(int rate) { return rate == 8000 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16; }
int TargetChannels(int rate) { return rate >= 20000 ? 2 : 1; }

bool IsLittleEndianWav(int format) {
  int endian = format & SF_FORMAT_ENDMASK;
  return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
         (endian == SF_ENDIAN_FILE || endian == SF_ENDIAN_LITTLE);
}

bool IsFloating(int subformat) {
  return subformat == SF_FORMAT_FLOAT || subformat == SF_FORMAT_DOUBLE;
}

// Stage 1: the target's sample format into scratch1; `channels` gets the file's channel count.
bool ConvertSampleFormat(const std::string& input, const std::string& scratch1, int rate,
                         int* channels) {
  SF_INFO info{};
  SoundFile in;
  if (!in.Open(input, SFM_READ, &info)) return false;
  if (info.channels > 2) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  *channels = info.channels;
  int target = TargetSubformat(rate);
  int subformat = info.format & SF_FORMAT_SUBMASK;
  // A rename is only enough when the container is the one the later stages and readers expect.
  if (subformat == target && IsLittleEndianWav(info.format)) {
    in.Close();
    return Rename(input, scratch1);
  }
  SF_INFO outInfo = info;
  outInfo.format = SF_FORMAT_WAV | target;
  outInfo.frames = 0;
  if (!sf_format_check(&outInfo)) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  SoundFile out;
  if (!out.Open(scratch1, SFM_WRITE, &outInfo)) return false;
  CopySoundStrings(out.get(), in.get());
  if (Stopped()) return false;
  ConvertPercent = 0;
  bool copied = IsFloating(target) || IsFloating(subformat)
                    ? CopySamplesNormalized(out.get(), in.get(), info.channels, info.frames)
                    : CopySamplesInt(out.get(), in.get(), info.channels, info.frames);
  if (!copied) return false;
  in.Close();
  if (!out.Close()) return false;
  std::remove(input.c_str());
  return !Stopped();
}

// Stage 2: the target's channel count, from `from` into `to`.
bool ConvertChannels(const std::string& from, const std::string& to, int rate) {
  SF_INFO info{};
  SoundFile in;
  if (!in.Open(from, SFM_READ, &info)) return false;
  int target = TargetChannels(rate);
  if (info.channels == target) {
    in.Close();
    return Rename(from, to);
  }
  SF_INFO outInfo = info;
  outInfo.channels = target;
  outInfo.frames = 0;
  SoundFile out;
  if (!out.Open(to, SFM_WRITE, &outInfo)) return false;
  CopySoundStrings(out.get(), in.get());
  if (Stopped()) return false;
  ConvertPercent = 0;

  std::vector<int> inBuf(static_cast<std::size_t>(kChannelBlockFrames * info.channels));
  std::vector<int> outBuf(static_cast<std::size_t>(kChannelBlockFrames * target));
  sf_count_t done = 0;
  while (ResampleRunning.load() != 0) {
    tIoErrno = 0;
    sf_count_t got = sf_readf_int(in.get(), inBuf.data(), kChannelBlockFrames);
    if (got <= 0) {
      if (ReadFailed(in.get())) return false;
      break;
    }
    if (target == 2) {
      for (sf_count_t i = 0; i < got; ++i) outBuf[2 * i] = outBuf[2 * i + 1] = inBuf[i];
    } else {
      // Summed in 64 bits: two loud channels must not overflow into the opposite sign.
      for (sf_count_t i = 0; i < got; ++i)
        outBuf[i] = static_cast<int>(
            (static_cast<std::int64_t>(inBuf[2 * i]) + inBuf[2 * i + 1]) / 2);
    }
    if (!Wrote(got, [&] { return sf_writef_int(out.get(), outBuf.data(), got); })) return false;
    done += got;
    ConvertPercent = Percent(done, info.frames);
  }
  if (Stopped()) return false;
  in.Close();
  if (!out.Close()) return false;
  std::remove(from.c_str());
  return !Stopped();
}

// Stage 3: the target's sample rate, from `from` into `to`.
bool ConvertRate(const std::string& from, const std::string& to, int rate) {
  SF_INFO info{};
  SoundFile in;
  if (!in.Open(from, SFM_READ, &info)) return false;
  if (info.samplerate == rate) {
    in.Close();
    return Rename(from, to);
  }
  double ratio = static_cast<double>(rate) / info.samplerate;
  SF_INFO outInfo = info;
  outInfo.samplerate = rate;
  outInfo.frames = 0;
  if (!src_is_valid_ratio(ratio)) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  SoundFile out;
  if (!out.Open(to, SFM_WRITE, &outInfo)) return false;
  if (Stopped()) return false;
  sf_command(out.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (Stopped()) return false;
  sf_count_t written =
      ResampleFrames(in.get(), out.get(), SRC_SINC_FASTEST, ratio, info.channels, info.frames);
  if (Stopped() || written < 0) return false;
  in.Close();
  if (!out.Close()) return false;
  std::remove(from.c_str());
  return !Stopped();
}

}  // namespace

void CopySoundStrings(SNDFILE* out, SNDFILE* in) {
  for (int id = SF_STR_TITLE; id <= SF_STR_DATE; ++id) {
    if (const char* text = sf_get_string(in, id)) sf_set_string(out, id, text);
    if (Stopped()) return;
  }
}

bool CopySamplesNormalized(SNDFILE* out, SNDFILE* in, int channels, sf_count_t frames) {
  const sf_count_t block = kBlockSamples / channels;
  std::vector<double> buf(static_cast<std::size_t>(block * channels));
  double peak = 0.0;
  sf_command(in, SFC_CALC_SIGNAL_MAX, &peak, sizeof peak);
  bool divide = peak >= 1.0;
  if (divide) sf_command(in, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
  sf_count_t done = 0;
  for (;;) {
    tIoErrno = 0;
    sf_count_t got = sf_readf_double(in, buf.data(), block);
    if (got <= 0) return !ReadFailed(in);
    if (divide) {
      for (sf_count_t i = 0; i < got * channels; ++i) buf[i] /= peak;
    }
    if (!Wrote(got, [&] { return sf_writef_double(out, buf.data(), got); })) return false;
    done += got;
    ConvertPercent = Percent(done, frames);
    if (Stopped()) return false;
  }
}

bool CopySamplesInt(SNDFILE* out, SNDFILE* in, int channels, sf_count_t frames) {
  const sf_count_t block = kBlockSamples / channels;
  std::vector<int> buf(static_cast<std::size_t>(block * channels));
  sf_count_t done = 0;
  for (;;) {
    tIoErrno = 0;
    sf_count_t got = sf_readf_int(in, buf.data(), block);
    if (got <= 0) return !ReadFailed(in);
    if (!Wrote(got, [&] { return sf_writef_int(out, buf.data(), got); })) return false;
    done += got;
    ConvertPercent = Percent(done, frames);
    if (Stopped()) return false;
  }
}

sf_count_t ResampleFrames(SNDFILE* in, SNDFILE* out, int converterType, double ratio,
                          int channels, sf_count_t frames) {
  sf_seek(in, 0, SEEK_SET);
  sf_seek(out, 0, SEEK_SET);
  int error = 0;
  SRC_STATE* state = src_new(converterType, channels, &error);
  if (!state) {
    SetLastError(error == kSrcMallocFailed ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA);
    return -1;
  }
  std::unique_ptr<SRC_STATE, SRC_STATE* (*)(SRC_STATE*)> guard(state, src_delete);

  const long block = kBlockSamples / channels;
  std::vector<float> inBuf(kBlockSamples), outBuf(kBlockSamples);
  SRC_DATA data{};
  data.data_in = inBuf.data();
  data.data_out = outBuf.data();
  data.input_frames = 0;
  data.output_frames = block;
  data.end_of_input = 0;
  data.src_ratio = ratio;

  sf_count_t written = 0;
  sf_count_t consumed = 0;
  for (;;) {
    if (data.input_frames == 0 && !data.end_of_input) {
      tIoErrno = 0;
      data.data_in = inBuf.data();
      data.input_frames = static_cast<long>(sf_readf_float(in, inBuf.data(), block));
      if (data.input_frames < block) {
        if (ReadFailed(in)) return -1;
        data.end_of_input = 1;
      }
    }
    if (int rc = src_process(state, &data); rc != 0) {
      SetLastError(rc == kSrcMallocFailed ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA);
      return -1;
    }
    if (data.end_of_input && data.output_frames_gen == 0) break;
    const sf_count_t generated = data.output_frames_gen;
    if (!Wrote(generated, [&] { return sf_writef_float(out, outBuf.data(), generated); }))
      return -1;
    written += generated;
    data.data_in += data.input_frames_used * channels;
    data.input_frames -= data.input_frames_used;
    consumed += data.input_frames_used;
    ConvertPercent = Percent(consumed, frames);
    if (Stopped()) return -1;
  }
  return written;
}

namespace {

// Whether the sound of `input` would pass what a wave file can hold once converted; known from
// its header before any work. The converter's last few frames are left to the writes' own check.
bool FitsInWave(const std::string& input, int rate) {
  SF_INFO info{};
  SoundFile in;
  if (!in.Open(input, SFM_READ, &info)) return true;  // the first stage reports why
  if (info.samplerate <= 0 || info.frames <= 0) return true;
  const long double frames = static_cast<long double>(info.frames) * rate / info.samplerate;
  const long double frameBytes = TargetChannels(rate) * (TargetSubformat(rate) == SF_FORMAT_PCM_U8 ? 1 : 2);
  if ((frames - 64) * frameBytes <= static_cast<long double>(WaveDataLimit())) return true;
  SetLastError(ERROR_ARITHMETIC_OVERFLOW);
  return false;
}

}  // namespace

int ConvertSoundFile(const std::string& input, const std::string& scratch1,
                     const std::string& scratch2, const std::string& output, int rate,
                     std::string* failedFile) {
  // A stage failed: the file it wrote when the disk refused a write, else the one it read.
  auto failed = [failedFile](const std::string& from, const std::string& to) {
    const std::uint32_t error = GetLastError();
    const bool writing = error == ERROR_DISK_FULL || error == ERROR_FILE_TOO_LARGE || error == ERROR_WRITE_FAULT ||
                         error == ERROR_ARITHMETIC_OVERFLOW;
    if (failedFile) *failedFile = writing ? to : from;
    return 0;
  };
  if (!FitsInWave(input, rate)) return failed(input, output);
  int channels = 0;
  if (!ConvertSampleFormat(input, scratch1, rate, &channels)) return failed(input, scratch1);
  if (channels == 1 && TargetChannels(rate) == 2) {
    // The converter treats channels independently, so doubling them after the rate change
    // gives the same samples for half the converter's work (only the converter's very last
    // frame may come or go, as its end depends on the block size).
    if (!ConvertRate(scratch1, scratch2, rate)) return failed(scratch1, scratch2);
    return ConvertChannels(scratch2, output, rate) ? 1 : failed(scratch2, output);
  }
  if (!ConvertChannels(scratch1, scratch2, rate)) return failed(scratch1, scratch2);
  if (!ConvertRate(scratch2, output, rate)) return failed(scratch2, output);
  return 1;
}
