/*
 * Converts the LOGFONT and CHARFORMAT descriptions into Qt fonts and text formats, and a Qt font
 * back into a LOGFONT. Heights go through pixels for LOGFONT and twips for CHARFORMAT. Bold and
 * other weights go through plat::ui::DrawnWeight along with the face and the italic flag.
 * ApplyDefaultFormat sets the font of a box and its document only when it differs.
 */
#include "qtfonts.h"

#include <QFontInfo>
#include <QPalette>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

#include "colorref.h"
#include "fontdialog.h"

QFont LogFontToQFont(const LOGFONT& lf) {
  QFont font;
  // An empty face name keeps the default family.
  if (lf.lfFaceName[0]) font.setFamilies({QString::fromUtf8(lf.lfFaceName)});
  if (lf.lfHeight < 0) {
    font.setPixelSize(-lf.lfHeight);
  } else if (lf.lfHeight > 0) {
    // A cell height includes the internal leading, about a fifth of it.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(lf.lfHeight * 0.8))));
  }
  font.setItalic(lf.lfItalic != 0);
  if (lf.lfWeight > 0) {
    // A weight of zero or below keeps the default weight; any other is held to 1..1000 first.
    const int weight = std::clamp<int>(lf.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(plat::ui::DrawnWeight(QString::fromUtf8(lf.lfFaceName), weight, lf.lfItalic != 0)));
  }
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  return font;
}

LOGFONT QFontToLogFont(const QFont& font) {
  LOGFONT lf;
  const QFontInfo info(font);
  // Read from the resolved font info, so a font sized in points still gives pixels; the floor of 1
  // keeps the stored height negative.
  lf.lfHeight = -std::max(1, info.pixelSize());
  lf.lfWeight = font.weight();
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfUnderline = font.underline() ? 1 : 0;
  lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The family by its name alone: where two foundries share it, the resolved family carries
  // " [foundry]", which no other program of the suite would find.
  CopyFaceName(lf.lfFaceName, plat::ui::FamilyAlone(info.family()).toUtf8().constData());
  return lf;
}

QTextCharFormat CharFormatToTextFormat(const CHARFORMAT& cf) {
  QTextCharFormat f;
  if ((cf.dwMask & CFM_FACE) && cf.szFaceName[0])
    f.setFontFamilies({QString::fromUtf8(cf.szFaceName)});
  // 240 twips become 12 points; a height of zero or below leaves the size unset.
  if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0) f.setFontPointSize(cf.yHeight / 20.0);
  if (cf.dwMask & CFM_BOLD) {
    const bool italic = (cf.dwMask & CFM_ITALIC) && (cf.dwEffects & CFE_ITALIC);
    const QString face = (cf.dwMask & CFM_FACE) ? QString::fromUtf8(cf.szFaceName) : QString();
    // A mask that names bold while the effect is off sets Normal, which clears bold explicitly.
    f.setFontWeight((cf.dwEffects & CFE_BOLD) ? plat::ui::DrawnWeight(face, QFont::Bold, italic) : QFont::Normal);
  }
  if (cf.dwMask & CFM_ITALIC) f.setFontItalic((cf.dwEffects & CFE_ITALIC) != 0);
  if (cf.dwMask & CFM_UNDERLINE) f.setFontUnderline((cf.dwEffects & CFE_UNDERLINE) != 0);
  if (cf.dwMask & CFM_STRIKEOUT) f.setFontStrikeOut((cf.dwEffects & CFE_STRIKEOUT) != 0);
  // The automatic colour sets no foreground, so ApplyDefaultFormat keeps the palette's text
  // colour.
  if ((cf.dwMask & CFM_COLOR) && !(cf.dwEffects & CFE_AUTOCOLOR))
    f.setForeground(plat::ui::ToQColor(cf.crTextColor));
  return f;
}

void ApplyDefaultFormat(QTextEdit& box, const QTextCharFormat& format) {
  QTextDocument* document = box.document();
  // Whatever the format leaves unset comes from the document's current default font.
  const QFont font = format.font().resolve(document->defaultFont());
  // Both the box font and the document default are checked, since either can differ; an equal font
  // skips both setters.
  if (font != box.font() || font != document->defaultFont()) {
    box.setFont(font);
    document->setDefaultFont(font);
  }
  if (format.hasProperty(QTextFormat::ForegroundBrush)) {
    QPalette pal = box.palette();
    pal.setColor(QPalette::Text, format.foreground().color());
    box.setPalette(pal);
  }
}
