#pragma once
// Where the older speech engine's notices about one request go: the started, done, bookmark and
// word-position calls are turned into the reactions of the listener that made the request, with
// the engine's byte offsets turned into UTF-16 positions of the listener's own text.
#include <cstdint>
#include <functional>
#include <string>

#include "speech4.h"
#include "speechtags.h"

class SpeechListener;

class CBufferNotifySink : public plat::speech4::IBufNotifySink {
 public:
  // finishesAbortedText: the program's rule for a text the engine reports as aborted.
  explicit CBufferNotifySink(bool finishesAbortedText = false)
      : finishesAbortedText_(finishesAbortedText) {}

  // The request's listener (may be null: nobody is told) and the text given to the engine.
  int SetWindow(SpeechListener* listener);
  int SetText(const std::string& text);
  // The pause markups ConvertPauseTags put into the text; positions are told as they were
  // before the conversion.
  void SetPauses(const PauseMarkupList& pauses) { pauses_ = pauses; }
  // Runs before the finished (or failed) reaction of a text that was not aborted (completes a
  // wave file, and says why one refused the text's sound).
  void SetFinisher(std::function<void()> finisher) { finisher_ = std::move(finisher); }
  // The request's listener has gone away.
  void ForgetListener(const SpeechListener* listener);

  void TextDataStarted(std::uint64_t timeStamp) override;
  // flags TTSBNS_ABORTED: the engine aborted the text (a stop); kTextWriteRefused: the wave file
  // refused its sound, and the listener hears of the failure.
  void TextDataDone(std::uint64_t timeStamp, std::uint32_t flags) override;
  void BookMark(std::uint64_t timeStamp, std::uint32_t mark) override;
  void WordPosition(std::uint64_t timeStamp, std::uint32_t byteOffset) override;

  // The engine has reported the end of the text.
  bool IsDone() const { return done_; }

  // [start, end) of the word at a byte offset, in UTF-16 positions of the text before pause
  // conversion.
  void WordRange(std::uint32_t byteOffset, int* start, int* end) const;

 private:
  bool finishesAbortedText_;
  SpeechListener* listener_ = nullptr;
  std::string text_;
  PauseMarkupList pauses_;
  std::function<void()> finisher_;
  bool done_ = false;
};
