#pragma once
// No test may wait for a person. In widget tests a message box or a file, folder, font, colour or
// print dialog that comes up for real is a box the test did not script (those go through
// ScriptedMessageBoxes and the dialog service): the test fails at once, naming it and the box,
// and the box is closed as if cancelled. Any other modal dialog left open with no answer for
// ModalSeconds() (20 s, a third of a test's time limit) fails the test the same way.

namespace testenv {

// Called by the widget tests' main once the application exists.
void GuardDialogs();

int ModalSeconds();
// For the guard's own test.
void SetModalSeconds(int seconds);

// For the tests of the real boxes and dialogs themselves: while one lives, the test answers the
// real boxes it opens (a modal dialog left open is still a failure).
class AnswersRealDialogs {
 public:
  AnswersRealDialogs();
  ~AnswersRealDialogs();
  AnswersRealDialogs(const AnswersRealDialogs&) = delete;
  AnswersRealDialogs& operator=(const AnswersRealDialogs&) = delete;
};

}  // namespace testenv
