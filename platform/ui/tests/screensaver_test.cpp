// The screen saver hold against a stand-in for the desktop's service on a private message bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <vector>

#include "screensaver.h"
#include "testenv.h"

namespace {

// What the desktop's screen saver service does with the calls: hands out cookies and takes them
// back.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  std::vector<QString> applications;
  std::vector<uint> given, taken;

 public slots:  // called over the bus, by name
  uint Inhibit(const QString& application, const QString& reason) {
    Q_UNUSED(reason);
    applications.push_back(application);
    given.push_back(100 + uint(given.size()));
    return given.back();
  }
  void UnInhibit(uint cookie) { taken.push_back(cookie); }
};

class ScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_.start(daemon, {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(bus_.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus_.readLine()).trimmed();
    service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "service"));
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "client"));
    ASSERT_TRUE(service_->isConnected() && client_->isConnected());
  }
  void TearDown() override {
    service_.reset();
    client_.reset();
    QDBusConnection::disconnectFromBus("service");
    QDBusConnection::disconnectFromBus("client");
    if (bus_.state() != QProcess::NotRunning) {
      bus_.kill();
      bus_.waitForFinished(5000);
    }
  }
  void Serve() {
    ASSERT_TRUE(service_->registerObject("/org/freedesktop/ScreenSaver", &fake_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_->registerService("org.freedesktop.ScreenSaver"));
  }

  QProcess bus_;
  std::unique_ptr<QDBusConnection> service_, client_;
  FakeScreenSaver fake_;
};

// Held while full screen, given back with the same cookie; a second hold is a second cookie.
TEST_F(ScreenSaverTest, HoldsAndGivesBackTheSameCookie) {
  Serve();
  plat::ui::ScreenSaverInhibitor inhibitor("Parlanto", "Reading full screen", *client_);
  for (uint cookie : {100u, 101u}) {
    inhibitor.Inhibit();
    inhibitor.Inhibit();  // asked twice, held once
    ASSERT_TRUE(testenv::SpinUntil([&] { return inhibitor.Held(); }, 10000));
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
    ASSERT_TRUE(testenv::SpinUntil([&] { return !fake_.taken.empty() && fake_.taken.back() == cookie; }, 10000));
  }
  EXPECT_EQ(fake_.applications, (std::vector<QString>{"Parlanto", "Parlanto"}));
  EXPECT_EQ(fake_.taken, (std::vector<uint>{100u, 101u}));
}

// Released before the service answered: the late grant is handed straight back, so the screen
// saver is not left held by nobody.
TEST_F(ScreenSaverTest, AGrantArrivingAfterTheReleaseIsGivenBack) {
  Serve();
  plat::ui::ScreenSaverInhibitor inhibitor("Parlanto", "Reading full screen", *client_);
  inhibitor.Inhibit();
  inhibitor.Release();
  ASSERT_TRUE(testenv::SpinUntil([&] { return fake_.taken.size() == 1; }, 10000));
  EXPECT_EQ(fake_.taken.front(), 100u);
  EXPECT_FALSE(inhibitor.Held());
}

// A desktop without the service: nothing is held, nothing hangs, the answer is a refusal.
TEST_F(ScreenSaverTest, WithoutTheServiceNothingIsHeld) {
  plat::ui::ScreenSaverInhibitor inhibitor("Parlanto", "Reading full screen", *client_);
  bool refused = false;
  QObject::connect(&inhibitor, &plat::ui::ScreenSaverInhibitor::answered, [&](bool granted) { refused = !granted; });
  inhibitor.Inhibit();
  ASSERT_TRUE(testenv::SpinUntil([&] { return refused; }, 10000));
  EXPECT_FALSE(inhibitor.Held());
  inhibitor.Release();
}

// Stands in for the display server's own screen saver.
struct FakeDisplayHold : plat::ui::DisplaySaverHold {
  int* suspended;
  int* resumed;
  FakeDisplayHold(int* s, int* r) : suspended(s), resumed(r) {}
  bool Suspend() override {
    ++*suspended;
    return true;
  }
  void Resume() override { ++*resumed; }
};

// Where the desktop has a service, it alone is asked; where it has none, the display server is
// held instead. Either way exactly what was taken is given back.
TEST_F(ScreenSaverTest, WithoutTheServiceTheDisplayItselfIsHeld) {
  for (const bool service : {true, false}) {
    SCOPED_TRACE(service);
    if (service) Serve();
    int suspended = 0, resumed = 0;
    {
      plat::ui::ScreenSaverInhibitor inhibitor("Parlanto", "Reading full screen", *client_);
      inhibitor.SetDisplayHold(std::make_unique<FakeDisplayHold>(&suspended, &resumed));
      bool answered = false;
      QObject::connect(&inhibitor, &plat::ui::ScreenSaverInhibitor::answered, [&] { answered = true; });
      inhibitor.Inhibit();
      ASSERT_TRUE(testenv::SpinUntil([&] { return answered; }, 10000));
      EXPECT_EQ(inhibitor.Held(), service);
      EXPECT_EQ(inhibitor.DisplayHeld(), !service);
      EXPECT_EQ(suspended, service ? 0 : 1);
      inhibitor.Release();
      EXPECT_FALSE(inhibitor.DisplayHeld());
      EXPECT_EQ(resumed, suspended);
    }
    // Released once only, also when the inhibitor goes.
    EXPECT_EQ(resumed, suspended);
    if (service) {
      service_->unregisterService("org.freedesktop.ScreenSaver");
      service_->unregisterObject("/org/freedesktop/ScreenSaver");
    }
  }
}

// Without any session bus the display is held at once.
TEST(ScreenSaverHold, WithoutABusTheDisplayIsHeldAtOnce) {
  int suspended = 0, resumed = 0;
  plat::ui::ScreenSaverInhibitor inhibitor("Parlanto", "Reading full screen",
                                           QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                                         QStringLiteral("nobus")));
  inhibitor.SetDisplayHold(std::make_unique<FakeDisplayHold>(&suspended, &resumed));
  inhibitor.Inhibit();
  EXPECT_TRUE(inhibitor.DisplayHeld());
  EXPECT_EQ(suspended, 1);
  inhibitor.Release();
  EXPECT_EQ(resumed, 1);
  QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

}  // namespace

#include "screensaver_test.moc"
