/*
 * Implements the default-output check and SpeechWaveFile. Every public SpeechWaveFile method holds
 * mu_, so the caller's thread and the synthesis thread share writer_ one call at a time. refused_
 * keeps the first failed write since Create, or since WriteAs started a closed file anew.
 */
#include "speechout.h"

namespace plat::audio {

bool DefaultOutputPlays(const PcmFormat& format, HRESULT* hr) {
  const HRESULT r = QueryFormat(format);
  if (hr) *hr = r;
  return !Failed(r);
}

HRESULT SpeechWaveFile::Create(const std::string& path, const PcmFormat& format) {
  std::lock_guard lock(mu_);
  path_ = path;
  refused_ = S_OK;
  return writer_.Create(path, format);
}

// Only the first failure is kept. After E_FAIL, a later failure leaves refused_ at E_FAIL. hr is
// returned unchanged. Callers hold mu_.
HRESULT SpeechWaveFile::Note(HRESULT hr) {
  if (Failed(hr) && !Failed(refused_)) refused_ = hr;
  return hr;
}

HRESULT SpeechWaveFile::Write(const void* data, std::size_t bytes) {
  std::lock_guard lock(mu_);
  return Note(writer_.Write(data, bytes));
}

HRESULT SpeechWaveFile::WriteAs(const PcmFormat& format, const void* data, std::size_t bytes) {
  std::lock_guard lock(mu_);
  if (path_.empty()) return E_FAIL;
  // The file is made again when it is closed, or when it holds no audio yet and the format
  // differs. For example, a file created at 16000 Hz whose first WriteAs comes at 8000 Hz is
  // remade at 8000 Hz. Once data is in, later formats are appended as they are.
  if (!writer_.IsOpen() || (writer_.DataBytes() == 0 && !(writer_.Format() == format))) {
    if (!writer_.IsOpen()) refused_ = S_OK;  // a file started anew holds nothing refused
    const HRESULT hr = writer_.Create(path_, format);
    if (Failed(hr)) return Note(hr);
  }
  return Note(writer_.Write(data, bytes));
}

// A closed writer gives S_OK instead of passing Finish on to it.
HRESULT SpeechWaveFile::Finish() {
  std::lock_guard lock(mu_);
  return writer_.IsOpen() ? writer_.Finish() : S_OK;
}

HRESULT SpeechWaveFile::Close() {
  std::lock_guard lock(mu_);
  return writer_.Close();
}

std::string SpeechWaveFile::Path() const {
  std::lock_guard lock(mu_);
  return path_;
}

PcmFormat SpeechWaveFile::Format() const {
  std::lock_guard lock(mu_);
  return writer_.Format();
}

std::uint64_t SpeechWaveFile::DataBytes() const {
  std::lock_guard lock(mu_);
  return writer_.DataBytes();
}

HRESULT SpeechWaveFile::WriteResult() const {
  std::lock_guard lock(mu_);
  return refused_;
}

}  // namespace plat::audio
