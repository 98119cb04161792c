#pragma once
// Message boxes described by the platform's flag word (buttons | icon | default button), answered
// with the pressed button's id. Every box of the suite goes through MessageBox(), so tests can
// script the answers with ScriptedMessageBoxes and see what was asked.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <QString>

class QWidget;

enum : std::uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_CANCELTRYCONTINUE = 0x6,
  MB_TYPEMASK = 0xF,

  MB_ICONHAND = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,

  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFBUTTON4 = 0x300,
  MB_DEFMASK = 0xF00,

  MB_APPLMODAL = 0x0000,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};

enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
  IDTRYAGAIN = 10,
  IDCONTINUE = 11,
};

namespace plat::ui {

// The ids of the buttons a flag word asks for, left to right ({IDYES, IDNO} for MB_YESNO).
std::vector<int> MessageBoxButtons(std::uint32_t type);
// The id of the default button (what Enter answers); the first button when the default named in
// the flag word does not exist.
int MessageBoxDefault(std::uint32_t type);

// Shows a modal box owned by owner (none when null) and returns the id of the button pressed;
// IDCANCEL when it is closed otherwise. Without a widget application the text goes to stderr
// and the default button answers.
int MessageBox(QWidget* owner, const QString& text, const QString& caption, std::uint32_t type);

struct MessageBoxCall {
  QWidget* owner;
  QString text;
  QString caption;
  std::uint32_t type;
};

// Replaces the real boxes (an empty function puts them back).
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// For tests: while it lives, boxes are answered from the list in order (then by their default
// button) and every call is kept in calls.
class ScriptedMessageBoxes {
 public:
  explicit ScriptedMessageBoxes(std::initializer_list<int> answers = {});
  ~ScriptedMessageBoxes();
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  std::vector<MessageBoxCall> calls;

 private:
  std::vector<int> answers_;
  size_t next_ = 0;
};

}  // namespace plat::ui
