#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Subprocess.h"
#include "support/PrivateTmpfs.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Defaults, TypesSurviveAReload)
{
    TestEnv env;
    const QString file = env.path("settings/test.json");
    {
        Defaults store(file);
        store.setBoolean("flag", true);
        store.setInteger("count", 12);
        store.setNumber("ratio", 0.5);
        store.setString("name", "Grüße");
        store.setStringList("list", { "a", "b" });
        store.setStringMap("map", { { "k", "v" } });
        store.setData("blob", QByteArray("\x00\x01\xff", 3));
    }
    Defaults store(file);
    EXPECT_TRUE(store.boolean("flag"));
    EXPECT_EQ(store.integer("count"), 12);
    EXPECT_DOUBLE_EQ(store.number("ratio"), 0.5);
    EXPECT_EQ(store.string("name"), "Grüße");
    EXPECT_EQ(store.stringList("list"), QStringList({ "a", "b" }));
    EXPECT_EQ(store.stringMap("map").value("k"), "v");
    EXPECT_EQ(store.data("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0);
}

TEST(Defaults, WrongTypeCountsAsMissing)
{
    TestEnv env;
    Defaults& store = pref();
    store.setString("toastSeconds", "abc");
    EXPECT_EQ(store.integer("toastSeconds", 12), 12);
    store.setNumber("toastSeconds", 3.5);
    EXPECT_EQ(store.integer("toastSeconds", 12), 12); // not an integer
    EXPECT_DOUBLE_EQ(store.number("toastSeconds", 12), 3.5);
    store.setStringList("folders", { "x" });
    EXPECT_EQ(store.string("folders", "fallback"), "fallback");
    store.setData("blob", "x");
    EXPECT_FALSE(store.optStringMap("blob").has_value()); // data is not a map
    EXPECT_EQ(store.boolean("missing", true), true);
    store.remove("folders");
    EXPECT_FALSE(store.contains("folders"));
}

TEST(Defaults, SuitesAreSeparateFilesAndCanBeRemoved)
{
    TestEnv env;
    auto suite = Defaults::suite("local.delvane.test.X");
    suite->setBoolean("a", true);
    EXPECT_FALSE(pref().contains("a"));
    EXPECT_TRUE(QFile::exists(Defaults::suitePath("local.delvane.test.X")));
    Defaults::removeSuite("local.delvane.test.X");
    EXPECT_FALSE(QFile::exists(Defaults::suitePath("local.delvane.test.X")));
}

namespace {
// Collects what the store tells the user while it lives.
class Problems {
public:
    Problems()
    {
        Defaults::setProblemReporter([this](const QString& text) {
            std::lock_guard lock(mutex_);
            texts_.append(text);
        });
    }
    ~Problems() { Defaults::setProblemReporter(nullptr); }
    QStringList texts() const
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    QStringList texts_;
};

// The files beside `path` whose names start with its name and a dot.
QStringList besides(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList({ info.fileName() + ".*" }, QDir::Files | QDir::System | QDir::Hidden);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whatever else lies in the folder of `path`: temporaries left behind, copies.
QStringList strays(const QString& path)
{
    const QFileInfo info(path);
    QStringList names = info.absoluteDir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& expected : { info.fileName(), QStringLiteral(".settings.lock"), QStringLiteral(".filler") })
        names.removeAll(expected);
    return names;
}
} // namespace

TEST(Defaults, FileThatDoesNotLoadIsPutAsideAndNeverOverwritten)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "cut short", R"({"toastSeconds":30,"folders":["/home/a/pro)" },
        { "empty", "" },
        { "a list", R"(["toastSeconds"])" },
        { "NUL inside", QByteArray(R"({"a":)") + QByteArray(1, '\0') + "1}" },
    };
    for (const Case& c : cases) {
        TestEnv env;
        Problems problems;
        env.write(".config/Delvane/local.delvane.json", c.bytes);
        const QString file = env.path(".config/Delvane/local.delvane.json");
        Defaults store(file);
        EXPECT_TRUE(store.keys().isEmpty()) << c.name;
        ASSERT_EQ(problems.texts().size(), 1) << c.name;
        EXPECT_TRUE(problems.texts().first().contains("es gelten die Standardwerte"))
            << problems.texts().first().toStdString();

        const QStringList aside = besides(file);
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_TRUE(aside.first().startsWith("local.delvane.json.defekt-")) << aside.first().toStdString();
        EXPECT_TRUE(problems.texts().first().contains(aside.first()));
        EXPECT_FALSE(QFileInfo::exists(file)) << c.name;

        // The next save writes a fresh file and leaves the one put aside alone.
        store.setInteger("toastSeconds", 10);
        EXPECT_EQ(Defaults(file).integer("toastSeconds"), 10) << c.name;
        EXPECT_EQ(contents(QFileInfo(file).absolutePath() + "/" + aside.first()), c.bytes) << c.name;
        EXPECT_EQ(problems.texts().size(), 1) << c.name;
    }
}

