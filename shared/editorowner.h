#pragma once
// What the editor and the reading copy tell the window that holds them.
#include <QString>

// Commands the controls keep in step or send.
constexpr int ID_CMD_CUT = 32785;
constexpr int ID_CMD_COPY = 32805;
constexpr int ID_CMD_DELETE = 32807;
constexpr int ID_CMD_UNDO = 32788;
constexpr int ID_CMD_JUMP_TO_CURRENT = 32791;

class CEditorOwner {
 public:
  // Where a command is shown.
  enum Places : int { MainMenu = 1, PopupMenu = 2, Toolbar = 4 };

  virtual ~CEditorOwner() = default;
  // A double click and a right click in the control.
  virtual void OnEditorDblClk() = 0;
  virtual void OnEditorRClick() = 0;
  // A command sent as if chosen from the menu.
  virtual void OnCommand(int id) = 0;
  // Enables or grays a command in the places named (a mask of Places).
  virtual void EnableCommand(int id, bool enable, int places) = 0;
  // The owner's window title (the editor marks a changed document with a trailing "*").
  virtual QString WindowTitle() const = 0;
  virtual void SetWindowTitle(const QString& title) = 0;
  // The small programs' text box passes mouse moves on (the screen saver ends on them).
  virtual void OnEditorMouseMove() {}
};
