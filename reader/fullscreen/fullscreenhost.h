#pragma once
// What full-screen reading needs of the main window besides its commands: the reading copy it
// shows alone, the frame parts it hides, and the window's size type it comes back to.
class CReaderRichEdit;

class FullScreenHost {
 public:
  virtual ~FullScreenHost() = default;
  virtual CReaderRichEdit* ReadingCopy() const = 0;
  // The menu bar, the toolbar and the status bar.
  virtual void ShowFrameParts(bool show) = 0;
  // SIZE_RESTORED, SIZE_MINIMIZED or SIZE_MAXIMIZED.
  virtual int SizeState() const = 0;
  // False while the window is hidden in the tray.
  virtual bool Shown() const = 0;
  virtual bool FullScreenMode() const = 0;
  virtual void SetFullScreenMode(bool on) = 0;
  // How the window comes back from the task bar or the tray.
  virtual void SetWasMaximised(bool maximised) = 0;
  // A button of the full-screen title bar: SC_MINIMIZE, SC_RESTORE or SC_CLOSE.
  virtual void OnSysCommand(int id) = 0;
};
