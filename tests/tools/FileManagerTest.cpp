// Showing a file in the file manager through its D-Bus interface, against a
// fake file manager on a private session bus.
#include "platform/real/FileManager1.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <mutex>

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&)
    {
        std::lock_guard lock(mutex_);
        shown_ << uris;
    }

private:
    std::mutex mutex_;
    QList<QStringList> shown_;
};

TEST(FileManager, ShowItemsGetsEveryFileAsItsOwnAddress)
{
    TestEnv env;
    PrivateBus session;
    ASSERT_TRUE(session.start()) << session.problem().toStdString();
    EXPECT_FALSE(showInFileManager({ env.path("a.txt") })) << "no file manager on the bus";

    QThread thread;
    thread.start();
    FakeFileManager fake;
    fake.moveToThread(&thread);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(session.address()), "fake-files");
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    // A comma, a blank and an umlaut stay inside their one address.
    const QString odd = env.path("Bilder, neu/Grüße 1.png");
    EXPECT_TRUE(showInFileManager({ odd, env.path("b.txt") }));
    ASSERT_EQ(fake.shown().size(), 1);
    const QStringList uris = fake.shown().first();
    ASSERT_EQ(uris.size(), 2);
    EXPECT_EQ(QUrl(uris[0]).toLocalFile(), odd);
    EXPECT_EQ(QUrl(uris[1]).toLocalFile(), env.path("b.txt"));

    bus.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fake-files");
    thread.quit();
    thread.wait();
}

} // namespace

#include "FileManagerTest.moc"
