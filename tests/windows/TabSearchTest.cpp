#include "windows/internal/TabSearch.h"
#include "base/Failure.h"
#include "platform/sim/SimAutomation.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {
const char* safariScript = R"(on run argv
  set results to {}
  with timeout of 8 seconds
  tell application "Safari"
    repeat with w in windows
      set i to 0
      repeat with t in tabs of w
        set i to i+1
        set refid to (id of w as text) & "-" & (i as text)
        if (count argv) = 2 then
          if refid = item 1 of argv and (URL of t as text) = item 2 of argv then
            set current tab of w to t
            set index of w to 1
            activate
            return "OK"
          end if
        else
          set end of results to refid & tab & (name of t as text) & tab & (URL of t as text)
        end if
      end repeat
    end repeat
  end tell
  end timeout
  set AppleScript's text item delimiters to linefeed
  return results as text
end run)";

class TabSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunningApp safari;
        safari.pid = 501;
        safari.name = "Safari";
        safari.bundleId = "com.apple.Safari";
        ws.addApp(safari);
    }

    void startChrome()
    {
        RunningApp chrome;
        chrome.pid = 502;
        chrome.name = "Google Chrome";
        chrome.bundleId = "com.google.Chrome";
        ws.addApp(chrome);
    }

    QString failureOf(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const Failure& failure) {
            return failure.message();
        }
        return {};
    }

    TestEnv env;
    SimWorkspace& ws = simWorkspace();
    SimAutomation& automation = simAutomation();
};

TEST_F(TabSearchTest, ScriptTexts)
{
    EXPECT_EQ(TabSearch::script(true), QString::fromUtf8(safariScript));
    QString chrome = QString::fromUtf8(safariScript);
    chrome.replace("tell application \"Safari\"", "tell application \"Google Chrome\"");
    chrome.replace("set current tab of w to t", "set active tab index of w to i");
    chrome.replace("(name of t as text)", "(title of t as text)");
    EXPECT_EQ(TabSearch::script(false), chrome);
    EXPECT_FALSE(TabSearch::script(true).endsWith('\n'));
}

TEST_F(TabSearchTest, ListsTabsInTheScriptsOrder)
{
    automation.answer(TabSearch::script(true),
        QByteArray("12-1\tStart\thttps://a.example/\n"
                   "12-2\t\thttps://b.example/\n" // empty title
                   "\n"
                   "12-3\tA\ttab\thttps://c.example/\n" // tab inside the title
                   "13-1\tOnly two\n"
                   "13-2\tCaf\xc3\xa9 \xff\thttps://d.example/\r\n\r\n"));
    const QList<Record> tabs = TabSearch::run(true);
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0], (Record { "Start", "https://a.example/", "12-1", "Safari", std::nullopt }));
    EXPECT_EQ(tabs[1], (Record { "", "https://b.example/", "12-2", "Safari", std::nullopt }));
    EXPECT_EQ(tabs[2].id, "13-2");
    EXPECT_EQ(tabs[2].title, QString::fromUtf8("Café \xef\xbf\xbd"));
    EXPECT_EQ(tabs[2].sub, "https://d.example/");
    ASSERT_EQ(automation.calls().size(), 1);
    EXPECT_EQ(automation.calls().first(), (QStringList { "-e", TabSearch::script(true) }));
}

TEST_F(TabSearchTest, SelectingPassesIdAndAddressAsArguments)
{
    startChrome();
    QStringList received;
    automation.answer(TabSearch::script(false), [&received](const QStringList& args) {
        received = args;
        return QByteArray("OK\n");
    });
    const Record tab { "Title \" & quit", "https://x.example/?q=\"a\"", "12-2", "Google Chrome", std::nullopt };
    EXPECT_TRUE(TabSearch::run(false, tab).isEmpty());
    EXPECT_EQ(received, (QStringList { "12-2", "https://x.example/?q=\"a\"" }));
    // The script text itself never carries user data.
    EXPECT_EQ(automation.calls().first().at(1), TabSearch::script(false));
}

