#pragma once
// A static text with its own painting: text and background colours, a font changed property by
// property, a sunken or bordered look, transparent drawing, embossed and rotated text, flashing,
// and a link mode that opens its target (a web page, a mail address or a file) when clicked.
// Setters return the label so that calls can be chained. The suite's windows use a whole font, the
// colours, the underline, the sunken look and the link mode; the other properties (bold, italic,
// strike-out, face and size, border, transparency, embossing, rotation, flashing) are set only by
// the tests and the screenshots, which keep the whole set working for a window that wants it.
#include <QCursor>
#include <QLabel>
#include <QUrl>
#include <optional>

#include "colorref.h"
#include "editorformat.h"

class CTextLabel : public QLabel {
  Q_OBJECT
 public:
  // The notification code of a click when the label does not open its target.
  static constexpr int kClicked = 0x8200;
  enum FlashKind { FlashNone = 0, FlashTextKind = 1, FlashBackgroundKind = 2 };

  explicit CTextLabel(QWidget* parent = nullptr);
  explicit CTextLabel(const QString& text, QWidget* parent = nullptr);
  ~CTextLabel() override;

  // The control id sent with click notifications.
  void SetControlId(int id) { m_id = id; }

  CTextLabel& SetLogFont(const LOGFONT& lf);
  LOGFONT GetLogFont() const { return m_logFont; }
  CTextLabel& SetBkColor(plat::ui::COLORREF colour);
  CTextLabel& SetTextColor(plat::ui::COLORREF colour);
  // The text in the palette's link colour, kept readable on the label's background on light and
  // dark themes alike, until a text colour is set.
  CTextLabel& SetLinkColour();
  // The colour the text is drawn in: the one set, else the palette's text or link colour.
  plat::ui::COLORREF GetTextColor() const;
  CTextLabel& SetText(const QString& text);
  CTextLabel& SetFontBold(bool bold);
  bool GetFontBold() const { return m_logFont.lfWeight == FW_BOLD; }
  CTextLabel& SetFontName(const QString& face);
  QString GetFontName() const { return QString::fromUtf8(m_logFont.lfFaceName); }
  CTextLabel& SetFontUnderline(bool on);
  bool GetFontUnderline() const { return m_logFont.lfUnderline != 0; }
  CTextLabel& SetFontItalic(bool on);
  bool GetFontItalic() const { return m_logFont.lfItalic != 0; }
  // Tenths of a point.
  CTextLabel& SetFontPointSize(int tenths);
  int GetFontPointSize() const { return m_pointSize; }
  CTextLabel& SetFontStrikeOut(bool on);
  bool GetFontStrikeOut() const { return m_logFont.lfStrikeOut != 0; }
  CTextLabel& SetSunken(bool on);
  CTextLabel& SetBorder(bool on);
  CTextLabel& SetTransparent(bool on);
  CTextLabel& FlashText(bool on);
  CTextLabel& FlashBackground(bool on);
  CTextLabel& SetLinkText(const QString& target);
  // With `link` the label answers clicks (otherwise they go to the window beneath); with `open`
  // a click opens the target, otherwise it is reported by notify().
  CTextLabel& SetLink(bool link, bool open);
  CTextLabel& SetLinkCursor(const QCursor& cursor);
  // direction 0: the white copy one pixel up and left; otherwise down and right.
  CTextLabel& Set3DText(bool on, int direction);
  CTextLabel& SetRotation(int degrees, bool centred);

  bool FlashPhase() const { return m_flashPhase; }
  int FlashKindNow() const { return m_flashKind; }

  // What a click opens for a target text: web and mail addresses and existing files that are
  // not programs; nothing for anything else.
  static std::optional<QUrl> LinkTarget(const QString& target);
  // What a left click does (public so that tests can click without a mouse).
  void Click();

 signals:
  void notify(int controlId, int code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Rebuild();
  void UpdateFrame();
  int TextFlags() const;

  QColor Background() const;

  // None: the palette's, so that the text follows the theme.
  std::optional<plat::ui::COLORREF> m_textColour;
  bool m_linkColour = false;
  std::optional<plat::ui::COLORREF> m_bkColour;
  LOGFONT m_logFont;
  QString m_linkText;
  bool m_flashPhase = false;
  int m_flashTimer = 0;
  bool m_transparent = false;
  int m_flashKind = FlashNone;
  std::optional<QCursor> m_linkCursor;
  int m_3dDirection = 0;
  bool m_3dText = false;
  bool m_open = false;
  bool m_notifies = false;
  bool m_centredRotation = false;
  int m_pointSize = 0;
  bool m_sunken = false, m_border = false;
  int m_id = 0;
};
