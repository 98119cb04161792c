/*
 * Runs one job at a time on its own thread. The shared flag's compare-and-swap from 1 to 0 decides
 * whether the worker or the stopper reports. Start joins any earlier thread and bumps job_, and
 * the worker queues its report onto the context object's thread. Stop and Drop bump job_ again, so
 * a report already queued sees a stale number and returns without running.
 */
#include "flagworker.h"

#include <chrono>
#include <system_error>

#include "errortext.h"
#include "lasterror.h"

CFlagWorker::CFlagWorker(QObject* context, std::atomic<int>& flag) : context_(context), flag_(flag) {}

CFlagWorker::~CFlagWorker() { Drop(); }

bool CFlagWorker::Start(Work work, Report report) {
  Join();
  const unsigned job = ++job_;
  flag_ = 1;
  ended_ = false;
  busy_ = true;
  try {
    thread_ = std::thread([this, job, work = std::move(work), report = std::move(report)] {
      const bool ok = work();
      ended_ = true;
      int expected = 1;
      if (!flag_.compare_exchange_strong(expected, 0)) return;  // stopped: the stopper reports
      const std::string text = ok ? std::string() : FormatErrorText(nullptr, nullptr);
      QObject* context = context_.data();
      if (!context) return;
      QMetaObject::invokeMethod(
          context,
          [this, job, ok, text, report] {
            if (job != job_) return;
            busy_ = false;
            report(ok, text);
          },
          Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    flag_ = 0;
    ended_ = true;
    busy_ = false;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

bool CFlagWorker::Stop() {
  if (flag_.exchange(0) != 1) return false;
  ++job_;  // a report already queued is dropped
  busy_ = false;
  Join();
  return true;
}

void CFlagWorker::Drop(const std::function<void()>& nudge) {
  flag_ = 0;
  ++job_;
  busy_ = false;
  if (nudge && thread_.joinable()) {
    // Calls nudge every 5 ms until the worker sets ended_, so work blocked on something other than
    // the flag gets to return before the join.
    while (!ended_) {
      nudge();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  Join();
}

void CFlagWorker::Join() {
  // Joining from the worker's own thread would throw, so that case returns without waiting.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
