#include "encodeworker.h"

#include <system_error>

#include "encodemp3.h"
#include "errortext.h"
#include "lasterror.h"

CEncodeWorker::CEncodeWorker(QObject* context, EncodeFunction encode)
    : context_(context), encode_(std::move(encode)) {}

CEncodeWorker::~CEncodeWorker() {
  Stop();
  Join();
}

bool CEncodeWorker::Start(const std::string& wave, const std::string& mp3, Report report) {
  Join();
  const unsigned job = ++job_;
  ConvertingFlag = 1;
  try {
    thread_ = std::thread([this, job, wave, mp3, report = std::move(report)] {
      const bool ok = encode_(wave, mp3);
      int expected = 1;
      if (!ConvertingFlag.compare_exchange_strong(expected, 0)) return;  // stopped: it reports
      const std::string text = ok ? std::string() : FormatErrorText(nullptr, nullptr);
      QObject* context = context_.data();
      if (!context) return;
      QMetaObject::invokeMethod(
          context,
          [this, job, ok, text, report] {
            if (job == job_) report(ok, text);
          },
          Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    ConvertingFlag = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

bool CEncodeWorker::Stop() {
  if (ConvertingFlag.exchange(0) != 1) return false;
  ++job_;  // a report already queued is dropped
  Join();
  return true;
}

void CEncodeWorker::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
