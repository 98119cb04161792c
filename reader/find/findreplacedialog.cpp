/*
 * Builds the modeless Find or Replace dialog and turns each button press into one findReplace
 * signal, an action bit combined with the option bits the controls show at that moment. Find Next,
 * Replace and Replace All stay greyed while the text to find is empty or searching is turned off.
 * Whichever way the dialog closes, it sends one last FR_DIALOGTERM request with the options and
 * then deletes itself.
 */
#include "findreplacedialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogunits.h"
#include "translatewidgets.h"

CFindReplaceDialog::CFindReplaceDialog(bool findOnly, const QString& findWhat, const QString& replaceWith,
                                       unsigned flags, QWidget* parent)
    : QDialog(parent), m_findOnly(findOnly) {
  setObjectName(findOnly ? "findDialog" : "replaceDialog");
  setWindowTitle(findOnly ? QStringLiteral("Find") : QStringLiteral("Replace"));
  // Closing deletes the dialog. That is why the window keeps it only through a QPointer, which
  // becomes null once the dialog is gone.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setFont(plat::ui::DialogFont());
  // The font is read after setFont, so the sizes given in dialog units follow the dialog's own
  // font.
  const QFont f = font();

  m_find = new QLineEdit(findWhat, this);
  m_find->setMinimumWidth(plat::ui::DluToPixelsX(f, 120));
  auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
  findLabel->setBuddy(m_find);
  m_wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
  m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
  m_wholeWord->setChecked(flags & FR_WHOLEWORD);
  m_matchCase->setChecked(flags & FR_MATCHCASE);
  m_findNext = new QPushButton(QStringLiteral("&Find Next"), this);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* fields = new QGridLayout;
  fields->addWidget(findLabel, 0, 0);
  fields->addWidget(m_find, 0, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_findNext);
  auto* options = new QVBoxLayout;
  options->addStretch(1);
  options->addWidget(m_wholeWord);
  options->addWidget(m_matchCase);
  auto* lower = new QHBoxLayout;
  lower->addLayout(options);

  // Only the Find dialog gets the direction radios. In the Replace dialog m_up and m_down stay
  // null, and Options depends on that to always report searching down.
  if (findOnly) {
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    m_up = new QRadioButton(QStringLiteral("&Up"), direction);
    m_down = new QRadioButton(QStringLiteral("&Down"), direction);
    (flags & FR_DOWN ? m_down : m_up)->setChecked(true);
    auto* row = new QHBoxLayout(direction);
    row->addWidget(m_up);
    row->addWidget(m_down);
    lower->addWidget(direction, 0, Qt::AlignBottom);
  } else {
    // The replacement field and the Replace and Replace All buttons exist only in the Replace
    // dialog; in the Find dialog these members stay null.
    m_replace = new QLineEdit(replaceWith, this);
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    replaceLabel->setBuddy(m_replace);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(m_replace, 1, 1);
    m_replaceOne = new QPushButton(QStringLiteral("&Replace"), this);
    m_replaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    buttons->addWidget(m_replaceOne);
    buttons->addWidget(m_replaceAll);
  }
  buttons->addWidget(m_cancel);
  buttons->addStretch(1);
  // The null check skips the buttons the current kind of dialog does not have.
  for (QPushButton* b : {m_findNext, m_replaceOne, m_replaceAll, m_cancel}) {
    if (b) b->setMinimumSize(plat::ui::DluSize(f, 50, 14));
  }

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(lower);
  auto* all = new QHBoxLayout(this);
  all->addLayout(left, 1);
  all->addLayout(buttons);

  // Tab goes through the fields first, then the options, then the buttons.
  QList<QWidget*> order{m_find, m_replace, m_wholeWord, m_matchCase, m_up, m_down,
                        m_findNext, m_replaceOne, m_replaceAll, m_cancel};
  // Dropping the null entries keeps setTabOrder to widgets that exist. For the Find dialog the
  // chain is find, whole word, match case, up, down, Find Next, Cancel.
  order.removeAll(nullptr);
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  // Making Find Next the default button means Enter in the text field searches.
  m_findNext->setDefault(true);
  connect(m_findNext, &QPushButton::clicked, this, [this] { Request(FR_FINDNEXT); });
  if (m_replaceOne) connect(m_replaceOne, &QPushButton::clicked, this, [this] { Request(FR_REPLACE); });
  if (m_replaceAll) connect(m_replaceAll, &QPushButton::clicked, this, [this] { Request(FR_REPLACEALL); });
  // Rejecting the dialog ends in finished, which sends the FR_DIALOGTERM request below.
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_find, &QLineEdit::textChanged, this, &CFindReplaceDialog::UpdateButtons);
  // However it closes (Cancel, Escape, the frame's close button), the window hears of it once.
  connect(this, &QDialog::finished, this, [this] { emit findReplace(FR_DIALOGTERM | Options()); });

  TranslateDialog(this);
  // The buttons start greyed when the dialog opens with an empty text to find.
  UpdateButtons();
  m_find->selectAll();
  m_find->setFocus();
}

QString CFindReplaceDialog::FindText() const { return m_find->text(); }

QString CFindReplaceDialog::ReplaceText() const { return m_replace ? m_replace->text() : QString(); }

unsigned CFindReplaceDialog::Options() const {
  unsigned flags = 0;
  // The Replace dialog has no direction: it always searches down.
  if (!m_down || m_down->isChecked()) flags |= FR_DOWN;
  if (m_wholeWord->isChecked()) flags |= FR_WHOLEWORD;
  if (m_matchCase->isChecked()) flags |= FR_MATCHCASE;
  return flags;
}

void CFindReplaceDialog::SetSearchEnabled(bool enabled) {
  m_searchEnabled = enabled;
  UpdateButtons();
}

void CFindReplaceDialog::UpdateButtons() {
  const bool can = m_searchEnabled && !m_find->text().isEmpty();
  for (QPushButton* b : {m_findNext, m_replaceOne, m_replaceAll}) {
    if (b) b->setEnabled(can);
  }
}

void CFindReplaceDialog::Request(unsigned action) {
  // This repeats the test in UpdateButtons, so no request ever goes out with an empty text or
  // while searching is off.
  if (!m_searchEnabled || m_find->text().isEmpty()) return;
  // For example, Find Next while searching down with match case sends 0x8 | 0x1 | 0x4, which is
  // 0xD.
  emit findReplace(action | Options());
}
