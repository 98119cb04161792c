// The other end of the message tests: a window in a process of its own.
//   ipc_peer HANDLE_FILE   names its window "ipc peer", writes its number into HANDLE_FILE and
//                          serves until WM_CLOSE; while it serves 0x46C it is busy: it makes
//                          HANDLE_FILE.busy and answers once HANDLE_FILE.go exists.
//   ipc_peer --claim NAME RESULT_FILE SLOW_MS
//                          claims NAME's one instance; the first takes SLOW_MS to show a window
//                          named NAME, writes "first" and serves until WM_CLOSE; any other start
//                          writes "running", "noanswer" or "unknown" and ends.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ipc.h"

using namespace plat::ipc;

namespace {

bool WriteResult(const char* file, const QByteArray& text) {
  QFile out(QString::fromLocal8Bit(file) + ".part");
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(text);
  out.close();
  return out.rename(QString::fromLocal8Bit(file));
}

int Claim(const std::string& name, const char* resultFile, int slowMs) {
  WindowHandle running = 0;
  const Instance result = ClaimInstance(name, [&] { return FindWindowByName(name); }, 20000, &running);
  if (result != Instance::First) {
    const char* text = result == Instance::Running ? "running" : result == Instance::NoAnswer ? "noanswer" : "unknown";
    return WriteResult(resultFile, text) ? 0 : 5;
  }
  QThread::msleep(static_cast<unsigned long>(slowMs));
  MessageWindow window;
  if (!window.Create() || !window.SetName(name)) return 3;
  window.Accept({WM_CLOSE});
  window.SetHandler([](std::uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_CLOSE) QCoreApplication::quit();
    return 0;
  });
  if (!WriteResult(resultFile, "first")) return 5;
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 5 && std::string(argv[1]) == "--claim") return Claim(argv[2], argv[3], std::atoi(argv[4]));
  if (argc < 2) return 2;
  MessageWindow window;
  if (!window.Create() || !window.SetName("ipc peer")) return 3;
  window.Accept({WM_CLOSE, WM_COPYDATA, 0x465, 0x466, 0x467, 0x468, 0x469, 0x46A, 0x46B, 0x46C});
  const QString handleFile = QString::fromLocal8Bit(argv[1]);
  long long postedSum = 0;
  long long counted = 0;
  window.SetHandler([&](std::uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
    switch (msg) {
      case 0x465: return static_cast<LRESULT>(w) + l;                   // answer
      case 0x466: postedSum += static_cast<LRESULT>(w); return 0;       // posted
      case 0x468: return postedSum;
      case 0x467:                                                       // call back the sender
        return SendMessage(static_cast<WindowHandle>(w), 0x470, 0, 0) + 1;
      case 0x469: return ++counted;                                     // counted sends
      case 0x46B: return counted;
      case 0x46A: QThread::msleep(static_cast<unsigned long>(l)); return 7;  // slow
      case 0x46C: {                                                     // busy until let go
        QFile(handleFile + ".busy").open(QIODevice::WriteOnly);
        QElapsedTimer held;
        held.start();
        while (!QFile::exists(handleFile + ".go") && held.elapsed() < 45000) QThread::msleep(1);
        return 7;
      }
      case WM_CLOSE: QCoreApplication::quit(); return 0;
    }
    return -1;
  });
  window.SetCopyDataHandler([](WindowHandle from, std::uint64_t data, const std::string& bytes) {
    LRESULT sum = 0;
    for (unsigned char c : bytes) sum += c;
    return static_cast<LRESULT>(from) * 1000000 + static_cast<LRESULT>(data) * 1000 + sum;
  });
  QFile out(handleFile + ".part");
  if (!out.open(QIODevice::WriteOnly)) return 4;
  out.write(QByteArray::number(window.Handle()));
  out.close();
  if (!out.rename(handleFile)) return 5;
  return app.exec();
}
