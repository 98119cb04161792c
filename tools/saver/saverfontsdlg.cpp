/*
 * Builds the "Fonts settings" dialog for the single language its caller names in m_languageName.
 * DoModal runs OnInitDialog before exec, which fills the language combo from the settings' table
 * with the editing controls disabled, selects the named language and loads it through
 * OnSelChangeLanguage. That call fills the sample and the colour pickers and enables the controls.
 * ControlsToMembers and MembersToControls copy the combo text and the typing effect between the
 * controls and the two public members. OnOK measures the chosen font in the hidden test box, then
 * writes the editor format and the language record inside one RegWriteGroup. If Commit fails, it
 * reloads the record from the store.
 */
#include "saverfontsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "colourbutton.h"
#include "dialogservice.h"
#include "dialogunits.h"
#include "editorformat.h"
#include "errortext.h"
#include "languagetable.h"
#include "murmorasettings.h"
#include "qtfonts.h"
#include "readerrichedit.h"
#include "regsettings.h"
#include "speechengine.h"
#include "storewarning.h"
#include "textlabel.h"
#include "translatewidgets.h"

namespace {

// The cast is safe only because the event type was checked first. Only Return and keypad Enter
// count.
bool IsEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CSaverFontsDlg::CSaverFontsDlg(murmora::CSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("Fonts settings"));
  Build();
}

void CSaverFontsDlg::Build() {
  setFont(plat::ui::DialogFont());
  const QFont f = font();
  m_languageCombo = new QComboBox(this);
  m_languageCombo->setEnabled(false);  // one dialog edits the one language its caller named
  m_backgroundPicker = new plat::ui::ColourButton(this);
  m_readingPicker = new plat::ui::ColourButton(this);
  m_readPicker = new plat::ui::ColourButton(this);
  m_unreadPicker = new plat::ui::ColourButton(this);
  m_sample = new CTextLabel(this);
  m_sample->setAlignment(Qt::AlignCenter);
  m_sample->setMinimumSize(plat::ui::DluSize(f, 89, 41));
  // A large font shows in part rather than widening the dialog beyond the screen.
  m_sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_testBox = new CReaderRichEdit(this);
  // The box is never shown: OnOK uses it only to lay out and measure the chosen font.
  m_testBox->setFixedSize(plat::ui::DluSize(f, 50, 87));
  m_testBox->hide();
  m_selectButton = new QPushButton(QStringLiteral("Se&lect"), this);
  m_typingEffectBox = new QCheckBox(QStringLiteral("Typing effect (Hide the unread text)"), this);
  m_okButton = new QPushButton(QStringLiteral("&OK"), this);
  m_okButton->setDefault(true);
  m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  // The list needs an explicit element type because a braced list that mixes a QComboBox pointer
  // with ColourButton pointers could not be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{m_languageCombo, m_backgroundPicker, m_readingPicker,
                                                    m_readPicker, m_unreadPicker})
    w->setMinimumSize(plat::ui::DluSize(f, 90, 14));
  for (QPushButton* b : {m_selectButton, m_okButton, m_cancelButton}) b->setMinimumSize(plat::ui::DluSize(f, 50, 14));

  auto* grid = new QGridLayout;
  // The label is set as the control's buddy, so the mnemonic in its text moves focus to that
  // control.
  auto row = [&](int r, const char* text, QWidget* control) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(control);
    grid->addWidget(label, r, 0);
    grid->addWidget(control, r, 1);
  };
  row(0, "Select the language:", m_languageCombo);
  row(1, "Background color:", m_backgroundPicker);
  row(2, "Reading font color:", m_readingPicker);
  row(3, "Read font color:", m_readPicker);
  row(4, "UnRead font color:", m_unreadPicker);
  row(5, "Font style:", m_sample);
  grid->addWidget(m_selectButton, 5, 2, Qt::AlignBottom);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(m_cancelButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(grid);
  all->addWidget(m_typingEffectBox);
  all->addLayout(buttons);

  // Index changes made before the dialog is shown are ignored; OnInitDialog calls
  // OnSelChangeLanguage itself once the combo is set.
  connect(m_languageCombo, &QComboBox::currentIndexChanged, this, [this](int) {
    if (isVisible()) OnSelChangeLanguage();
  });
  connect(m_selectButton, &QPushButton::clicked, this, [this] { OnSelectFont(); });
  connect(m_typingEffectBox, &QCheckBox::clicked, this, [this] { OnTypingEffect(); });
  connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
  // The filter makes Enter pressed on a focused button do nothing, rather than clicking that
  // button or the default OK.
  for (QPushButton* b : {m_selectButton, m_okButton, m_cancelButton}) b->installEventFilter(this);
}

int CSaverFontsDlg::DoModal() {
  // The fill must come before exec so the dialog first appears already set up. m_languageName has
  // to be set before this call.
  OnInitDialog();
  return exec();
}

bool CSaverFontsDlg::OnInitDialog() {
  {
    // The blocker stops the clear and each addItem from emitting currentIndexChanged while the
    // combo is refilled.
    const QSignalBlocker quiet(m_languageCombo);
    m_languageCombo->clear();
    for (int i = 0; i < m_settings.languageCount; ++i)
      m_languageCombo->addItem(QString::fromStdString(m_settings.Language(i)->languageName));
  }
  m_sample->SetSunken(true);
  m_testBox->SetPreviewMode(true);
  // These controls stay disabled unless a language is found. The unread picker is left to
  // OnTypingEffect instead.
  for (QWidget* w : std::initializer_list<QWidget*>{m_selectButton, m_backgroundPicker, m_readingPicker,
                                                    m_readPicker, m_typingEffectBox, m_okButton})
    w->setEnabled(false);
  m_typingEffect = m_settings.TypingEffect;
  MembersToControls();
  // This runs after MembersToControls, so the box already shows the setting. Its ControlsToMembers
  // also replaces m_languageName with the full text of the matched item, or with an empty string
  // when nothing matched.
  OnTypingEffect();
  TranslateDialog(this);
  // With no name given, nothing is loaded and the dialog offers only Cancel.
  if (!m_languageName.isEmpty()) OnSelChangeLanguage();
  return true;
}