TEST(Defaults, SpecialFilesAtTheSettingsPathNeitherHangNorLoad)
{
    TestEnv env;
    Problems problems;
    const QString folder = env.path(".config/Delvane");
    QDir().mkpath(folder);
    const QString fifo = folder + "/fifo.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    env.write("elsewhere.json", R"({"keep":true})");
    const QString link = folder + "/link.json";
    ASSERT_TRUE(QFile::link(env.path("elsewhere.json"), link));
    const QString large = folder + "/large.json";
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize((64 << 20) + 1)); // sparse: nothing of it is ever read
    }

    for (const QString& path : { fifo, link, large }) {
        // A reader blocked on the FIFO is let go by opening its other end, so a
        // regression fails here instead of hanging the suite.
        auto loading = std::async(std::launch::async, [&] { return Defaults(path).keys().size(); });
        if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            ::close(writer);
            ADD_FAILURE() << "loading " << path.toStdString() << " blocked";
        }
        EXPECT_EQ(loading.get(), 0) << path.toStdString();
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
        EXPECT_EQ(besides(path).size(), 1) << path.toStdString();
    }
    EXPECT_EQ(problems.texts().size(), 3);
    // The link went aside, not what it pointed to.
    EXPECT_EQ(contents(env.path("elsewhere.json")), QByteArray(R"({"keep":true})"));
}

TEST(Defaults, FailedWriteKeepsTheOldFileWholeAndIsReportedOnce)
{
    TestEnv env;
    Problems problems;
    const QString file = env.path(".config/Delvane/local.delvane.json");
    Defaults store(file);
    store.setString("name", "alt");
    const QByteArray before = contents(file);
    ASSERT_FALSE(before.isEmpty());

    // No file of ours may grow past 256 bytes now: the new settings do not fit.
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    store.setString("name", QString(20000, 'x'));
    store.setString("other", QString(20000, 'y'));
    setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(Defaults(file).string("name"), "alt");
    EXPECT_EQ(strays(file), QStringList()); // no temporary left
    ASSERT_EQ(problems.texts().size(), 1); // one streak, one report
    EXPECT_TRUE(problems.texts().first().startsWith("Einstellungen konnten nicht gespeichert werden: "));
    // The program goes on with what it was told.
    EXPECT_EQ(store.string("name"), QString(20000, 'x'));

    // Once writing works again everything is saved, and a new streak is told again.
    store.setBoolean("flag", true);
    Defaults reread(file);
    EXPECT_EQ(reread.string("other"), QString(20000, 'y'));
    EXPECT_TRUE(reread.boolean("flag"));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    store.setString("name", QString(30000, 'z'));
    setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(problems.texts().size(), 2);
}

