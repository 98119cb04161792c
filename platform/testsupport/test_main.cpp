#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testenv.h"

#ifdef PARLANTO_TEST_GUI
#include <QApplication>

#include "dialogguard.h"
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
  // Nothing a test does may touch the user's own settings or sockets.
  const std::string scratch = testenv::ScratchDir();
  std::filesystem::create_directories(scratch + "/runtime");
  std::filesystem::permissions(scratch + "/runtime", std::filesystem::perms::owner_all);
  setenv("HALVORN_REGISTRY", (scratch + "/registry.sqlite").c_str(), 1);
  setenv("HALVORN_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);  // the default temporary folder
  setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);  // desktop entries
  // Silent whatever the desktop has set; a test that listens to its output asks for the disk itself.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("QT_QPA_PLATFORM", std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);

  ::testing::InitGoogleTest(&argc, argv);
#ifdef PARLANTO_TEST_GUI
  QApplication app(argc, argv);
  testenv::GuardDialogs();
#else
  QCoreApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}
