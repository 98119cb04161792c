#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testenv {

const std::string& ScratchDir() {
  static QTemporaryDir dir(QDir::tempPath() + "/parlanto-test-XXXXXX");
  static const std::string path = dir.path().toStdString();
  return path;
}

std::string MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  std::string path = ScratchDir() + "/" + hint + std::to_string(++counter);
  std::filesystem::create_directories(path);
  return path;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool SpinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return done();
}

}  // namespace testenv
