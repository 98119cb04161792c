#include "waveplayer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

// Finds the chunk called id among the chunks from pos up to end (the chunk's payload start and
// size). Every size is checked against end, which never lies beyond the file.
bool FindChunk(std::FILE* f, std::uint64_t pos, std::uint64_t end, const char* id,
               std::uint64_t* payload, std::uint32_t* size) {
  unsigned char head[8];
  while (pos + 8 <= end) {
    if (fseeko(f, static_cast<off_t>(pos), SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8) return false;
    const std::uint32_t n = Le32(head + 4);
    if (std::memcmp(head, id, 4) == 0) {
      *payload = pos + 8;
      *size = n;
      return true;
    }
    pos += 8 + static_cast<std::uint64_t>(n) + (n & 1u);
  }
  return false;
}

}  // namespace

struct CWavePlayer::PlayState {
  std::uint64_t buffer = 0;
  bool done = false;
  std::function<void()> onDone;
};

CWavePlayer::CWavePlayer() = default;

CWavePlayer::~CWavePlayer() {
  if (play_) play_->onDone = nullptr;  // the owner hears nothing from a destroyed player
  Close();
}

bool CWavePlayer::Open(const std::string& path) {
  File file;
  file.f = std::fopen(path.c_str(), "rb");
  if (!file.f) return false;
  Close();
  struct stat st;
  if (::fstat(fileno(file.f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

  unsigned char riff[12];
  if (std::fread(riff, 1, 12, file.f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  std::uint64_t end = 8 + static_cast<std::uint64_t>(Le32(riff + 4));
  if (end > fileSize) end = fileSize;

  std::uint64_t fmtAt = 0, dataAt = 0;
  std::uint32_t fmtSize = 0, dataSize = 0;
  if (!FindChunk(file.f, 12, end, "fmt ", &fmtAt, &fmtSize)) return false;
  if (fmtSize < 16 || fmtAt + 16 > end) return false;
  unsigned char fmt[16];
  if (fseeko(file.f, static_cast<off_t>(fmtAt), SEEK_SET) != 0 || std::fread(fmt, 1, 16, file.f) != 16)
    return false;
  if (Le16(fmt) != 1) return false;  // PCM only
  const std::uint64_t afterFmt = fmtAt + fmtSize + (fmtSize & 1u);
  if (!FindChunk(file.f, afterFmt, end, "data", &dataAt, &dataSize)) return false;
  // The samples must really be there before anything is allocated for them.
  if (dataAt > fileSize || dataSize > fileSize - dataAt) return false;

  std::vector<std::uint8_t> data;
  try {
    data.resize(dataSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (dataSize && (fseeko(file.f, static_cast<off_t>(dataAt), SEEK_SET) != 0 ||
                   std::fread(data.data(), 1, dataSize, file.f) != dataSize))
    return false;

  format_.channels = Le16(fmt + 2);
  format_.rate = Le32(fmt + 4);
  format_.bits = Le16(fmt + 14);
  data_ = std::move(data);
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
  auto play = std::make_shared<PlayState>();
  play->onDone = std::move(onDone);
  // The notice holds the play, not the player: it may arrive after the player has moved on.
  auto notice = [play](std::uint32_t message, std::uint64_t buffer) {
    if (message != plat::audio::MM_WOM_DONE || buffer != play->buffer || play->done) return;
    play->done = true;
    auto done = std::move(play->onDone);
    if (done) done();
  };
  if (out_->IsOpen()) out_->Close();
  if (plat::audio::Failed(out_->Open(format_, owner, notice)) ||
      plat::audio::Failed(out_->Write(data_.data(), data_.size(), &play->buffer))) {
    play->done = true;
    Close();
    return false;
  }
  play_ = std::move(play);
  return true;
}

int CWavePlayer::Stop() {
  if (!open_ || !out_ || !out_->IsOpen()) return 0;
  return out_->Reset() == plat::audio::S_OK ? 0 : 1;
}

void CWavePlayer::Close() {
  if (out_ && out_->IsOpen()) out_->Close();
  data_.clear();
  data_.shrink_to_fit();
  format_ = plat::audio::PcmFormat{};
  open_ = false;
}

bool CWavePlayer::IsPlaying() const { return play_ && !play_->done; }
