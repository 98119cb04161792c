#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "dialogguard.h"
#include "dialogservice.h"
#include "messagebox.h"

using namespace plat::ui;

namespace {

QAbstractButton* ButtonFor(QMessageBox* box, int id) {
  switch (id) {
    case IDOK: return box->button(QMessageBox::Ok);
    case IDCANCEL: return box->button(QMessageBox::Cancel);
    case IDABORT: return box->button(QMessageBox::Abort);
    case IDRETRY: return box->button(QMessageBox::Retry);
    case IDIGNORE: return box->button(QMessageBox::Ignore);
    case IDYES: return box->button(QMessageBox::Yes);
    case IDNO: return box->button(QMessageBox::No);
  }
  const QString text = id == IDTRYAGAIN ? "&Try Again" : "&Continue";
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return b;
  return nullptr;
}

// Runs `inspect` on the real box once it is up, then presses the button with the given id.
int ShowAndPress(std::uint32_t type, int press, const std::function<void(QMessageBox*)>& inspect) {
  testenv::AnswersRealDialogs pressed;
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspect(box);
    QAbstractButton* button = ButtonFor(box, press);
    ASSERT_NE(button, nullptr);
    button->click();
  });
  return MessageBox(nullptr, "Text", "Caption", type);
}

}  // namespace

TEST(MessageBox, ButtonSetsAndDefaults) {
  struct Row {
    std::uint32_t type;
    std::vector<int> buttons;
    int def;
  };
  const Row rows[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
      {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCONTINUE},
      {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, IDYES},  // no fourth button: the first
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MessageBoxButtons(r.type), r.buttons) << r.type;
    EXPECT_EQ(MessageBoxDefault(r.type), r.def) << r.type;
  }
}

TEST(MessageBox, RealBoxShowsWhatWasAskedAndAnswersThePressedButton) {
  struct Row {
    std::uint32_t type;
    int press;
    QMessageBox::Icon icon;
  };
  const Row rows[] = {
      {MB_OK | MB_ICONEXCLAMATION, IDOK, QMessageBox::Warning},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES, QMessageBox::Question},
      {MB_YESNOCANCEL | MB_ICONHAND, IDNO, QMessageBox::Critical},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, IDCANCEL, QMessageBox::Information},
      {MB_CANCELTRYCONTINUE, IDTRYAGAIN, QMessageBox::NoIcon},
      {MB_ABORTRETRYIGNORE, IDIGNORE, QMessageBox::NoIcon},
  };
  for (const Row& r : rows) {
    int result = ShowAndPress(r.type, r.press, [&](QMessageBox* box) {
      EXPECT_EQ(box->windowTitle(), "Caption");
      EXPECT_EQ(box->text(), "Text");
      EXPECT_EQ(box->icon(), r.icon);
      EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(MessageBoxButtons(r.type).size()));
      for (int id : MessageBoxButtons(r.type)) EXPECT_NE(ButtonFor(box, id), nullptr) << id;
      EXPECT_EQ(box->defaultButton(), ButtonFor(box, MessageBoxDefault(r.type)));
    });
    EXPECT_EQ(result, r.press) << r.type;
  }
}

// A long path, or a file name as long as a folder takes, never makes the box as wide as the
// screen with its line cut there: the box stays well within the screen and breaks the path, with
// nothing to see added to the text. A sentence is left as it is.
TEST(MessageBox, ALongPathBreaksWithinTheBox) {
  const QString texts[] = {
      "Can not create output file /home/user/" + QString("a-long-folder-name/").repeated(12) + "speech.wav: " +
          "The filename or extension is too long.",
      "Can not create output file /tmp/" + QString(250, u'a') + ".wav: Access is denied.",
      "Error occured when compressing to MP3 format: The operation was canceled by the user.",
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    testenv::AnswersRealDialogs pressed;
    int width = 0, screen = 0;
    QString shown;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      QApplication::processEvents();
      width = box->width();
      screen = box->screen()->availableGeometry().width();
      shown = box->text();
      ButtonFor(box, IDOK)->click();
    });
    MessageBox(nullptr, text, "Parlanto", MB_OK | MB_ICONEXCLAMATION);
    EXPECT_LE(width, screen * 3 / 4) << "the box is " << width << " of " << screen;
    EXPECT_EQ(QString(shown).remove(QChar(0x200B)), text);
    EXPECT_EQ(shown == text, text.startsWith("Error occured"));
  }
}

TEST(MessageBox, EscapeAnswersCancelWhereThereIsOne) {
  testenv::AnswersRealDialogs escaped;
  QTimer::singleShot(0, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    qobject_cast<QMessageBox*>(box)->reject();
  });
  EXPECT_EQ(MessageBox(nullptr, "Save changes?", "Parlanto", MB_YESNOCANCEL), IDCANCEL);
}

TEST(MessageBox, ScriptedAnswersAreGivenInOrderAndCallsKept) {
  QWidget owner;
  {
    ScriptedMessageBoxes boxes{IDNO, IDRETRY};
    EXPECT_EQ(MessageBox(&owner, "First", "Parlanto", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Second", "Parlanto", MB_RETRYCANCEL), IDRETRY);
    // Out of answers: the default button answers.
    EXPECT_EQ(MessageBox(nullptr, "Third", "Parlanto", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    ASSERT_EQ(boxes.calls.size(), 3u);
    EXPECT_EQ(boxes.calls[0].owner, &owner);
    EXPECT_EQ(boxes.calls[0].text, "First");
    EXPECT_EQ(boxes.calls[2].type, MB_OKCANCEL | MB_DEFBUTTON2);
  }
  // Gone again: the real box is up.
  testenv::AnswersRealDialogs pressed;
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    ButtonFor(box, IDOK)->click();
  });
  EXPECT_EQ(MessageBox(nullptr, "Real", "Parlanto", MB_OK), IDOK);
}

// A box or dialog no test answers would wait for a person: the test fails at once, naming the
// box, and the box goes as if cancelled. A modal dialog of the program's own left open fails it
// after the guard's bound.
TEST(UnansweredDialogs, FailTheTestInsteadOfWaiting) {
  EXPECT_NONFATAL_FAILURE(
      MessageBox(nullptr, "Nobody answers", "Parlanto", MB_YESNO),
      "UnansweredDialogs.FailTheTestInsteadOfWaiting opened QMessageBox \"Parlanto\": Nobody answers without a "
      "scripted answer");
  EXPECT_NONFATAL_FAILURE(
      EXPECT_TRUE(plat::ui::Dialogs().SaveFileName(nullptr, "Save As", "", "", "").isEmpty()),
      "opened QFileDialog \"Save As\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(plat::ui::Dialogs().ChooseColour(nullptr, Qt::red).has_value()),
                          "opened QColorDialog");
  const int bound = testenv::ModalSeconds();
  testenv::SetModalSeconds(1);
  EXPECT_NONFATAL_FAILURE(
      {
        QDialog dialog;
        dialog.setWindowTitle("Left open");
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
      },
      "left QDialog \"Left open\" open 1 s with no answer");
  testenv::SetModalSeconds(bound);
}
