#pragma once
// Message boxes described by the platform's flag word (buttons | icon | default button), answered
// with the pressed button's id. Every box of the suite goes through MessageBox(), so tests can
// script the answers with ScriptedMessageBoxes and see what was asked.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <QString>

#include "messageflags.h"

class QWidget;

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
