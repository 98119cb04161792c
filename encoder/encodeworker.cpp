#include "encodeworker.h"

#include "encodemp3.h"
#include "languagetable.h"
#include "lasterrortext.h"
#include "soundinput.h"
#include "translatedformat.h"
#include "wavelimits.h"

CEncodeWorker::CEncodeWorker(QObject* context, EncodeFunction encode)
    : encode_(std::move(encode)), worker_(context, ConvertingFlag) {}

bool CEncodeWorker::Start(const std::string& wave, const std::string& mp3, Report report, const std::string& shownMp3) {
  const std::string output = shownMp3.empty() ? mp3 : shownMp3;
  return worker_.Start(
      [this, wave, mp3, output] {
        bool inputFault = false;
        if (encode_(wave, mp3, &inputFault)) return true;
        // What is wrong with the wave, or why it cannot be opened (a pipe, a device, a folder, a
        // file the user may not read), is said with its name: the bare reason would not say
        // which file it is about. So is a failure of the MP3 file (a full disk).
        const std::uint32_t error = GetLastError();
        if (inputFault || IsSoundContentError(error))
          FormatErrorText((error == ERROR_ARITHMETIC_OVERFLOW ? WaveLimitContext(wave)
                                                              : FormatTranslated("Error occurs while opening %s", wave.c_str()))
                              .c_str(),
                          nullptr);
        else if (error != kEncodeLoopError)
          FormatErrorText((Translate(std::string("Can not create output file ")) + output).c_str(), nullptr);
        return false;
      },
      std::move(report));
}
