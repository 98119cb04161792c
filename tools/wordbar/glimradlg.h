#pragma once
// The word bar: a one-line bar, always on top and without a task-bar entry, that speaks what is
// typed or pasted into it when Enter is pressed (Escape stops). It reads in the default reading
// language with that language's voice, rate and volume. A right click on its picture (or on
// the tray icon while the bar is hidden) opens its menu: Show/Hide, output settings, voice
// settings, About, Exit. The left button drags it; it keeps its place between starts.
#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "speechengine.h"

class CTransparentPicture;
class QLineEdit;
class QMenu;

namespace glimra {
class CSettings;
// The bar's name in the runtime folder, by which a second start finds it without the store.
inline constexpr const char* kWindowName = "Glimra";
}
namespace plat::ipc {
class MessageWindow;
}
namespace plat::ui {
class TrayIcon;
}

// Commands of the bar's menu.
enum : int {
  ID_OUTPUT_SETTING = 32771,
  ID_VOICE_SETTINGS = 32772,
  ID_EXIT = 32773,
  ID_SHOW_HIDE = 32774,
  ID_ABOUT = 32775,
};

// Brings the bar to the front (and back from the tray when it is hidden).
constexpr std::uint32_t WM_SHOW_MAIN_WINDOW = 0x46D;

// Where the bar goes for a stored "Frame Rectangle" ("left,top,right,bottom"): at its left and
// top, read from the right of the text; the right and bottom are ignored, since the bar keeps
// its own size. A text without four numbers gives the top left of the first screen, and so does
// a place where no screen would show the bar.
QPoint BarPosition(const std::string& stored, const QSize& barSize, const QList<QRect>& screens);

class CGlimraDlg : public QDialog, public SpeechListener {
  Q_OBJECT
 public:
  // The last size type: 0 restored, 1 hidden in the tray or minimised, 2 maximised.
  enum ShowState : int { kShown = 0, kHidden = 1, kMaximised = 2 };

  explicit CGlimraDlg(glimra::CSettings& settings, QWidget* parent = nullptr);
  ~CGlimraDlg() override;

  // Registers the bar as the running one, takes the reading voice, builds the menu and the
  // tray icon, places the bar and translates its texts. Call once, before showing it.
  bool OnInitDialog();
  bool SelectReadingVoice();
  bool RegisterRunningHandle();

  // Enter and Escape; true when the key was taken.
  bool PreTranslateMessage(const QKeyEvent* key);
  void OnShowHide();
  void OnOutputSettings();
  void OnVoiceSettings();
  void OnAbout();
  // Stops speaking, gives up the running-bar value, keeps the position and the values the bar
  // changed, and ends the bar.
  void OnExit();
  bool Exited() const { return m_exited; }
  void OnShowMainWindow();
  // Shows the bar at start: in front, with the keyboard in its edit box.
  void ShowAtStart();
  // A second start of the program: the bar comes to the front, but one the user put in the tray
  // stays there (minimised where there is no tray, it is shown).
  void OnSecondStart();

  void OnSpeechStarted();
  void OnSpeechEnded();
  void OnWordBoundary(int start, int end);

  // A text of the bar is being spoken or waits to be.
  bool Speaking() const;
  int ShowStateValue() const { return m_showState; }
  int Rate() const { return m_rate; }
  int Volume() const { return m_volume; }
  int LanguageId() const { return m_languageId; }
  int VoiceIndex() const { return m_voiceIndex; }
  QLineEdit* Edit() const { return m_edit; }
  CTransparentPicture* Picture() const { return m_picture; }
  QMenu* Menu() const { return m_menu; }
  plat::ui::TrayIcon* Tray() const { return m_trayIcon; }
  // The number the bar is known by to other programs (0 before OnInitDialog).
  std::uint32_t WindowNumber() const;

  void accept() override {}
  void reject() override {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onSpeechStarted() override { OnSpeechStarted(); }
  void onSpeechFinished() override { OnSpeechEnded(); }
  void onSpeechWord(int start, int end) override { OnWordBoundary(start, end); }

  void BuildMenu();
  // Where the bar really is: the window manager may have placed it without Qt noticing.
  QPoint ScreenPosition() const;
  void OnEnter();
  void StopOwnSpeech();
  // Runs one of the bar's dialogs: the tray is quiet and the bar not on top meanwhile.
  int RunModal(QDialog& dialog);
  void SetOnTop(bool onTop);
  void OnEditSetFocus();
  void TakeFocus();

  glimra::CSettings& m_settings;
  CTransparentPicture* m_picture = nullptr;
  QString m_text;
  QLineEdit* m_edit = nullptr;
  QIcon m_hIcon;
  QMenu* m_menu = nullptr;
  plat::ui::TrayIcon* m_trayIcon = nullptr;
  int m_showState = kShown;
  int m_rate = 0;
  int m_volume = 100;
  int m_languageId = 0;
  int m_voiceIndex = -1;

  std::unique_ptr<plat::ipc::MessageWindow> m_messageWindow;
  // Requests of the bar not yet ended; a stop is due while there is one.
  int m_outstanding = 0;
  bool m_exited = false;
  bool m_dragging = false;
  bool m_inTray = false;
  bool m_taskbarButton = false;  // minimised where there is no tray
  QPoint m_dragOffset;
};
