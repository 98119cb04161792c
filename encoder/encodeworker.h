#pragma once
// The worker thread of one encoding, run under ConvertingFlag. Whoever takes the flag from 1 to
// 0 reports: the worker when it ends by itself (through a queued call on the owner's thread), or
// the stopping side, which then joins the worker (the loop notices the flag within one block).
#include <functional>
#include <string>

#include "flagworker.h"

class CEncodeWorker {
 public:
  // As EncodeWaveToMp3: inputFault is set when the wave could not be opened or read.
  using EncodeFunction = std::function<bool(const std::string& wave, const std::string& mp3, bool* inputFault)>;
  // ok, and the failure's text (built on the worker from its last error).
  using Report = CFlagWorker::Report;

  // context: the UI-thread object the reports are queued to.
  CEncodeWorker(QObject* context, EncodeFunction encode);

  // Sets ConvertingFlag and starts the thread. False (flag cleared, last error set) when the
  // thread cannot be made. A failure is said of the file it is about: the wave, or the MP3 file
  // (a full disk), named shownMp3 when the file written has a hidden name of its own.
  bool Start(const std::string& wave, const std::string& mp3, Report report, const std::string& shownMp3 = {});
  // True when this call took the flag: the worker has been joined and will not report.
  bool Stop() { return worker_.Stop(); }
  // Waits for an ended (or ending) worker; called by the report handlers.
  void Join() { worker_.Join(); }
  // Until the report has been handled (ConvertingFlag falls to 0 before it arrives).
  bool Busy() const { return worker_.Busy(); }

 private:
  EncodeFunction encode_;
  CFlagWorker worker_;
};
