// The Chrome row on Linux against Debian's Chromium, started headless by the test
// with a profile folder of its own.
#include "base/Failure.h"
#include "base/Subprocess.h"
#include "platform/Automation.h"
#include "platform/real/SystemAutomation.h"
#include "support/TestEnv.h"
#include "windows/internal/DevToolsTabs.h"
#include "windows/internal/TabSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

const QString chromium = QStringLiteral("/usr/bin/chromium");

QString failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return {};
}

class ChromiumTabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        installAutomation(std::make_unique<SystemAutomation>());
        if (automation().available())
            GTEST_SKIP() << "this machine drives browsers by script";
        ASSERT_TRUE(QFileInfo(chromium).isExecutable()) << "scripts/setup installs chromium";
        for (int i = 1; i <= 3; ++i)
            env.write(QString("pages/p%1.html").arg(i),
                QString("<html><head><title>Seite %1</title></head><body>%1</body></html>").arg(i).toUtf8());
    }

    QString page(int i) const { return QUrl::fromLocalFile(env.path(QString("pages/p%1.html").arg(i))).toString(); }

    // Debian's Chromium, headless, on a profile folder in the test's home; its
    // session bus and display are none of the machine's.
    void startBrowser(const QStringList& extra)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY" })
            environment.remove(name);
        SubprocessOptions options;
        options.program = chromium;
        options.arguments = QStringList { "--headless", "--user-data-dir=" + env.path("profile"), "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-gpu" }
            + extra;
        if (::geteuid() == 0)
            options.arguments << "--no-sandbox";
        options.arguments << page(1);
        options.environment = environment.toStringList();
        options.newProcessGroup = true;
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        browser = std::make_unique<Subprocess>(options);
        browser->start();
    }

    // The endpoint, asked by the test itself.
    QByteArray request(const QByteArray& verb, const QString& path)
    {
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path)));
        QNetworkReply* reply = network.sendCustomRequest(request, verb);
        waitUntil([reply] { return reply->isFinished(); }, 30);
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }
    QJsonArray pages()
    {
        QJsonArray result;
        for (const QJsonValue& target : QJsonDocument::fromJson(request("GET", "/json/list")).array())
            if (target["type"].toString() == "page")
                result.append(target);
        return result;
    }

    TestEnv env;
    std::unique_ptr<Subprocess> browser;
    int port = 0;
};

TEST_F(ChromiumTabs, ListsThePagesAndSelectsOne)
{
    startBrowser({ "--remote-debugging-port=0" });
    const QString portFile = env.path("profile/DevToolsActivePort");
    ASSERT_TRUE(waitUntil([&] { return QFile(portFile).size() > 0; }, 60)) << "Chromium wrote no port";
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    port = file.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    request("PUT", "/json/new?" + page(2));
    request("PUT", "/json/new?" + page(3));
    // Until a page has loaded, its title is its file's name.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray now = pages();
            int loaded = 0;
            for (const QJsonValue& target : now)
                loaded += target["title"].toString().startsWith("Seite ") ? 1 : 0;
            return now.size() == 3 && loaded == 3;
        },
        30));

    const QList<Record> tabs = TabSearch::run(false);
    const QJsonArray targets = pages();
    ASSERT_EQ(tabs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The endpoint's own order, each target once, as the records the page shows.
        EXPECT_EQ(tabs[i].id, targets[i]["id"].toString());
        EXPECT_EQ(tabs[i].title, targets[i]["title"].toString());
        EXPECT_EQ(tabs[i].sub, targets[i]["url"].toString());
        EXPECT_EQ(tabs[i].info, "Chromium");
        EXPECT_EQ(tabs[i].body, std::nullopt);
    }
    QStringList titles;
    for (const Record& tab : tabs)
        titles << tab.title;
    titles.sort();
    EXPECT_EQ(titles.join(", "), "Seite 1, Seite 2, Seite 3");
    EXPECT_TRUE(tabs[0].sub.startsWith("file://"));

    // The endpoint lists its last used target first: the selected one.
    ASSERT_NE(targets[0]["id"].toString(), tabs[1].id);
    EXPECT_TRUE(TabSearch::run(false, tabs[1]).isEmpty());
    EXPECT_EQ(pages().at(0)["id"].toString(), tabs[1].id);

    // A page closed after the listing cannot be selected any more.
    request("GET", "/json/close/" + tabs[2].id);
    ASSERT_TRUE(waitUntil([&] { return pages().size() == 2; }, 30));
    EXPECT_EQ(failureOf([&] { TabSearch::run(false, tabs[2]); }), "Tab geändert. Bitte neu laden.");
    EXPECT_EQ(pages().size(), 2);
}

