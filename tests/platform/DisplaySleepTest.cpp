// Display sleep and wake from the desktop's own sources: a screen saver on the
// session bus and logind on the system bus, both played by fake services of the
// test on private buses, sending the real signals.
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/real/QtScreens.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace {
// A service on one of the buses that owns a name and sends signals under it.
class FakeService {
public:
    FakeService(const QByteArray& address, const QString& connection, const QString& service)
        : name_(connection)
        , bus_(QDBusConnection::connectToBus(QString::fromLatin1(address), connection))
    {
        if (!service.isEmpty())
            owns_ = bus_.registerService(service);
    }
    ~FakeService() { QDBusConnection::disconnectFromBus(name_); }
    bool ready() const { return bus_.isConnected() && owns_; }

    void send(const QString& path, const QString& interface, const QString& member, bool value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal << value;
        bus_.send(signal);
    }

private:
    QString name_;
    QDBusConnection bus_;
    bool owns_ = true;
};

class DisplaySleepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.start()) << session.problem().toStdString();
        ASSERT_TRUE(system.start()) << system.problem().toStdString();
        platform().setBackend(Backend::Real);
        ASSERT_NE(dynamic_cast<QtScreens*>(&screens()), nullptr);
        QObject::connect(&screens(), &Screens::screensDidSleep, [this] { notices << "sleep"; });
        QObject::connect(&screens(), &Screens::screensDidWake, [this] { notices << "wake"; });
    }
    void TearDown() override { platform().setBackend(Backend::Sim); }

    // Sends the signal until the first notice arrives: the backend subscribes on
    // its own connection, and nothing orders that before the fake's first signal.
    bool sendUntilNoticed(const std::function<void()>& send)
    {
        for (int i = 0; i < 50 && notices.isEmpty(); ++i) {
            send();
            waitUntil([this] { return !notices.isEmpty(); }, 0.1);
        }
        return !notices.isEmpty();
    }
    // Anything more that would arrive has arrived after a short while.
    QStringList settled()
    {
        waitUntil([] { return false; }, 0.3);
        return notices;
    }

    TestEnv env;
    PrivateBus session { "DBUS_SESSION_BUS_ADDRESS" };
    PrivateBus system { "DBUS_SYSTEM_BUS_ADDRESS" };
    QStringList notices;
};

TEST_F(DisplaySleepTest, TheScreenSaverPutsTheDisplaysToSleepAndWakesThem)
{
    FakeService saver(session.address(), "fake-saver", "org.freedesktop.ScreenSaver");
    ASSERT_TRUE(saver.ready());
    auto active = [&saver](bool on) {
        saver.send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", on);
    };
    ASSERT_TRUE(sendUntilNoticed([&] { active(true); }));
    active(true); // no change, no second notice
    EXPECT_EQ(settled(), QStringList { "sleep" });

    // Only the owner of the screen saver's name is heard.
    FakeService stranger(session.address(), "fake-stranger", QString());
    ASSERT_TRUE(stranger.ready());
    stranger.send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);
    EXPECT_EQ(settled(), QStringList { "sleep" });

    active(false);
    EXPECT_TRUE(waitUntil([this] { return notices.size() == 2; }, 5));
    EXPECT_EQ(settled(), (QStringList { "sleep", "wake" }));
}

TEST_F(DisplaySleepTest, SuspendSleepsTheDisplaysUntilResumeUnlessTheScreenSaverStillRuns)
{
    FakeService logind(system.address(), "fake-logind", "org.freedesktop.login1");
    FakeService saver(session.address(), "fake-saver", "org.freedesktop.ScreenSaver");
    ASSERT_TRUE(logind.ready() && saver.ready());
    auto suspend = [&logind](bool start) {
        logind.send("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", start);
    };
    ASSERT_TRUE(sendUntilNoticed([&] { suspend(true); }));
    suspend(false);
    EXPECT_TRUE(waitUntil([this] { return notices.size() == 2; }, 5));
    EXPECT_EQ(settled(), (QStringList { "sleep", "wake" }));

    // The screen saver comes on, the system suspends and resumes: still dark.
    notices.clear();
    ASSERT_TRUE(sendUntilNoticed(
        [&] { saver.send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", true); }));
    suspend(true);
    suspend(false);
    EXPECT_EQ(settled(), QStringList { "sleep" });
    saver.send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);
    EXPECT_TRUE(waitUntil([this] { return notices.size() == 2; }, 5));
    EXPECT_EQ(settled(), (QStringList { "sleep", "wake" }));
}
} // namespace
