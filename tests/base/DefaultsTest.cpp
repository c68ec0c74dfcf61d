#include "base/Defaults.h"
#include "base/Globals.h"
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
    EXPECT_TRUE(besides(file).isEmpty()) << besides(file).join(' ').toStdString(); // no temporary left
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

TEST(Defaults, TemporariesOfAKilledWriteGoAtTheNextStart)
{
    TestEnv env;
    const QString folder = env.path(".config/Delvane");
    env.write(".config/Delvane/local.delvane.json", R"({"a":1})");
    env.write(".config/Delvane/local.delvane.json.Ab3dE9", R"({"a":)");
    env.write(".config/Delvane/local.delvane.json.fresh1", R"({"a":)");
    env.write(".config/Delvane/local.delvane.json.notes", "mine");
    env.write(".config/Delvane/other.json.Zz9Yy8", "{");
    const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
    for (const char* name : { "local.delvane.json.Ab3dE9", "local.delvane.json.notes", "other.json.Zz9Yy8" }) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    Defaults store(folder + "/local.delvane.json");
    EXPECT_EQ(store.integer("a"), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + "/local.delvane.json.Ab3dE9"));
    // One that may belong to a save running right now, and files that are no
    // temporaries of this store, stay.
    EXPECT_TRUE(QFileInfo::exists(folder + "/local.delvane.json.fresh1"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/local.delvane.json.notes"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/other.json.Zz9Yy8"));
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