TEST_F(ChromiumTabs, WithoutRemoteDebuggingThePageSaysHowToTurnItOn)
{
    startBrowser({});
    // The browser is up once its profile holds its lock.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(env.path("profile/SingletonLock")).isSymLink(); }, 60));
    ASSERT_EQ(DevToolsTabs::running().size(), 1);
    EXPECT_EQ(DevToolsTabs::running().first().profile, env.path("profile"));
    EXPECT_EQ(failureOf([] { TabSearch::run(false); }),
        "Chromium läuft ohne Debugging-Port: mit --remote-debugging-port=0 und einem eigenen Profilordner "
        "(--user-data-dir=…) starten, dann lassen sich seine Tabs hier durchsuchen.");
}

// Which process is a browser, and which profile folder it runs on.
TEST(ChromiumBrowserTest, ProcessesAndTheirProfileFolders)
{
    const QString home = "/home/u";
    const QMap<QString, QString> plain { { "HOME", home } };
    struct Case {
        QString executable;
        QStringList arguments;
        QMap<QString, QString> environment;
        QString name; // empty: not a browser of ours
        QString profile;
    };
    const std::vector<Case> cases = {
        { "/usr/lib/chromium/chromium", { "/usr/lib/chromium/chromium", "https://a.example/" }, plain, "Chromium",
            "/home/u/.config/chromium" },
        // Updated on disk while it runs.
        { "/usr/lib/chromium/chromium (deleted)", { "chromium" }, plain, "Chromium", "/home/u/.config/chromium" },
        { "/opt/google/chrome/chrome", { "chrome" }, { { "HOME", home }, { "XDG_CONFIG_HOME", "/home/u/cfg" } },
            "Google Chrome", "/home/u/cfg/google-chrome" },
        { "/opt/google/chrome-beta/chrome", { "chrome" }, plain, "Google Chrome Beta",
            "/home/u/.config/google-chrome-beta" },
        { "/opt/brave.com/brave/brave", { "brave" }, { { "HOME", home }, { "CHROME_CONFIG_HOME", "/home/u/c" } },
            "Brave", "/home/u/c/BraveSoftware/Brave-Browser" },
        { "/opt/vivaldi/vivaldi-bin", { "vivaldi-bin" }, plain, "Vivaldi", "/home/u/.config/vivaldi" },
        { "/opt/microsoft/msedge/msedge", { "msedge", "--user-data-dir=/tmp/e" }, plain, "Microsoft Edge", "/tmp/e" },
        // The last --user-data-dir counts; a relative one lies in the working folder.
        { "/usr/lib/chromium/chromium", { "chromium", "--user-data-dir=/a", "--user-data-dir=p/../q" }, plain,
            "Chromium", "/work/q" },
        { "/usr/lib/chromium/chromium", { "chromium", "--", "--user-data-dir=/a" }, plain, "Chromium",
            "/home/u/.config/chromium" },
        // A snap's home lies inside the user's.
        { "/snap/chromium/3000/usr/lib/chromium-browser/chrome", { "chrome" },
            { { "HOME", "/home/u/snap/chromium/3000" }, { "CHROME_CONFIG_HOME", "/home/u/snap/chromium/common" } },
            "Chromium", "/home/u/snap/chromium/common/chromium" },
        // The browser's helpers, other programs, browsers of other homes.
        { "/usr/lib/chromium/chromium", { "chromium", "--type=renderer" }, plain, "", "" },
        { "/usr/lib/firefox/firefox", { "firefox" }, plain, "", "" },
        { "/usr/lib/chromium/chromium", { "chromium" }, { { "HOME", "/home/u2" } }, "", "" },
        { "/usr/lib/chromium/chromium", { "chromium" }, {}, "", "" },
    };
    for (const Case& c : cases) {
        const auto browser = ChromiumBrowser::identify(c.executable, c.arguments, c.environment, "/work", home);
        if (c.name.isEmpty()) {
            EXPECT_FALSE(browser) << c.arguments.join(' ').toStdString();
            continue;
        }
        ASSERT_TRUE(browser) << c.executable.toStdString();
        EXPECT_EQ(browser->name, c.name) << c.executable.toStdString();
        EXPECT_EQ(browser->profile, c.profile) << c.arguments.join(' ').toStdString();
    }
}

} // namespace
