/*
 * Edits two reading-effect flags of CSettings: hideTags and typingEffect. OnInitDialog loads them
 * into int members and the checkboxes, and by m_standAlone either hides Cancel (inside the sheet)
 * or relabels the save button and the title. OnOK copies the boxes back, saves the kActions
 * section and closes only on success. SetStandAlone must be called before OnInitDialog for the
 * buttons to match the context.
 */
#include "effectdlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogunits.h"
#include "languagetable.h"
#include "settings.h"
#include "storewarning.h"
#include "translatewidgets.h"

CEffectDlg::CEffectDlg(CSettings& settings, QWidget* parent) : PropertyPage(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("GUI::Effect settings"));
  auto* group = new QGroupBox(QStringLiteral("Special effect when reading:"), this);
  m_hideTagsBox = new QCheckBox(QStringLiteral("Hide the tags"), group);
  m_typingEffectBox = new QCheckBox(QStringLiteral("Typing effect (Hide the unread text)"), group);
  auto* boxes = new QVBoxLayout(group);
  boxes->addWidget(m_hideTagsBox);
  boxes->addWidget(m_typingEffectBox);

  m_okButton = new QPushButton(QStringLiteral("&Save"), this);
  m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  m_okButton->setDefault(true);
  for (QPushButton* b : {m_okButton, m_cancelButton}) b->setMinimumSize(plat::ui::DluSize(font(), 50, 14));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(m_cancelButton);
  auto* all = new QVBoxLayout(this);
  all->addWidget(group);
  all->addStretch(1);
  all->addLayout(buttons);
  setMinimumWidth(plat::ui::DluToPixelsX(font(), 200));

  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
  SwallowEnterKey();
}

bool CEffectDlg::OnInitDialog() {
  m_hideTags = m_settings.hideTags;
  m_typingEffect = m_settings.typingEffect;
  MembersToControls();
  // m_standAlone is read here and not in the constructor, which is why the flag can still be set
  // between construction and initialisation.
  if (!m_standAlone) {
    // Inside the sheet the save button takes the cancel button's place; the sheet cancels.
    m_cancelButton->hide();
  } else {
    m_okButton->setText(Translate(QStringLiteral("&OK")));
    setWindowTitle(Translate(QStringLiteral("Effect settings")));
  }
  TranslateDialog(this);
  return true;
}

void CEffectDlg::ControlsToMembers() {
  m_hideTags = m_hideTagsBox->isChecked() ? 1 : 0;
  m_typingEffect = m_typingEffectBox->isChecked() ? 1 : 0;
}

void CEffectDlg::MembersToControls() {
  m_hideTagsBox->setChecked(m_hideTags != 0);
  m_typingEffectBox->setChecked(m_typingEffect != 0);
}

void CEffectDlg::OnOK() {
  ControlsToMembers();
  m_settings.hideTags = m_hideTags;
  m_settings.typingEffect = m_typingEffect;
  // The flags are stored with the kActions section, so a save here also writes every other value
  // of that section held in m_settings.
  if (!m_settings.Save(CSettings::kActions)) {
    // The next reading goes with what is stored; the page keeps the choice for another try.
    ShowSettingsNotSaved(this);
    // The reload also drops any other unsaved kActions values in m_settings; the return skips
    // done, so the dialog stays open with the boxes unchanged.
    m_settings.Load(CSettings::kActions);
    return;
  }
  // The dialog closes with Accepted only after a successful save.
  done(QDialog::Accepted);
}

// Cancel writes nothing, since values reach m_settings only in OnOK.
void CEffectDlg::OnCancel() { done(QDialog::Rejected); }
