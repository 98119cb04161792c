#include "encodeworker.h"

#include "encodemp3.h"

CEncodeWorker::CEncodeWorker(QObject* context, EncodeFunction encode)
    : encode_(std::move(encode)), worker_(context, ConvertingFlag) {}

bool CEncodeWorker::Start(const std::string& wave, const std::string& mp3, Report report) {
  return worker_.Start([this, wave, mp3] { return encode_(wave, mp3); }, std::move(report));
}