TEST(Defaults, OnlyOwnTemporariesOfAKilledWriteGoAtTheNextStart)
{
    TestEnv env;
    const QString folder = env.path(".config/Delvane");
    env.write(".config/Delvane/local.delvane.json", R"({"a":1})");
    env.write(".config/Delvane/.local.delvane.json.delvane-Ab3dE9x0", R"({"a":)");
    env.write(".config/Delvane/.local.delvane.json.delvane-fresh123", R"({"a":)");
    // The user's own copies, whatever their names look like.
    const char* mine[] = { "local.delvane.json.backup", "local.delvane.json.broken", "local.delvane.json.before",
        "local.delvane.json.Ab3dE9", "local.delvane.json.notes", ".local.delvane.json.delvane-x" };
    for (const char* name : mine)
        env.write(QStringLiteral(".config/Delvane/") + name, "mine");
    env.write(".config/Delvane/.other.json.delvane-Zz9Yy8Xx", "{");
    const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
    QStringList aged { ".local.delvane.json.delvane-Ab3dE9x0", ".other.json.delvane-Zz9Yy8Xx" };
    for (const char* name : mine)
        aged << name;
    for (const QString& name : aged) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    Defaults store(folder + "/local.delvane.json");
    EXPECT_EQ(store.integer("a"), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + "/.local.delvane.json.delvane-Ab3dE9x0"));
    // One that may belong to a save running right now, the user's files and the
    // temporaries of another store stay.
    EXPECT_TRUE(QFileInfo::exists(folder + "/.local.delvane.json.delvane-fresh123"));
    for (const char* name : mine)
        EXPECT_EQ(contents(folder + "/" + name), "mine") << name;
    EXPECT_TRUE(QFileInfo::exists(folder + "/.other.json.delvane-Zz9Yy8Xx"));
}

namespace {
// What keeps a save from the disk: the real file-size limit (SIGXFSZ ignored), or
// a real tmpfs that is full.
enum class Limit { FileSize, FullDevice };

class ShortWrite : public ::testing::TestWithParam<Limit> { };
} // namespace

