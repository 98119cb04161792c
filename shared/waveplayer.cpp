#include "waveplayer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files.h"
#include "lasterror.h"
#include "wavecheck.h"

namespace {

// Reads n bytes at pos; false when fewer are there.
bool ReadAt(int fd, void* buf, std::size_t n, std::uint64_t pos) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    pos += static_cast<std::uint64_t>(r);
  }
  return true;
}

}  // namespace

// The open file; a play keeps it while it may still read from it.
struct CWavePlayer::Source {
  int fd = -1;
  ~Source() {
    if (fd >= 0) ::close(fd);
  }
};

// One play: what is left to read, and the buffers handed to the output and not yet reported done.
struct CWavePlayer::PlayState {
  std::shared_ptr<Source> source;
  plat::audio::WaveOut* out = nullptr;  // null once the player stopped feeding this play
  std::uint32_t blockAlign = 1;
  std::uint64_t at = 0, left = 0;
  int outstanding = 0;
  bool done = false;
  std::function<void()> onDone;

  // Tops the output up to kBuffersAhead buffers; false when a write failed.
  bool Feed() {
    // Whole frames only, so that no buffer ends inside a frame the output would drop.
    const std::size_t chunk = kBufferBytes - kBufferBytes % blockAlign;
    std::vector<unsigned char> buf;
    while (out && left > 0 && outstanding < kBuffersAhead) {
      const std::size_t n = left < chunk ? static_cast<std::size_t>(left) : chunk;
      buf.resize(n);
      // A file cut short since it was opened ends the sound where the samples end.
      if (!ReadAt(source->fd, buf.data(), n, at)) {
        left = 0;
        break;
      }
      if (plat::audio::Failed(out->Write(buf.data(), n))) {
        left = 0;
        return false;
      }
      ++outstanding;
      at += n;
      left -= n;
    }
    return true;
  }
  // Stops reading; the buffers already written still report done.
  void Detach() {
    out = nullptr;
    left = 0;
    source.reset();
  }
  void Finish() {
    if (done) return;
    done = true;
    source.reset();
    auto callback = std::move(onDone);
    if (callback) callback();
  }
};

CWavePlayer::CWavePlayer() = default;

CWavePlayer::~CWavePlayer() {
  if (play_) play_->onDone = nullptr;  // the owner hears nothing from a destroyed player
  Close();
}

bool CWavePlayer::Open(const std::string& path) {
  SetLastError(0);
  struct stat st;
  auto source = std::make_shared<Source>();
  // A pipe, a device or a folder is refused before anything waits on it.
  source->fd = plat::files::OpenRegularFile(path, &st);
  if (source->fd < 0) return false;
  Close();
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  // A file longer than its header can describe (its sizes were cut to 32 bits) would play only
  // its first part without a word: refused as a build refuses it, with the same check.
  WaveLayout layout;
  if (const std::uint32_t fault = ReadWaveLayout(source->fd, fileSize, &layout)) {
    SetLastError(fault);
    return false;
  }
  // The samples must really be there.
  if (layout.dataAt > fileSize || layout.dataSize > fileSize - layout.dataAt) {
    SetLastError(ERROR_HANDLE_EOF);
    return false;
  }

  format_.channels = layout.channels;
  format_.rate = layout.rate;
  format_.bits = layout.bits;
  dataAt_ = layout.dataAt;
  dataSize_ = layout.dataSize;
  source_ = std::move(source);
  open_ = true;
  return true;
}

bool CWavePlayer::Play(QObject* owner, std::function<void()> onDone) {
  if (!open_) return false;
  if (!owner || plat::audio::Failed(plat::audio::QueryFormat(format_))) {
    Close();
    return false;
  }
  if (!out_) out_ = std::make_unique<plat::audio::WaveOut>();
  if (play_) play_->Detach();
  auto play = std::make_shared<PlayState>();
  play->onDone = std::move(onDone);
  play->source = source_;
  play->blockAlign = format_.BlockAlign() ? format_.BlockAlign() : 1;
  play->at = dataAt_;
  play->left = dataSize_;
  // The notice holds the play, not the player: it may arrive after the player has moved on.
  auto notice = [play](std::uint32_t message, std::uint64_t) {
    if (message != plat::audio::MM_WOM_DONE || play->done || play->outstanding == 0) return;
    --play->outstanding;
    if (!play->Feed()) play->Detach();
    if (play->outstanding == 0 && play->left == 0) play->Finish();
  };
  if (out_->IsOpen()) out_->Close();
  if (plat::audio::Failed(out_->Open(format_, owner, notice))) {
    play->done = true;
    Close();
    return false;
  }
  play->out = out_.get();
  if (!play->Feed() || play->outstanding == 0) {
    // Nothing could be handed to the output (an empty data chunk counts as one empty buffer).
    if (play->outstanding == 0 && dataSize_ == 0 && !plat::audio::Failed(out_->Write(nullptr, 0))) {
      play->outstanding = 1;
    } else {
      play->done = true;
      Close();
      return false;
    }
  }
  play_ = std::move(play);
  return true;
}

int CWavePlayer::Stop() {
  if (!open_ || !out_ || !out_->IsOpen()) return 0;
  if (play_) play_->Detach();
  return out_->Reset() == plat::audio::S_OK ? 0 : 1;
}

void CWavePlayer::Close() {
  if (play_) play_->Detach();
  if (out_ && out_->IsOpen()) out_->Close();
  source_.reset();
  dataAt_ = 0;
  dataSize_ = 0;
  format_ = plat::audio::PcmFormat{};
  open_ = false;
}

bool CWavePlayer::IsPlaying() const { return play_ && !play_->done; }
