#include "buffernotifysink.h"

#include <algorithm>

#include "speechengine.h"

namespace {

// UTF-16 units that the first n bytes of UTF-8 text make (a sequence cut by n counts once).
int Utf16Count(const std::string& text, std::size_t n) {
  n = std::min(n, text.size());
  int units = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

int CBufferNotifySink::SetWindow(SpeechListener* listener) {
  listener_ = listener;
  return 1;
}

int CBufferNotifySink::SetText(const std::string& text) {
  text_ = text;
  return 1;
}

void CBufferNotifySink::ForgetListener(const SpeechListener* listener) {
  if (listener_ == listener) listener_ = nullptr;
}

void CBufferNotifySink::TextDataStarted(std::uint64_t) {
  if (listener_) listener_->onSpeechStarted();
}

void CBufferNotifySink::TextDataDone(std::uint64_t, std::uint32_t flags) {
  done_ = true;
  const bool refused = (flags & plat::speech4::kTextWriteRefused) != 0;
  if (flags != 0 && !refused && !finishesAbortedText_) return;
  if ((flags == 0 || refused) && finisher_) {
    auto finish = std::move(finisher_);
    finisher_ = nullptr;
    finish();
  }
  if (!listener_) return;
  if (refused)
    listener_->onSpeechFailed();
  else
    listener_->onSpeechFinished();
}

void CBufferNotifySink::BookMark(std::uint64_t, std::uint32_t mark) {
  if (listener_) listener_->onSpeechBookmark(static_cast<int>(mark));
}

void CBufferNotifySink::WordRange(std::uint32_t byteOffset, int* start, int* end) const {
  const std::size_t offset = std::min<std::size_t>(byteOffset, text_.size());
  // A word ends at white space of any kind: documents here break lines with a bare line feed,
  // and a word running on into the next line would put the stop position past words not heard.
  std::size_t wordEnd = text_.find_first_of(" \t\r\n\\", offset);
  if (wordEnd == std::string::npos) wordEnd = text_.size();
  const int shift = PauseMarkupShift(pauses_, static_cast<int>(offset));
  *start = Utf16Count(text_, offset) - shift;
  *end = Utf16Count(text_, wordEnd) - shift;
}

void CBufferNotifySink::WordPosition(std::uint64_t, std::uint32_t byteOffset) {
  if (!listener_) return;
  int start = 0, end = 0;
  WordRange(byteOffset, &start, &end);
  listener_->onSpeechWord(start, end);
}
