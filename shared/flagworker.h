#pragma once
// One worker thread of a long audio job, stopped through a running flag. Whoever takes the flag
// from 1 to 0 reports: the worker when it ends by itself (through a queued call on the owner's
// thread, carrying the job's number), or the stopping side, which then joins the worker (the
// work notices the flag within one block). A report whose job has been stopped or dropped never
// runs, even when it was already queued.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class CFlagWorker {
 public:
  // The work: true on success; on failure the reason is in the thread's last error or in
  // LastErrorText (built on the worker).
  using Work = std::function<bool()>;
  // ok, and the failure's text.
  using Report = std::function<void(bool ok, const std::string& errorText)>;

  // context: the UI-thread object the reports are queued to; flag: the job's running flag.
  CFlagWorker(QObject* context, std::atomic<int>& flag);
  ~CFlagWorker();  // drops and joins
  CFlagWorker(const CFlagWorker&) = delete;
  CFlagWorker& operator=(const CFlagWorker&) = delete;

  // Sets the flag and starts the thread. False (flag cleared, last error set) when the thread
  // cannot be made.
  bool Start(Work work, Report report);
  // True when this call took the flag: the worker has been joined and will not report.
  bool Stop();
  // Clears the flag and joins; no report of the current job runs, whoever took the flag. Work
  // that waits on something else than the flag (speech into a file) is nudged until it ends.
  void Drop(const std::function<void()>& nudge = {});
  // Waits for an ended (or ending) worker; called by the report handlers.
  void Join();
  bool Running() const { return thread_.joinable(); }
  // From Start until the report has been handled, or a stop or drop made sure it never runs.
  // The flag falls to 0 before the report arrives: in between the job is not over for the
  // owner, and a new Start would drop its report.
  bool Busy() const { return busy_; }

 private:
  QPointer<QObject> context_;
  std::atomic<int>& flag_;
  std::thread thread_;
  std::atomic<unsigned> job_{0};
  std::atomic<bool> ended_{true};
  bool busy_ = false;  // owner's thread only
};