void CSaverFontsDlg::ControlsToMembers() {
  m_languageName = m_languageCombo->currentIndex() >= 0 ? m_languageCombo->currentText() : QString();
  m_typingEffect = m_typingEffectBox->isChecked() ? 1 : 0;
}

void CSaverFontsDlg::MembersToControls() {
  {
    const QSignalBlocker quiet(m_languageCombo);
    // MatchStartsWith picks the first item whose text begins with the name, so "English" selects
    // an item such as "English (US)". No match gives -1, which means no selection.
    m_languageCombo->setCurrentIndex(
        m_languageName.isEmpty() ? -1 : m_languageCombo->findText(m_languageName, Qt::MatchStartsWith));
  }
  m_typingEffectBox->setChecked(m_typingEffect != 0);
}

void CSaverFontsDlg::OnSelChangeLanguage() {
  ControlsToMembers();
  const LanguageRecord* language = m_settings.Language(m_languageCombo->currentIndex());
  if (!language) return;  // the caller's language has no voice here: nothing to edit
  m_sample->SetText(QString::fromStdString(TranslateInto(language->languageId, "AaBbYyZz")));
  for (QWidget* w : std::initializer_list<QWidget*>{m_selectButton, m_backgroundPicker, m_readingPicker,
                                                    m_readPicker, m_typingEffectBox, m_okButton})
    w->setEnabled(true);

  std::int32_t fontHeight = 0;
  // The sample takes the height stored beside the format, not the height converted from cf.
  const CHARFORMAT cf = LoadEditorSettings(language->languageId, &fontHeight, true);
  LOGFONT lf;
  CharFormatToLogFont(cf, &lf);
  lf.lfHeight = fontHeight;
  m_sample->SetLogFont(lf);
  m_sample->update();

  m_backgroundPicker->SetColour(language->backgroundColor);
  m_readingPicker->SetColour(language->readingColor);
  m_readPicker->SetColour(language->readColor);
  m_unreadPicker->SetColour(m_typingEffect ? language->backgroundColor : language->unreadColor);
  // This puts the combo and the check box back from the members after the loading above.
  MembersToControls();
}

void CSaverFontsDlg::OnSelectFont() {
  ControlsToMembers();
  // Cancelling the font dialog leaves the sample unchanged. The choice is only shown here and is
  // stored at OK.
  if (const std::optional<QFont> chosen = plat::ui::Dialogs().ChooseFont(this, LogFontToQFont(m_sample->GetLogFont())))
    m_sample->SetLogFont(QFontToLogFont(*chosen));
}

void CSaverFontsDlg::OnTypingEffect() {
  ControlsToMembers();
  // Only now: a later change of the background does not carry over until the box is clicked.
  if (m_typingEffect) m_unreadPicker->SetColour(m_backgroundPicker->Colour());
  // While the effect is on, the unread colour can't be edited, so it stays the one copied from the
  // background.
  m_unreadPicker->setEnabled(!m_typingEffect);
}

void CSaverFontsDlg::OnOK() {
  ControlsToMembers();
  LanguageRecord* language = m_settings.Language(m_languageCombo->currentIndex());
  if (!language) return;
  const LOGFONT lf = m_sample->GetLogFont();
  // This is the same format SaveEditorSettings writes, so the measurement matches what will be
  // stored.
  const CHARFORMAT cf = FormatToStore(lf, language->languageId, true);
  m_testBox->SetDefaultCharFormat(cf);
  // A negative measure is refused before anything is written, and the dialog stays open.
  if (m_testBox->TestFontSize() < 0) {
    ShowMessage("The font size specified to too large!", MB_ICONINFORMATION, this);
    return;
  }
  // The editor format and the language record are committed together: either both are stored or
  // neither is.
  RegWriteGroup together;
  SaveEditorSettings(language->languageId, cf, lf.lfHeight, true);
  // The line height kept is the one the test box measured, not the height the font requested.
  language->fontHeight = m_testBox->TestFontSize();
  language->backgroundColor = m_backgroundPicker->Colour();
  language->readingColor = m_readingPicker->Colour();
  language->readColor = m_readPicker->Colour();
  language->unreadColor = m_unreadPicker->Colour();
  // The result is not checked here because Commit below decides for the whole group.
  m_settings.SaveLanguageRecord(language->languageId);
  if (!together.Commit()) {
    // The saver goes on with what is stored; the dialog keeps the choice for another try.
    ShowSettingsNotSaved(this);
    // The in-memory record was already changed above, so it is read back from the store to match
    // what stayed stored.
    ReloadLanguageValues(m_settings, language->languageId);
    return;
  }
  // Kept with the settings dialog's OK.
  m_settings.TypingEffect = m_typingEffect;
  // This calls done rather than accept, because accept() is overridden to call OnOK and would loop
  // back here.
  QDialog::done(QDialog::Accepted);
}

bool CSaverFontsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (IsEnter(event)) {
    // Returning true stops the key press from reaching the button it was aimed at.
    event->accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CSaverFontsDlg::keyPressEvent(QKeyEvent* event) {
  // This also catches Enter from widgets that aren't filtered, before QDialog's handler would
  // press the default button.
  if (IsEnter(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
