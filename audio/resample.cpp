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

std::atomic<int> ConvertPercent{0};
std::atomic<int> ResampleRunning{0};

namespace {

constexpr int kBlockSamples = 4096;
constexpr sf_count_t kChannelBlockFrames = 2048;
// libsamplerate's code for a failed allocation (its error enum is not public).
constexpr int kSrcMallocFailed = 1;

// The sound files of a call go through our own descriptors, so that the reason of a failed
// read or write is the system's own and not only libsndfile's summary of it.
thread_local int tIoErrno = 0;

sf_count_t IoLength(void* user) {
  struct stat st {};
  return ::fstat(*static_cast<int*>(user), &st) == 0 ? st.st_size : -1;
}
sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
  off_t pos = ::lseek(*static_cast<int*>(user), offset, whence);
  if (pos < 0) tIoErrno = errno;
  return pos;
}
sf_count_t IoRead(void* buffer, sf_count_t count, void* user) {
  sf_count_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(*static_cast<int*>(user), p + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) tIoErrno = errno;
    if (n <= 0) break;
    done += n;
  }
  return done;
}
sf_count_t IoWrite(const void* buffer, sf_count_t count, void* user) {
  sf_count_t done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(*static_cast<int*>(user), p + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) tIoErrno = errno;
    if (n <= 0) break;
    done += n;
  }
  return done;
}
sf_count_t IoTell(void* user) { return ::lseek(*static_cast<int*>(user), 0, SEEK_CUR); }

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
  ~SoundFile() { Close(); }

  // False with the last error set.
  bool Open(const std::string& path, int mode, SF_INFO* info) {
    int flags = mode == SFM_READ ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    tIoErrno = 0;
    file_ = sf_open_virtual(&kFileIo, mode, info, &fd_);
    if (!file_) {
      SetSndfileError(nullptr);
      Close();
      return false;
    }
    return true;
  }

  SNDFILE* get() const { return file_; }

  // For a written file the header is completed here, so a failure counts.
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
    if (fd_ >= 0) {
      if (::close(fd_) != 0 && ok) {
        SetLastErrorFromErrno(errno);
        ok = false;
      }
      fd_ = -1;
    }
    return ok;
  }

 private:
  int fd_ = -1;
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

// Runs one libsndfile write; false with the system's reason when not all frames went out.
template <typename Write>
bool Wrote(sf_count_t wanted, Write write) {
  tIoErrno = 0;
  if (write() == wanted) return true;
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

// Stage 1: the target's sample format into scratch1.
bool ConvertSampleFormat(const std::string& input, const std::string& scratch1, int rate) {
  SF_INFO info{};
  SoundFile in;
  if (!in.Open(input, SFM_READ, &info)) return false;
  if (info.channels > 2) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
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

// Stage 2: the target's channel count into scratch2.
bool ConvertChannels(const std::string& scratch1, const std::string& scratch2, int rate) {
  SF_INFO info{};
  SoundFile in;
  if (!in.Open(scratch1, SFM_READ, &info)) return false;
  int target = TargetChannels(rate);
  if (info.channels == target) {
    in.Close();
    return Rename(scratch1, scratch2);
  }
  SF_INFO outInfo = info;
  outInfo.channels = target;
  outInfo.frames = 0;
  SoundFile out;
  if (!out.Open(scratch2, SFM_WRITE, &outInfo)) return false;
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
  std::remove(scratch1.c_str());
  return !Stopped();
}

// Stage 3: the target's sample rate into the output.
bool ConvertRate(const std::string& scratch2, const std::string& output, int rate) {
  SF_INFO info{};
  SoundFile in;
  if (!in.Open(scratch2, SFM_READ, &info)) return false;
  if (info.samplerate == rate) {
    in.Close();
    return Rename(scratch2, output);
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
  if (!out.Open(output, SFM_WRITE, &outInfo)) return false;
  if (Stopped()) return false;
  sf_command(out.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (Stopped()) return false;
  sf_count_t written =
      ResampleFrames(in.get(), out.get(), SRC_SINC_FASTEST, ratio, info.channels, info.frames);
  if (Stopped() || written < 0) return false;
  in.Close();
  if (!out.Close()) return false;
  std::remove(scratch2.c_str());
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

int ConvertSoundFile(const std::string& input, const std::string& scratch1,
                     const std::string& scratch2, const std::string& output, int rate) {
  if (!ConvertSampleFormat(input, scratch1, rate)) return 0;
  if (!ConvertChannels(scratch1, scratch2, rate)) return 0;
  if (!ConvertRate(scratch2, output, rate)) return 0;
  return 1;
}