// Each size from 300 bytes to 40 KiB, with room for half of it: below 16 KiB a
// buffered writer reports such a write done and renames a cut file into place.
TEST_P(ShortWrite, KeepsTheSavedSettingsWholeAtEverySize)
{
    TestEnv env;
    PrivateTmpfs device;
    const bool full = GetParam() == Limit::FullDevice;
    if (full && !device.mount(env.path(".config/Delvane"), 256 * 1024))
        GTEST_SKIP() << device.problem().toStdString();
    const QString file = env.path(".config/Delvane/local.delvane.json");
    for (qint64 size = 300; size <= 40 * 1024; size += 173) {
        Problems problems;
        QFile::remove(file);
        Defaults store(file);
        store.setString("name", "alt");
        const QByteArray before = contents(file);
        ASSERT_FALSE(before.isEmpty()) << size;
        const QString value(int(size) - before.size() - 10, QLatin1Char('v'));
        {
            rlimit previous {};
            getrlimit(RLIMIT_FSIZE, &previous);
            const auto handler = ::signal(SIGXFSZ, SIG_IGN);
            if (full) {
                ASSERT_TRUE(device.fill(size / 2)) << size;
            } else {
                rlimit half = previous;
                half.rlim_cur = rlim_t(size / 2);
                setrlimit(RLIMIT_FSIZE, &half);
            }
            store.setString("value", value);
            setrlimit(RLIMIT_FSIZE, &previous);
            ::signal(SIGXFSZ, handler);
        }
        EXPECT_EQ(contents(file), before) << size;
        EXPECT_EQ(Defaults(file).string("name"), "alt") << size;
        EXPECT_EQ(strays(file), QStringList()) << size;
        ASSERT_EQ(problems.texts().size(), 1) << size;
        const QString reason = full ? "Kein Speicherplatz mehr auf dem Gerät" : "Datei zu groß";
        EXPECT_EQ(problems.texts().first(),
            "Einstellungen konnten nicht gespeichert werden: " + reason + ". Die zuvor gespeicherten bleiben erhalten.")
            << size;

        // With room again the next save writes both.
        device.release();
        store.setBoolean("flag", true);
        Defaults reread(file);
        EXPECT_EQ(reread.string("value"), value) << size;
        EXPECT_TRUE(reread.boolean("flag")) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, ShortWrite, ::testing::Values(Limit::FileSize, Limit::FullDevice),
    [](const auto& info) { return info.param == Limit::FileSize ? "FileSizeLimit" : "FullDevice"; });

// The store never writes what it would refuse to read at the next start.
TEST(Defaults, ASaveAbove64MBIsRefusedAndTheOldFileStays)
{
    TestEnv env;
    Problems problems;
    const QString file = env.path(".config/Delvane/local.delvane.json");
    Defaults store(file);
    store.setString("name", "alt");
    const QByteArray before = contents(file);
    store.setString("big", QString(64 * 1024 * 1024, QLatin1Char('x')));
    EXPECT_TRUE(contents(file) == before) << "the file changed";
    ASSERT_EQ(problems.texts().size(), 1);
    EXPECT_EQ(problems.texts().first(),
        "Einstellungen konnten nicht gespeichert werden: sie wären größer als 64 MB. Die zuvor gespeicherten bleiben "
        "erhalten.");
    // Once the value is gone again, saving works.
    store.remove("big");
    store.setString("name", "neu");
    EXPECT_EQ(Defaults(file).string("name"), "neu");
    EXPECT_FALSE(Defaults(file).contains("big"));
}

// Two programs on one settings file, each setting keys of its own as fast as it
// can: every key of both is in the file afterwards.
TEST(Defaults, TwoProgramsOnOneFileKeepEachOthersKeys)
{
    TestEnv env;
    const QString file = env.path(".config/Delvane/local.delvane.json");
    Defaults(file).setString("before", "da");
    constexpr int count = 100;
    std::vector<std::unique_ptr<Subprocess>> writers;
    for (const char* prefix : { "a", "b" }) {
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_SETTINGS_WRITER);
        options.arguments = { file, QString::fromLatin1(prefix), QString::number(count) };
        options.environment = env.programEnvironment();
        options.input = SubprocessOptions::Stream::Null;
        options.output = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 120;
        writers.push_back(std::make_unique<Subprocess>(options));
    }
    for (auto& writer : writers)
        writer->start();
    for (auto& writer : writers) {
        const SubprocessResult result = writer->wait();
        ASSERT_TRUE(result.succeeded()) << result.error.constData();
        EXPECT_TRUE(result.error.isEmpty()) << result.error.constData();
    }
    Defaults store(file);
    EXPECT_EQ(store.string("before"), "da");
    int missing = 0;
    for (int i = 0; i < count; ++i)
        for (const char* prefix : { "a", "b" })
            missing += store.integer(QString::fromLatin1(prefix) + QString::number(i), -1) != i;
    EXPECT_EQ(missing, 0);
}

TEST(Defaults, ProblemsBeforeTheReporterWaitForIt)
{
    TestEnv env;
    env.write("broken.json", "{ not json");
    Defaults store(env.path("broken.json"));
    QStringList told;
    Defaults::setProblemReporter([&](const QString& text) { told.append(text); });
    Defaults::setProblemReporter(nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("broken.json.defekt-"));
}

TEST(Defaults, MissingHomeFolderIsNotMadeUpAndIsTold)
{
    TestEnv env;
    Problems problems;
    setHome(env.path("gone"));
    Defaults store(env.path("gone/.config/Delvane/local.delvane.json"));
    store.setBoolean("flag", true);
    EXPECT_FALSE(QFileInfo::exists(env.path("gone")));
    ASSERT_EQ(problems.texts().size(), 1);
    EXPECT_EQ(problems.texts().first(),
        "Einstellungen konnten nicht gespeichert werden: Der persönliche Ordner " + env.path("gone")
            + " fehlt. Die zuvor gespeicherten bleiben erhalten.");
}
