#include <gtest/gtest.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/ioctl.h>

#include <csignal>
#include <vector>

#include "dialogguard.h"
#include "messagebox.h"
#include "sessionend.h"
#include "testenv.h"

using namespace plat::ui;

// A kill while a question is open: nobody can answer it, so it closes as cancelled and the
// program's end runs only once the question's own loop has unwound. A second signal (a logout
// sends SIGTERM and SIGHUP together) does not end the program twice.
TEST(SessionEnd, ClosesTheOpenQuestionThenEndsOnce) {
  std::vector<std::string> events;
  EndSessionOnSignals([&] { events.push_back("end"); });
  EXPECT_FALSE(SessionEnding());

  testenv::AnswersRealDialogs closedBySignal;  // the real box, which the signal closes
  QTimer::singleShot(0, [] { std::raise(SIGTERM); });
  const int answer = MessageBox(nullptr, "Save the changes?", "Parlanto", MB_YESNO | MB_ICONQUESTION);
  events.push_back("answered");
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_TRUE(SessionEnding());

  ASSERT_TRUE(testenv::SpinUntil([&] { return events.size() == 2; }, 10000));
  EXPECT_EQ(events, (std::vector<std::string>{"answered", "end"}));

  std::raise(SIGHUP);
  std::raise(SIGINT);
  // Once nothing the signals wrote waits to be read, their handling is over.
  const auto unread = [] {
    int bytes = 0;
    for (auto* notifier : qApp->findChildren<QSocketNotifier*>()) {
      int n = 0;
      if (notifier->type() == QSocketNotifier::Read && ::ioctl(notifier->socket(), FIONREAD, &n) == 0) bytes += n;
    }
    return bytes;
  };
  ASSERT_TRUE(testenv::SpinUntil([&] { return unread() == 0; }, 10000));
  ASSERT_TRUE(testenv::HandleQueuedCalls(10000));
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
