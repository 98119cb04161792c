// What a second start and the store hand the reader: the open request record, the command line
// and the stored frame rectangle.
#include <QList>
#include <QRect>

#include "commandline.h"
#include "fuzzsupport.h"
#include "openrequest.h"
#include "windowplacement.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  return 0;
}

namespace {

bool SameRequest(const OpenRequest& a, const OpenRequest& b) {
  return a.kind == b.kind && a.senderFlag == b.senderFlag && a.languageId == b.languageId &&
         a.reserved == b.reserved && a.first == b.first && a.second == b.second && a.third == b.third;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The record decodes to what it encodes back to.
  if (const std::optional<OpenRequest> request = DecodeOpenRequest(data, size)) {
    const std::vector<std::uint8_t> again = EncodeOpenRequest(*request);
    const std::optional<OpenRequest> twice = DecodeOpenRequest(again.data(), again.size());
    fuzz::Check(twice && SameRequest(*request, *twice), "open request round trip");
    fuzz::Check(again.size() <= size, "a request grew");
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::uint8_t> made = MakeOpenDocumentRequest(text);
  const std::optional<OpenRequest> sent = DecodeOpenRequest(made.data(), made.size());
  fuzz::Check(sent && sent->kind == OPEN_REQUEST_DOCUMENT && sent->second == text.substr(0, text.find('\0')),
              "a second start's request");

  // The command line: arguments split at zero bytes.
  std::vector<std::string> arguments;
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t zero = std::min(text.find('\0', from), text.size());
    arguments.push_back(text.substr(from, zero - from));
    from = zero + 1;
  }
  const std::string path = CommandLinePath(arguments);
  if (!path.empty()) fuzz::Check(path.front() != ' ' && path.back() != ' ', "command line path not trimmed");

  // The stored frame rectangle lands on a screen, no larger than it.
  const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, -200, 1280, 1024)};
  const QRect frame = RestoredFrame(text, screens);
  bool onScreen = false;
  for (const QRect& screen : screens)
    onScreen = onScreen || (screen.intersects(frame) && frame.width() <= screen.width() &&
                            frame.height() <= screen.height());
  fuzz::Check(onScreen, "restored frame off every screen", text);
  if (const std::optional<QRect> parsed = ParseFrameRectangle(text))
    fuzz::Check(ParseFrameRectangle(FormatFrameRectangle(*parsed)) == parsed, "frame rectangle round trip");
  return 0;
}
