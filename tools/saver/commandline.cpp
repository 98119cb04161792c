#include "commandline.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

unsigned long long ParseWindowId(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return 0;
  const std::string t = Lower(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
  const bool hex = t.size() > 2 && t[0] == '0' && t[1] == 'x';
  const std::string digits = hex ? t.substr(2) : t;
  if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return 0;
  unsigned long long value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return 0;
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
  }
  return value <= 0xFFFFFFFFull ? value : 0;
}

SaverCommandLine ParseCommandLine(const std::vector<std::string>& args, const char* hostWindow) {
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  line = Lower(line);

  SaverCommandLine result;
  const auto sw = line.find_first_of("/-");
  const char letter = sw != std::string::npos && sw + 1 < line.size() ? line[sw + 1] : 'c';
  // The X11 screen saver may start a module with no switch at all; only the variable tells.
  const bool hosted = sw == std::string::npos && hostWindow && *hostWindow;
  if (letter == 'c' && !hosted) return result;
  // Without a number too: the program then says that no window was given, and ends.
  if (letter == 'p') {
    result.mode = SaverCommandLine::Preview;
    result.windowText = line.substr(sw + 2);
    result.window = ParseWindowId(result.windowText);
    return result;
  }
  result.mode = SaverCommandLine::FullScreen;

  // The X11 screen saver's module arguments: the window it made for us.
  const auto id = std::find_if(args.begin(), args.end(), [](const std::string& a) { return Lower(a) == "-window-id"; });
  if (id != args.end()) {
    result.mode = SaverCommandLine::Hosted;
    result.windowText = id + 1 != args.end() ? *(id + 1) : std::string();
  } else if (hostWindow && *hostWindow) {
    result.mode = SaverCommandLine::Hosted;
    result.windowText = hostWindow;
  }
  if (result.mode == SaverCommandLine::Hosted) result.window = ParseWindowId(result.windowText);
  return result;
}
