// The one writer of every file we replace, against the real limits: a file-size
// limit (RLIMIT_FSIZE with SIGXFSZ ignored) and a real full tmpfs.
#include "base/CheckedFile.h"

#include "support/PrivateTmpfs.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// Every size from 300 bytes to 40 KiB in odd steps, across the page size and the
// 16 KiB below which a buffered writer only buffers.
std::vector<qint64> sizes()
{
    std::vector<qint64> all;
    for (qint64 size = 300; size <= 40 * 1024; size += 173)
        all.push_back(size);
    for (qint64 size : { 4096, 16383, 16384, 16385, 40 * 1024 })
        all.push_back(size);
    return all;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What lies in the file's folder besides the file (and a filler of the device).
QStringList besides(const QString& path)
{
    const QFileInfo info(path);
    QStringList names = info.absoluteDir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(info.fileName());
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

// No file of this process may grow past `bytes` while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
        : handler_(::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit small = previous_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, handler_);
    }

private:
    rlimit previous_ {};
    sighandler_t handler_;
};

const QByteArray old = R"({"old":true})";
} // namespace

TEST(CheckedFile, AFileSizeLimitLeavesTheOldFileWhole)
{
    TestEnv env;
    const QString path = env.path("data/file.json");
    ASSERT_TRUE(QDir().mkpath(env.path("data")));
    for (qint64 size : sizes()) {
        ASSERT_EQ(CheckedFile::replace(path, old), 0);
        const QByteArray bytes(size, 'n');
        int error = 0;
        {
            // Half of it fits: the first write is short, the next one fails.
            FileSizeLimit limit(rlim_t(size / 2));
            error = CheckedFile::replace(path, bytes);
        }
        EXPECT_EQ(error, EFBIG) << size;
        EXPECT_EQ(contents(path), old) << size;
        EXPECT_EQ(besides(path), QStringList()) << size;
        ASSERT_EQ(CheckedFile::replace(path, bytes), 0) << size;
        EXPECT_EQ(contents(path), bytes) << size;
    }
}

TEST(CheckedFile, AFullDeviceLeavesTheOldFileWhole)
{
    TestEnv env;
    PrivateTmpfs device;
    if (!device.mount(env.path("device"), 256 * 1024))
        GTEST_SKIP() << device.problem().toStdString();
    const QString path = env.path("device/file.json");
    for (qint64 size : sizes()) {
        ASSERT_EQ(CheckedFile::replace(path, old), 0);
        // Room for about half of it, or none.
        ASSERT_TRUE(device.fill(size / 2)) << size;
        const QByteArray bytes(size, 'n');
        EXPECT_EQ(CheckedFile::replace(path, bytes), ENOSPC) << size;
        EXPECT_EQ(contents(path), old) << size;
        EXPECT_EQ(besides(path), QStringList()) << size;
        device.release();
        ASSERT_EQ(CheckedFile::replace(path, bytes), 0) << size;
        EXPECT_EQ(contents(path), bytes) << size;
    }
}

TEST(CheckedFile, AReservedFileIsReplacedEvenOnAFullDevice)
{
    TestEnv env;
    PrivateTmpfs device;
    if (!device.mount(env.path("device"), 256 * 1024))
        GTEST_SKIP() << device.problem().toStdString();
    const QString path = env.path("device/journal.json");
    const CheckedFile::Options reserved { 0600, 16 * 1024 };
    ASSERT_EQ(CheckedFile::replace(path, R"({"n":0})", reserved), 0);
    ASSERT_TRUE(device.fill(0));
    ASSERT_LT(device.available(), 4096);

    for (int n = 1; n <= 20; ++n) {
        const QByteArray bytes = QJsonDocument(QJsonObject { { "n", n }, { "text", QString(n * 700, 'x') } })
                                     .toJson(QJsonDocument::Compact);
        ASSERT_EQ(CheckedFile::replace(path, bytes, reserved), 0) << n;
        // Padded with blanks, which JSON allows after the value.
        QJsonParseError error {};
        const QJsonDocument read = QJsonDocument::fromJson(contents(path), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << n;
        EXPECT_EQ(read.object().value("n").toInt(), n);
        EXPECT_EQ(QFileInfo(path).size(), 16 * 1024);
        EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
    }
    // More than the spare holds needs room the device does not have: the last
    // contents stay.
    const QByteArray before = contents(path);
    EXPECT_EQ(CheckedFile::replace(path, QByteArray(20 * 1024, ' '), reserved), ENOSPC);
    EXPECT_EQ(contents(path), before);

    // Removing the file takes its spare along.
    device.release();
    EXPECT_EQ(CheckedFile::remove(path), 0);
    EXPECT_EQ(besides(path), QStringList());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(CheckedFile, TheModeIsExactlyTheOneAskedFor)
{
    TestEnv env;
    const QString path = env.path("picture.png");
    env.write("picture.png", "alt");
    ASSERT_TRUE(QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther));
    const mode_t umask = ::umask(077);
    const int first = CheckedFile::replace(path, "neu", { 0644, 0 });
    const int second = CheckedFile::replace(env.path("secret.json"), "{}");
    ::umask(umask);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 0);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(QFile::encodeName(env.path("secret.json")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
