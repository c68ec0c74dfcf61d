// Keep-awake's real backend against fake desktop services on private buses: the
// screen saver's inhibition on the session bus and logind's inhibitor lock on a
// stand-in system bus. The fakes answer from a thread of their own, since the
// backend's calls wait on the main thread.
#include "panel/PanelFixture.h"

#include "platform/Power.h"
#include "platform/real/DBusPower.h"
#include "support/PrivateBus.h"
#include "tools/QuickTools.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QThread>

#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace {

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    QList<uint> held()
    {
        std::lock_guard lock(mutex_);
        return held_;
    }

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason)
    {
        std::lock_guard lock(mutex_);
        calls_ << "Inhibit " + application + " " + reason;
        held_ << ++next_;
        return next_;
    }
    void UnInhibit(uint cookie)
    {
        std::lock_guard lock(mutex_);
        calls_ << "UnInhibit " + QString::number(cookie);
        held_.removeAll(cookie);
    }

private:
    std::mutex mutex_;
    QStringList calls_;
    QList<uint> held_;
    uint next_ = 40;
};

// Hands out the write end of a pipe as the lock: the read end sees the end of
// the file once every copy of the lock is closed.
class FakeLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogin() override
    {
        for (int fd : ends_)
            ::close(fd);
    }
    QStringList calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // How many of the locks handed out are still held by someone.
    int held()
    {
        std::lock_guard lock(mutex_);
        int open = 0;
        for (int fd : ends_) {
            pollfd watch { fd, POLLIN, 0 };
            if (::poll(&watch, 1, 0) == 0)
                ++open;
        }
        return open;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        std::lock_guard lock(mutex_);
        calls_ << QStringList { "Inhibit", what, who, why, mode }.join(' ');
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        ends_ << ends[0];
        QDBusUnixFileDescriptor lockEnd(ends[1]); // a copy of its own
        ::close(ends[1]);
        return lockEnd;
    }

private:
    std::mutex mutex_;
    QStringList calls_;
    QList<int> ends_;
};

// One fake on a bus, served from its own thread.
template <class Fake> class Served {
public:
    Served(const QByteArray& address, const QString& service, const QString& path)
        : name_(QStringLiteral("fake-") + service)
        , bus_(QDBusConnection::connectToBus(QString::fromLatin1(address), name_))
    {
        thread_.start();
        fake.moveToThread(&thread_);
        ready_ = bus_.isConnected() && bus_.registerObject(path, &fake, QDBusConnection::ExportAllSlots)
            && bus_.registerService(service);
    }
    ~Served()
    {
        bus_.unregisterObject(QStringLiteral("/"));
        QDBusConnection::disconnectFromBus(name_);
        thread_.quit();
        thread_.wait();
    }
    bool ready() const { return ready_; }
    Fake fake;

private:
    QString name_;
    QDBusConnection bus_;
    QThread thread_;
    bool ready_ = false;
};

class PowerBus : public PanelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.start()) << session.problem().toStdString();
        ASSERT_TRUE(system.start()) << system.problem().toStdString();
        TestRegistry::activate(TestRegistry::plugin("awake", { "wach" }));
    }
    PrivateBus session { "DBUS_SESSION_BUS_ADDRESS" };
    PrivateBus system { "DBUS_SYSTEM_BUS_ADDRESS" };
};

TEST_F(PowerBus, KeepAwakeHoldsOneInhibitionAndReleasesIt)
{
    Served<FakeScreenSaver> saver(session.address(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
    Served<FakeLogin> login(system.address(), "org.freedesktop.login1", "/org/freedesktop/login1");
    ASSERT_TRUE(saver.ready() && login.ready());
    installPower(std::make_unique<DBusPower>());

    QuickTools& hub = *m().features;
    ASSERT_TRUE(hub.awake(15));
    ASSERT_TRUE(hub.awake(60));
    ASSERT_TRUE(waitUntil([&] { return saver.fake.calls().size() == 3 && login.fake.held() == 1; }));
    EXPECT_EQ(saver.fake.held(), QList<uint> { 42 }) << "the first one was released";
    EXPECT_EQ(saver.fake.calls(),
        (QStringList {
            "Inhibit Delvane Delvane · Wach halten", "UnInhibit 41", "Inhibit Delvane Delvane · Wach halten" }));
    EXPECT_EQ(login.fake.calls(), QStringList(2, "Inhibit idle:sleep Delvane Delvane · Wach halten block"));

    hub.sleepAgain();
    EXPECT_TRUE(waitUntil([&] { return saver.fake.held().isEmpty() && login.fake.held() == 0; }));
}

TEST_F(PowerBus, EitherServiceIsEnough)
{
    {
        Served<FakeScreenSaver> saver(session.address(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
        ASSERT_TRUE(saver.ready());
        DBusPower power;
        const quint64 token = power.beginActivity("Grund");
        EXPECT_NE(token, 0u);
        EXPECT_EQ(saver.fake.held().size(), 1);
        power.endActivity(token);
        EXPECT_TRUE(waitUntil([&] { return saver.fake.held().isEmpty(); }));
    }
    {
        Served<FakeLogin> login(system.address(), "org.freedesktop.login1", "/org/freedesktop/login1");
        ASSERT_TRUE(login.ready());
        DBusPower power;
        const quint64 token = power.beginActivity("Grund");
        EXPECT_NE(token, 0u);
        EXPECT_TRUE(waitUntil([&] { return login.fake.held() == 1; }));
        power.endActivity(token);
        EXPECT_TRUE(waitUntil([&] { return login.fake.held() == 0; }));
    }
    // Neither: nothing is held, and the page says so.
    DBusPower nothing;
    EXPECT_EQ(nothing.beginActivity("Grund"), 0u);
}

} // namespace

#include "PowerBusTest.moc"
