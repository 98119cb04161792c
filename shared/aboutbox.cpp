/*
 * Builds the About dialog: the icon at the left, the version and notice texts stacked in the
 * middle, and a default OK button at the right that accepts the dialog. Sizes, spacing and margins
 * are in dialog units of the dialog font, so the whole box scales with that font.
 */
#include "aboutbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogunits.h"
#include "translatewidgets.h"

CAboutBox::CAboutBox(const QString& programName, const QIcon& icon, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About ") + programName);
  setWindowIcon(icon);
  setFont(plat::ui::DialogFont());
  // The font is read after setFont, so every dialog-unit conversion below uses the dialog font.
  const QFont f = font();

  auto* picture = new QLabel(this);
  const int side = plat::ui::DluToPixelsY(f, 20);
  picture->setPixmap(icon.pixmap(side, side));
  picture->setAlignment(Qt::AlignTop);
  m_version = new QLabel(programName + QStringLiteral(" Version 1.0"), this);
  auto* notice = new QLabel(QStringLiteral("Copyright (C) Halvorn"), this);
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setDefault(true);
  m_ok->setMinimumSize(plat::ui::DluSize(f, 50, 14));
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(m_version);
  texts->addWidget(notice);
  texts->addStretch(1);
  auto* row = new QHBoxLayout;
  row->setSpacing(plat::ui::DluToPixelsX(f, 10));
  row->addWidget(picture, 0, Qt::AlignTop);
  row->addLayout(texts, 1);
  row->addWidget(m_ok, 0, Qt::AlignTop);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(plat::ui::DluToPixelsX(f, 11), plat::ui::DluToPixelsY(f, 10),
                          plat::ui::DluToPixelsX(f, 7), plat::ui::DluToPixelsY(f, 10));
  all->addLayout(row);
  setMinimumWidth(plat::ui::DluToPixelsX(f, 217));

  // Translation comes before adjustSize, so the final size fits the translated texts.
  TranslateDialog(this);
  adjustSize();
}
