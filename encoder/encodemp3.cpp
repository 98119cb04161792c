/*
 * Encodes one wave file into an MP3 file with LAME and publishes its progress through three
 * atomics that the dialogs' timers poll. EncodeWaveToMp3 first releases what an earlier run left,
 * then opens the input and output, sets up the codec and hands it to EncodeLoop. EncodeLoop reads,
 * encodes and writes block by block until the input ends or ConvertingFlag drops to 0. On success
 * the tags are added; either way the output is closed and the codec released, with the failure's
 * reason kept as the thread's last error.
 */
#include "encodemp3.h"

#include <climits>
#include <cerrno>

#include "lasterror.h"
#include "soundinput.h"

std::atomic<lame_global_flags*> CodecContext{nullptr};
std::atomic<int> ConvertingFlag{0};
std::atomic<int> EncodePercent{0};

namespace {

constexpr int kMp3BufferBytes = 16384;

bool WriteOut(FILE* out, const unsigned char* data, int bytes) {
  if (bytes <= 0) return true;
  if (std::fwrite(data, 1, static_cast<std::size_t>(bytes), out) == static_cast<std::size_t>(bytes))
    return true;
  // A short write that set no errno is still reported, as an I/O error.
  SetLastErrorFromErrno(errno ? errno : EIO);
  return false;
}

}  // namespace

bool CloseMp3Codec() {
  close_outfile();
  close_infile();
  if (lame_global_flags* context = CodecContext.exchange(nullptr)) lame_close(context);
  return true;
}

bool EncodeLoop(lame_global_flags* context, FILE* out) {
  int left[2][kSamplesPerBlock];
  unsigned char mp3[kMp3BufferBytes];
  const int total = lame_get_totalframes(context);
  if (total <= 0) return SetLastError(kEncodeLoopError), false;
  int n = get_audio(context, left);
  if (n < 0) return SetLastError(kEncodeLoopError), false;
  for (;;) {
    const int bytes = lame_encode_buffer_int(context, left[0], left[1], n, mp3, kMp3BufferBytes);
    if (bytes < 0) return SetLastError(kEncodeLoopError), false;
    errno = 0;
    if (!WriteOut(out, mp3, bytes)) return false;  // keeps the system's reason (a full disk)
    // Multiplied as long long so frameNum * 100 cannot overflow int: frame 250 of 1000 frames
    // gives 25.
    EncodePercent = static_cast<int>(static_cast<long long>(lame_get_frameNum(context)) * 100 / total);
    if (n == 0 || ConvertingFlag.load() == 0) {
      // A stop wins even when the input has just ended: the encode is reported as failed, not
      // flushed.
      if (ConvertingFlag.load() == 0) return SetLastError(kEncodeLoopError), false;
      const int tail = lame_encode_flush(context, mp3, kMp3BufferBytes);
      if (tail < 0) return SetLastError(kEncodeLoopError), false;
      errno = 0;
      return WriteOut(out, mp3, tail);
    }
    n = get_audio(context, left);
    if (n < 0) return SetLastError(kEncodeLoopError), false;
  }
}

bool EncodeWaveToMp3(const std::string& waveFile, const std::string& mp3File, bool* inputFault) {
  if (inputFault) *inputFault = false;
  CloseMp3Codec();
  if (waveFile.size() >= PATH_MAX || mp3File.size() >= PATH_MAX)
    return SetLastError(ERROR_FILENAME_EXCED_RANGE), false;
  const std::string wave = waveFile, mp3 = mp3File;
  EncodePercent = 0;
  lame_global_flags* context = lame_init();
  if (!context) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), false;
  CodecContext = context;
  bool result = false;
  FILE* out = nullptr;
  const bool opened = init_infile(context, wave.c_str()) != nullptr;
  // Tells the worker the failure is the wave's, so its text names the wave.
  if (!opened && inputFault) *inputFault = true;
  if (opened && (out = init_outfile(mp3.c_str(), lame_get_decode_only(context))) != nullptr) {
    if (lame_init_params(context) == -1) {
      SetLastError(ERROR_INVALID_PARAMETER);
    } else {
      result = EncodeLoop(context, out);
      if (result) {
        lame_mp3_tags_fid(context, out);
        if (std::ferror(out)) result = (SetLastErrorFromErrno(errno ? errno : EIO), false);
      }
    }
  }
  // The close writes what is still buffered: its failure is the encoding's failure.
  if (!close_outfile() && result) result = false;
  // Saved before the cleanup, so that the cleanup's calls cannot replace the reason this encoding
  // failed.
  std::uint32_t error = GetLastError();
  CloseMp3Codec();
  if (!result) SetLastError(error);
  return result;
}
