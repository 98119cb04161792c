#include "readerglue.h"

#include <QFileInfo>
#include <QUrl>
#include <cstdlib>

#include "dialogservice.h"
#include "files.h"
#include "messagebox.h"
#include "lasterror.h"
#include "registry.h"
#include "readingstate.h"
#include "speechengine.h"

namespace reader {
namespace {

constexpr const char* kFamily = "Software\\Halvorn\\";

std::string Key(const char* sub) { return std::string(kFamily) + sub; }

std::string ReadText(const char* sub, const char* name, const std::string& fallback) {
  plat::registry::Value value;
  if (plat::registry::QueryValue(HKEY_CURRENT_USER, Key(sub), name, &value) != ERROR_SUCCESS) return fallback;
  if (value.type == REG_DWORD && value.data.size() == 4) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
    return std::to_string(static_cast<std::int32_t>(n));
  }
  std::string text = value.data;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

void WriteText(const char* sub, const char* name, const std::string& text) {
  plat::registry::SetValue(HKEY_CURRENT_USER, Key(sub), name, REG_SZ, text);
}

void WriteNumber(const char* sub, const char* name, std::int32_t number) {
  const auto u = static_cast<std::uint32_t>(number);
  const char bytes[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
  plat::registry::SetValue(HKEY_CURRENT_USER, Key(sub), name, REG_DWORD, std::string_view(bytes, 4));
}

bool Flag(const char* sub, const char* name, bool fallback) {
  return std::atoi(ReadText(sub, name, fallback ? "1" : "0").c_str()) != 0;
}

QString g_windowTitle = "Parlanto";
bool g_tagsEnabled = false;
std::vector<std::string> g_arguments;

}  // namespace

QString TranslateText(const QString& english) { return english; }

void TranslateWidgetTree(QWidget*) {}

void SetUntitledDocument() {
  g_tagsEnabled = false;
  g_windowTitle = TranslateText("Untitled") + " - Parlanto";
}

QString WindowTitleText() { return g_windowTitle; }

std::string MorvickPath() { return plat::files::ProgramFolder() + "/morvick"; }

int DefaultReadingLanguage() { return std::atoi(ReadText("General\\Voice Settings", "Default Language", "1033").c_str()); }

int InterfaceLanguage() { return std::atoi(ReadText("General\\Language", "Default Language", "1033").c_str()); }

bool TagsOn() { return g_tagsEnabled; }

int SpeakingKind() { return SpeakState.load(); }

int StoredWindowState() { return std::atoi(ReadText("Parlanto\\Main Frame", "Window State", "2").c_str()); }

std::string StoredFrameRectangle() { return ReadText("Parlanto\\Main Frame", "Frame Rectangle", "0,0,640,480"); }

void StoreWindowState(int state, const std::string& frame) {
  WriteNumber("Parlanto\\Main Frame", "Window State", state);
  if (!frame.empty()) WriteText("Parlanto\\Main Frame", "Frame Rectangle", frame);
}

bool MinimizeToTray() { return Flag("Parlanto\\Action", "Minimize To Tray", false); }

bool CloseMinimizes() { return Flag("Parlanto\\Action", "Close Minimizes", false); }

std::uint32_t ReadRunningHandle() {
  return static_cast<std::uint32_t>(std::atoi(ReadText("Parlanto\\Running", "Handle", "").c_str()));
}

void WriteRunningHandle(std::uint32_t handle) {
  WriteText("Parlanto\\Running", "Handle", std::to_string(static_cast<std::int32_t>(handle)));
}

void RemoveRunningHandle(std::uint32_t handle) {
  if (handle != 0 && ReadRunningHandle() != handle) return;
  plat::registry::DeleteValue(HKEY_CURRENT_USER, Key("Parlanto\\Running"), "Handle");
}

std::string TakeFirstRunPath() {
  const std::string path = ReadText("Parlanto\\Path", "FirstRun Path", "");
  if (!path.empty()) plat::registry::DeleteValue(HKEY_CURRENT_USER, Key("Parlanto\\Path"), "FirstRun Path");
  return path;
}

void SetCommandLineArguments(const std::vector<std::string>& arguments) { g_arguments = arguments; }

const std::vector<std::string>& CommandLineArguments() { return g_arguments; }

void ShowErrorBox(const std::string& detail) {
  std::string text = SystemErrorText(GetLastError());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!detail.empty()) text += " " + detail;
  SetLastError(ERROR_SUCCESS);
  plat::ui::MessageBox(nullptr, QString::fromStdString(text), "Parlanto", MB_ICONEXCLAMATION);
}

bool OpenWithDesktop(const QString& target) {
  const QUrl url(target);
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!plat::ui::Dialogs().OpenUrl(url)) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return false;
  }
  return true;
}

}  // namespace reader
