/*
 * Builds a Yes/No warning dialog with a picture, a wrapping message and a check box, sized in
 * dialog units of the dialog font. The caller sets the text, then exec() runs OnInitDialog once,
 * which checks the box, sets the message, translates and resizes, before the modal loop starts.
 * Yes goes through accept(), which hands 0 (box checked) or 1 (unchecked) to the store callback.
 * No, Escape and close reject and store nothing. The CSettings constructor wraps a settings object
 * in such a callback that saves the action group.
 */
#include "warningdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "dialogunits.h"
#include "settings.h"
#include "storewarning.h"
#include "translatewidgets.h"
#include "transparentpicture.h"

CWarningDialog::CWarningDialog(QWidget* parent, StoreShowWarning store)
    : QDialog(parent), m_store(std::move(store)) {
  setWindowTitle(QStringLiteral("Warning"));
  setFont(plat::ui::DialogFont());
  const QFont f = font();
  m_picture = new CTransparentPicture(this);
  m_picture->setFixedSize(plat::ui::DluSize(f, 18, 17));
  // The picture is made as large as the smaller side of the fixed area, so the square sign fits
  // inside it.
  m_picture->SetBitmap(WarningBitmap(qMin(m_picture->width(), m_picture->height())));
  m_text = new QLabel(this);
  m_text->setWordWrap(true);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_text->setMinimumSize(plat::ui::DluSize(f, 187, 29));
  m_check = new QCheckBox(QStringLiteral("In the furture, do not show this message."), this);
  m_yes = new QPushButton(QStringLiteral("&Yes"), this);
  m_no = new QPushButton(QStringLiteral("&No"), this);
  for (QPushButton* b : {m_yes, m_no}) b->setMinimumSize(plat::ui::DluSize(f, 50, 14));
  // As the default button, Yes is what Enter triggers.
  m_yes->setDefault(true);
  connect(m_yes, &QPushButton::clicked, this, &CWarningDialog::accept);
  connect(m_no, &QPushButton::clicked, this, &CWarningDialog::reject);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(plat::ui::DluToPixelsX(f, 6));
  grid->addWidget(m_picture, 0, 0, Qt::AlignTop);
  grid->addWidget(m_text, 0, 1);
  grid->addWidget(m_check, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_yes);
  buttons->addWidget(m_no);
  auto* all = new QVBoxLayout(this);
  // The left margin is 17 dialog units against 7 on the other sides.
  all->setContentsMargins(plat::ui::DluToPixelsX(f, 17), plat::ui::DluToPixelsY(f, 7),
                          plat::ui::DluToPixelsX(f, 7), plat::ui::DluToPixelsY(f, 7));
  all->addLayout(grid);
  all->addLayout(buttons);
  setMinimumWidth(plat::ui::DluToPixelsX(f, 235));
}

CWarningDialog::CWarningDialog(QWidget* parent, CSettings& settings)
    : CWarningDialog(parent, [&settings, parent](int showWarning) {
        settings.showWarning = showWarning;
        if (settings.Save(CSettings::kActions)) return;
        // Yes goes on all the same, with what is stored.
        ShowSettingsNotSaved(parent);
        settings.Load(CSettings::kActions);
      }) {}

QImage CWarningDialog::WarningBitmap(int size) {
  const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  const QImage drawn = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
  // Hard edges: half-covered pixels belong to the picture or to the see-through colour, never a
  // mix with magenta.
  QImage bitmap(QSize(size, size), QImage::Format_RGB32);
  bitmap.fill(QColor(255, 0, 255));
  // QIcon::pixmap may return an image smaller than asked, so the loops stop at the smaller of the
  // two sizes. Pixels beyond the drawn image stay magenta.
  for (int y = 0; y < qMin(size, drawn.height()); ++y)
    for (int x = 0; x < qMin(size, drawn.width()); ++x) {
      const QRgb px = drawn.pixel(x, y);
      // With a threshold of 128, a pixel of alpha 200 is copied opaque, while one of alpha 100
      // stays magenta and so becomes see-through.
      if (qAlpha(px) >= 128) bitmap.setPixel(x, y, qRgb(qRed(px), qGreen(px), qBlue(px)));
    }
  return bitmap;
}

bool CWarningDialog::OnInitDialog() {
  // The guard lets tests call OnInitDialog before exec(), which calls it again, without
  // re-checking the box or translating already translated texts.
  if (m_initialised) return true;
  m_initialised = true;
  m_check->setChecked(true);
  m_text->setText(m_message);
  // The message is set before TranslateDialog so it is translated along with the title and
  // buttons.
  TranslateDialog(this);
  // Translated texts can change length, so the size is fitted afterwards.
  adjustSize();
  return true;
}

int CWarningDialog::exec() {
  OnInitDialog();
  return QDialog::exec();
}

bool CWarningDialog::Checked() const { return m_check->isChecked(); }

void CWarningDialog::accept() {
  // An empty callback is skipped. Storing happens before QDialog::accept, while the dialog is
  // still open.
  if (m_store) m_store(m_check->isChecked() ? 0 : 1);
  QDialog::accept();
}
