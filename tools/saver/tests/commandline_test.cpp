#include <gtest/gtest.h>

#include <sstream>

#include "commandline.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> args;
  std::istringstream in(line);
  for (std::string a; in >> a;) args.push_back(a);
  return args;
}

struct Case {
  const char* line;
  const char* hostWindow;  // XSCREENSAVER_WINDOW, or null
  SaverCommandLine::Mode mode;
  unsigned long long window;
};

TEST(SaverCommandLine, SwitchesAndHostArgumentsChooseTheRun) {
  using M = SaverCommandLine;
  const Case cases[] = {
      // The desktop's switches: any letter after the first "/" or "-", in either case.
      {"", nullptr, M::Settings, 0},
      {"/c", nullptr, M::Settings, 0},
      {"/C:1234", nullptr, M::Settings, 0},
      {"-c", nullptr, M::Settings, 0},
      {"notes.txt", nullptr, M::Settings, 0},
      {"/", nullptr, M::Settings, 0},
      {"/s", nullptr, M::FullScreen, 0},
      {"/S", nullptr, M::FullScreen, 0},
      {"-s", nullptr, M::FullScreen, 0},
      {"/a", nullptr, M::FullScreen, 0},
      {"/x", nullptr, M::FullScreen, 0},
      // The preview takes the window's number after the letter.
      {"/p 1234", nullptr, M::Preview, 1234},
      {"/P 0x4A0001", nullptr, M::Preview, 0x4A0001},
      {"-p 77", nullptr, M::Preview, 77},
      {"/p 5", nullptr, M::Preview, 5},
      {"/p5", nullptr, M::Preview, 5},
      // No number, or one that names nothing, stays a preview: the program then says so and ends
      // (never the full-screen saver nobody asked for).
      {"/p", nullptr, M::Preview, 0},
      {"/p abc", nullptr, M::Preview, 0},
      {"/p 12abc", nullptr, M::Preview, 0},
      {"/p 0", nullptr, M::Preview, 0},
      {"/p 99999999999", nullptr, M::Preview, 0},
      // The X11 screen saver's module: the window it made, by argument or by variable.
      {"-root", nullptr, M::FullScreen, 0},
      {"-root", "0x1e00007", M::Hosted, 0x1e00007},
      {"-root", "31457287", M::Hosted, 31457287},
      {"-window-id 0x2a00003", nullptr, M::Hosted, 0x2a00003},
      {"-window-id 0x2a00003", "0x1e00007", M::Hosted, 0x2a00003},
      {"-WINDOW-ID 42", nullptr, M::Hosted, 42},
      {"-window-id", nullptr, M::Hosted, 0},
      {"-window-id nothing", nullptr, M::Hosted, 0},
      {"-root", "", M::FullScreen, 0},
      // Started by the host with no switch: its window, not the settings dialog behind it.
      {"", "0x1e00007", M::Hosted, 0x1e00007},
      {"notes.txt", "0x1e00007", M::Hosted, 0x1e00007},
      {"", "nothing", M::Hosted, 0},
      {"", "", M::Settings, 0},
      // The settings dialog and the preview never draw into the host's window.
      {"/c", "0x1e00007", M::Settings, 0},
      {"/p 9", "0x1e00007", M::Preview, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.line + "\" XSCREENSAVER_WINDOW=" + (c.hostWindow ? c.hostWindow : "(unset)"));
    const SaverCommandLine got = ParseCommandLine(Split(c.line), c.hostWindow);
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.window, c.window);
  }
}

TEST(SaverCommandLine, WindowNumbersAreDecimalOrHexadecimal) {
  const std::pair<const char*, unsigned long long> cases[] = {
      {"1234", 1234},          {"  1234  ", 1234},      {"0x1A", 26},  {"0X1a", 26},
      {"4294967295", 0xFFFFFFFFull}, {"0xffffffff", 0xFFFFFFFFull},
      {"4294967296", 0},       {"0x100000000", 0},      {"0x", 0},     {"", 0},
      {"-5", 0},               {"1 2", 0},              {"0xg", 0},    {"12abc", 0},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseWindowId(text), value);
  }
}

}  // namespace
