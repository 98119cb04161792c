#pragma once
// What a feature below the main window may ask of it: a handler for its commands, a say in the
// command states, and modal dialogs run so that the tray stays quiet and hand-overs wait until
// the dialog has ended. The window implements it; tests can stand in for it.
#include <functional>
#include <memory>

class QDialog;
class QWidget;

// System commands of the window (the title bar's buttons and the tray).
enum : int { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };

// The last size type of the window.
enum : int { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

class CommandWindow {
 public:
  // Keeps the window modal while it lives.
  class ModalHold {
   public:
    virtual ~ModalHold() = default;
  };

  virtual ~CommandWindow() = default;

  // Owner of the feature's dialogs and message boxes.
  virtual QWidget* Window() = 0;
  // A command runs handler; a command without a handler stays disabled.
  virtual void SetCommandHandler(int id, std::function<void()> handler) = 0;
  // hook runs at the end of every command state update and may enable or check commands.
  virtual void AddCommandStateHook(std::function<void()> hook) = 0;
  virtual void UpdateCommandStates() = 0;
  virtual int RunModal(QDialog& dialog) = 0;
  // For work that runs several dialogs or message boxes one after the other.
  [[nodiscard]] virtual std::unique_ptr<ModalHold> HoldModal() = 0;
  // The window has been closed for good (a dialog may have ended because of it).
  virtual bool Finished() const = 0;
};
