/*
 * Builds the About page: the application icon at the left, the version text and the web-site link
 * in a column, and an OK button at the right. The constructor only creates and lays out the
 * widgets. OnInitDialog, run later, uses m_standAlone to decide whether the OK button stays and
 * then fills and styles the link, so SetStandAlone has to be called before it.
 */
#include "aboutdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogunits.h"
#include "languagetable.h"
#include "readericons.h"
#include "textlabel.h"
#include "translatewidgets.h"

const char CAboutDlg::kWebSite[] = "https://www.halvorn.example/parlanto/";

CAboutDlg::CAboutDlg(QWidget* parent) : PropertyPage(parent), m_linkText(QString::fromLatin1(kWebSite)) {
  setWindowTitle(QStringLiteral("About::About Parlanto"));
  const QFont f = font();
  auto* picture = new QLabel(this);
  // The icon is square and 20 dialog units high in the page's font, so it grows with a larger
  // font.
  const int side = plat::ui::DluToPixelsY(f, 20);
  picture->setPixmap(ReaderIcon(IconId::Application).pixmap(side, side));
  m_version = new QLabel(QStringLiteral("Parlanto Version 1.13"), this);
  m_link = new CTextLabel(m_linkText, this);
  m_link->SetControlId(1043);
  m_okButton = new QPushButton(QStringLiteral("OK"), this);
  m_okButton->setDefault(true);
  m_okButton->setMinimumSize(plat::ui::DluSize(f, 50, 14));

  auto* texts = new QVBoxLayout;
  texts->addWidget(m_version);
  texts->addWidget(m_link);
  texts->addStretch(1);
  auto* row = new QHBoxLayout;
  row->setSpacing(plat::ui::DluToPixelsX(f, 10));
  row->addWidget(picture, 0, Qt::AlignTop);
  row->addLayout(texts, 1);
  row->addWidget(m_okButton, 0, Qt::AlignTop);
  auto* all = new QVBoxLayout(this);
  all->addLayout(row);
  all->addStretch(1);
  setMinimumWidth(plat::ui::DluToPixelsX(f, 217));

  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
}

void ShowAsWebLink(CTextLabel& label, const QString& target) {
  label.SetLinkText(target);
  label.SetLink(true, true);
  label.SetLinkColour();
  label.SetFontUnderline(true);
  label.SetLinkCursor(QCursor(Qt::PointingHandCursor));
}

bool CAboutDlg::OnInitDialog() {
  if (!m_standAlone)
    m_okButton->hide();
  else
    setWindowTitle(Translate(QStringLiteral("About Parlanto")));
  // The label's shown text and its link target are the same string, so the link opens exactly what
  // the user reads.
  m_link->SetText(m_linkText);
  ShowAsWebLink(*m_link, m_linkText);
  TranslateDialog(this);
  return true;
}
