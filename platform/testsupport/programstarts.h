#pragma once
// For tests that start a program of the suite that runs once per user (the reader, the word bar):
// a second start that hands over to the running instance and ends, and many starts at one moment.
// Each waits with the event loop running, so that an instance of this process keeps answering.
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

namespace testenv {

// Runs `program` in `folder` (this process's own when empty) until it ends: its exit code, or -1
// when it did not start, -2 when it did not end within `ms` (it is killed) and -3 when it crashed.
int RunToEnd(const QString& program, const QStringList& arguments = {}, const QString& folder = {},
             int ms = 30000);

// Waits until the started `process` runs as the one instance (isInstance holds), then ends it with
// SIGTERM, as a logout does: its exit code, -1 when it ended before it ran as the instance, -2 when
// it did not end (it is killed).
int EndOnceItRuns(QProcess& process, const std::function<bool()>& isInstance);

// Starts `count` copies of `program` at one moment, copy i with arguments(i), and checks that all
// but one end cleanly (exit code 0) and that the one left is the instance that answers (answers()
// holds). The one left is then ended with SIGTERM, as a logout ends it.
void ExpectOneOfManyStartsRuns(const QString& program, int count, const std::function<QStringList(int)>& arguments,
                               const std::function<bool()>& answers);

}  // namespace testenv