TEST_F(TabSearchTest, ChangedTabsAnswerEmpty)
{
    automation.answer(TabSearch::script(true), QByteArray("\n"));
    const Record tab { "T", "https://x.example/", "12-2", "Safari", std::nullopt };
    EXPECT_EQ(failureOf([&] { TabSearch::run(true, tab); }), "Tab geändert. Bitte neu laden.");
}

TEST_F(TabSearchTest, BrowserNotRunning)
{
    EXPECT_EQ(failureOf([] { TabSearch::run(false); }), "Google Chrome ist nicht geöffnet.");
    ws.quitApp(501);
    EXPECT_EQ(failureOf([] { TabSearch::run(true); }), "Safari ist nicht geöffnet.");
    EXPECT_TRUE(automation.calls().isEmpty());
}

TEST_F(TabSearchTest, ScriptFailurePassesUnchanged)
{
    automation.answer(TabSearch::script(true), [](const QStringList&) -> QByteArray {
        throw Failure("execution error: Safari got an error: AppleEvent timed out. (-1712)");
    });
    EXPECT_EQ(
        failureOf([] { TabSearch::run(true); }), "execution error: Safari got an error: AppleEvent timed out. (-1712)");
}

TEST_F(TabSearchTest, PageRows)
{
    QList<Record> tabs;
    for (int i = 1; i <= 17; ++i)
        tabs.append(Record { QString("Tab %1").arg(i), QString("https://%1.example/").arg(i), QString("12-%1").arg(i),
            "Safari", std::nullopt });
    tabs.append(Record { "Docs", "https://docs.example/", "3-1", "Google Chrome", std::nullopt });
    const QList<BrowserRow> rows = browserRows(tabs);
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows[0].title, "Safari durchsuchen");
    EXPECT_EQ(rows[1].title, "Chrome durchsuchen");
    for (int i : { 0, 1 }) {
        EXPECT_EQ(rows[i].icon, "safari");
        EXPECT_EQ(rows[i].subtitle, "Tab-Titel und Adressen inklusive ggf. privater Fenster · nur lokal");
        EXPECT_EQ(rows[i].tag, QString());
        EXPECT_FALSE(rows[i].filtered());
    }
    EXPECT_TRUE(rows[0].safari);
    EXPECT_FALSE(rows[1].safari);
    EXPECT_EQ(rows[2].icon, "macwindow");
    EXPECT_EQ(rows[2].title, "Tab 1");
    EXPECT_EQ(rows[2].subtitle, "https://1.example/");
    EXPECT_EQ(rows[2].tag, "Safari");
    EXPECT_TRUE(rows[2].filtered());
    EXPECT_TRUE(rows[2].safari);
    EXPECT_FALSE(rows[19].safari);
    EXPECT_EQ(browserTabsNotice(17, true), "17 Tabs in Safari");
    EXPECT_EQ(browserTabsNotice(1, false), "1 Tabs in Chrome");

    // A tab row selects its own tab in its own browser.
    startChrome();
    QStringList received;
    automation.answer(TabSearch::script(false), [&received](const QStringList& args) {
        received = args;
        return QByteArray("OK");
    });
    EXPECT_TRUE(rows[19].run().isEmpty());
    EXPECT_EQ(received, (QStringList { "3-1", "https://docs.example/" }));
}
} // namespace

// On Linux Chrome runs under the desktop ids of its builds; each of them counts.
TEST_F(TabSearchTest, ChromeIsFoundUnderItsLinuxNames)
{
    automation.answer(TabSearch::script(false), QByteArray("5-1\tStart\thttps://a.example/\n"));
    for (const char* id : { "google-chrome.desktop", "google-chrome", "chromium.desktop", "Chromium-Browser",
             "org.chromium.Chromium.desktop", "com.google.Chrome" }) {
        ws.quitApp(502);
        RunningApp chrome;
        chrome.pid = 502;
        chrome.name = "Chrome";
        chrome.bundleId = id;
        ws.addApp(chrome);
        EXPECT_EQ(failureOf([] { TabSearch::run(false); }), "") << id;
    }
    EXPECT_FALSE(TabSearch::isBrowser("firefox.desktop", false));
    EXPECT_FALSE(TabSearch::isBrowser("google-chrome.desktop", true)) << "Safari has no Linux build";
}
