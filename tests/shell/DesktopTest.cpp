// Delvane as a desktop program on an X server with a window manager, driven the
// way a user drives it, with keys sent through XTest: the panel opens at start,
// floats on every desktop and skips the taskbar; the panel shortcut hides and
// shows it, also when it is a fallback for a taken one; Return on an application
// row starts that program; a file that cannot be opened raises a toast, which
// stays above the panel; Control-Q and SIGTERM end the program cleanly.
#include "base/Subprocess.h"
#include "support/Daemon.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSet>
#include <QThread>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {
constexpr QSize launcherSize(670, 565);
constexpr QSize cardSize(364, 84);

bool eventually(const std::function<bool()>& done, double seconds)
{
    for (int i = 0; i < seconds * 50; ++i) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

void pause(double seconds)
{
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
}

// Presses the keys again and again until `done` holds. The panel answers a query
// once its search has run over the catalogue and the file index, which are built
// after it shows: that takes as long as the machine needs. A press before then
// finds no row and does nothing (the tests' queries match one row alone).
bool pressUntil(const std::function<void()>& press, const std::function<bool()>& done, double seconds = 60)
{
    for (int i = 0; i < seconds; ++i) {
        press();
        if (eventually(done, 1))
            return true;
    }
    return done();
}

// The window manager's stacking, bottom to top, with the states of the windows
// named in `names`, for a failure's message.
std::string stackingOf(XProbe& display, const std::vector<std::pair<xcb_window_t, const char*>>& names)
{
    std::string text;
    for (uint32_t window : display.stacking()) {
        const char* name = nullptr;
        for (const auto& [id, label] : names)
            if (id == window)
                name = label;
        text += name ? std::string(name) : std::to_string(window);
        if (name) {
            text += "[";
            for (uint32_t state : display.property(window, "_NET_WM_STATE"))
                text += display.atomName(state) + " ";
            const std::vector<uint32_t> transient = display.property(window, "WM_TRANSIENT_FOR");
            if (!transient.empty())
                text += "transient-for " + std::to_string(transient[0]);
            text += "]";
        }
        text += window == display.active() ? "(active) " : " ";
    }
    return text;
}

// The program on the test's X server, with a home, settings and data folders of
// its own and no desktop entries or type associations but the test's.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!x11.start(true, screen.width(), screen.height()))
            GTEST_FAIL() << x11.problem().toStdString();
        display = std::make_unique<XProbe>();
        keys = std::make_unique<XTestClient>();
    }

    void TearDown() override
    {
        if (delvane && running) {
            delvane->kill(SIGTERM);
            delvane->wait();
        }
    }

    // Settings the program finds at start.
    void settings(const QJsonObject& values)
    {
        env.write(".config/Delvane/local.delvane.json", QJsonDocument(values).toJson());
    }

    // The stored value of the panel shortcut's choice, -1 when none.
    int storedShortcut()
    {
        QFile file(env.path(".config/Delvane/local.delvane.json"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return QJsonDocument::fromJson(file.readAll()).object().value("shortcutIndex").toInt(-1);
    }

    // Starts the program and waits for its panel to have the keyboard.
    void start()
    {
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
        options.environment = env.programEnvironment({ "DISPLAY=" + x11.display(), "DELVANE_PLATFORM=real" });
        options.input = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 60;
        delvane = std::make_unique<Subprocess>(options);
        delvane->start();
        running = true;
        ASSERT_TRUE(eventually([&] { return (panel = display->windowOf(delvane->pid(), launcherSize)) != 0; }, 15))
            << "no launcher panel appeared";
        ASSERT_TRUE(eventually([&] { return display->active() == panel; }, 15)) << "the panel did not get the keyboard";
    }

    SubprocessResult stop()
    {
        running = false;
        return delvane->wait();
    }

    // The keys of the shortcut choices: ⌥ Alt, ⌃ Super, ⌘ Control, ⇧ Shift.
    void shortcut(int index)
    {
        switch (index) {
        case 0:
            keys->chord({ XK_Alt_L }, XK_space);
            break;
        case 1:
            keys->chord({ XK_Super_L, XK_Alt_L }, XK_k);
            break;
        default:
            FAIL() << "no keys for choice " << index;
        }
    }

    void type(const QString& text)
    {
        for (QChar ch : text)
            keys->chord({}, xcb_keysym_t(ch.toLatin1()));
    }

    QSize screen { 1280, 1024 };
    TestEnv env;
    X11Session x11;
    std::unique_ptr<XProbe> display;
    std::unique_ptr<XTestClient> keys;
    std::unique_ptr<Subprocess> delvane;
    bool running = false;
    xcb_window_t panel = XCB_WINDOW_NONE;
};
} // namespace

TEST_F(DesktopTest, ShortcutTogglesThePanelOfTheRunningProgram)
{
    settings({ { "shortcutIndex", 1 } });
    start();
    EXPECT_TRUE(display->viewable(panel));
    // On every desktop, and out of the taskbar.
    EXPECT_EQ(display->property(panel, "_NET_WM_DESKTOP"), std::vector<quint32> { 0xFFFFFFFF });
    const std::vector<quint32> state = display->property(panel, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), display->atom("_NET_WM_STATE_SKIP_TASKBAR")), state.end());

    EXPECT_EQ(storedShortcut(), 1);
    shortcut(1);
    EXPECT_TRUE(eventually([&] { return !display->viewable(panel); }, 30)) << "the shortcut did not hide the panel";
    shortcut(1);
    EXPECT_TRUE(eventually([&] { return display->viewable(panel); }, 30)) << "the shortcut did not show the panel";

    delvane->kill(SIGTERM);
    const SubprocessResult result = stop();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(DesktopTest, AFallbackShortcutServesThisRunAndTheSavedChoiceStays)
{
    // Another program holds the saved choice, Option-Space.
    XTestClient other;
    other.grab(XK_space, other.maskOf(XK_Alt_L));
    settings({ { "shortcutIndex", 0 } });
    start();
    // The first free choice, "⌃ ⌥ K", works for this run ...
    shortcut(1);
    EXPECT_TRUE(eventually([&] { return !display->viewable(panel); }, 30)) << "the fallback shortcut does not work";
    // ... and the next launch tries the user's choice again.
    EXPECT_EQ(storedShortcut(), 0);
}

TEST_F(DesktopTest, ReturnOnAnApplicationRowStartsTheApplication)
{
    env.write(".local/share/applications/fensterprobe.desktop",
        "[Desktop Entry]\nType=Application\nName=Fensterprobe\nExec=" DELVANE_WINDOW_HELPER
        " Fensterprobe 320x200 %U\n");
    start();
    type("fensterprobe");
    EXPECT_TRUE(pressUntil(
        [&] { keys->chord({}, XK_Return); }, [&] { return display->windowTitled("Fensterprobe") != XCB_WINDOW_NONE; }))
        << "the application's window did not appear";
    EXPECT_FALSE(display->viewable(panel)) << "choosing a row hides the panel";
}

TEST_F(DesktopTest, ControlQEndsTheProgram)
{
    start();
    keys->chord({ XK_Control_L }, XK_q);
    EXPECT_TRUE(eventually([&] { return !display->managed(panel); }, 10)) << "Control-Q did not end Delvane";
    const SubprocessResult result = stop();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.timedOut);
}

// A click into the search field, or on the top bar beside it, keeps the panel: a
// click is no move of the window, so the window manager never takes the focus.
TEST_F(DesktopTest, ClicksOnTheTopBarKeepThePanelAndTheTyping)
{
    start();
    const QRect frame = display->clientRect(panel);
    ASSERT_FALSE(frame.isEmpty());
    // The search field, then the top bar's capsule right of the field's text, then
    // the field once more.
    for (const QPoint at : { QPoint(frame.left() + 150, frame.top() + 34), QPoint(frame.left() + 480, frame.top() + 12),
             QPoint(frame.left() + 200, frame.top() + 34) }) {
        keys->click(at.x(), at.y());
        pause(0.4);
        EXPECT_TRUE(display->viewable(panel))
            << "a click at " << at.x() - frame.left() << "," << at.y() - frame.top() << " hid the panel";
    }
    type("zz");
    keys->chord({}, XK_Return);
    EXPECT_TRUE(eventually([&] { return display->viewable(panel); }, 30));
}

// A small screen: a card in its corner overlaps the centred panel.
class SmallScreen : public DesktopTest {
protected:
    SmallScreen() { screen = QSize(800, 600); }
};

TEST_F(SmallScreen, AFileThatCannotBeOpenedRaisesAToastThatStaysAboveThePanel)
{
    // No application handles this type here. The card lasts as long as a busy
    // machine may take for the steps below.
    env.write("projects/qqxyzbericht.unbekannt", QByteArray("\x01\x02\x03", 3));
    settings({ { "shortcutIndex", 1 }, { "toastSeconds", 86400 } });
    start();

    type("qqxyzbericht");
    xcb_window_t card = XCB_WINDOW_NONE;
    ASSERT_TRUE(pressUntil(
        [&] { keys->chord({}, XK_Return); }, [&] { return (card = display->windowOf(delvane->pid(), cardSize)) != 0; }))
        << "no toast said why the file did not open";
    ASSERT_TRUE(eventually([&] { return !display->viewable(panel); }, 30));

    // The launcher opens over the card: the card stays on top, also once the
    // window manager has raised the panel for the keyboard.
    shortcut(1);
    ASSERT_TRUE(eventually([&] { return display->viewable(panel); }, 30));
    ASSERT_TRUE(display->clientRect(card).intersects(display->clientRect(panel)));
    ASSERT_TRUE(eventually([&] { return display->active() == panel; }, 30)) << "the panel did not get the keyboard";
    EXPECT_TRUE(eventually([&] { return display->above(card, panel); }, 30))
        << "the card did not stay above the panel: " << stackingOf(*display, { { card, "card" }, { panel, "panel" } })
        << "; the panel " << panel << " is " << (display->viewable(panel) ? "shown" : "hidden") << ", the card is "
        << card << ", the focus on " << display->active();
}

// "Im Finder zeigen" (Control-Return on a file) on a desktop without a file
// manager and without a program for folders: a toast says so.
TEST_F(DesktopTest, ShowingAFileWithNothingToShowItRaisesAToast)
{
    env.write("projects/qqxyzbericht.txt", "Bericht");
    start();
    type("qqxyzbericht");
    EXPECT_TRUE(pressUntil([&] { keys->chord({ XK_Control_L }, XK_Return); },
        [&] { return display->windowOf(delvane->pid(), cardSize) != XCB_WINDOW_NONE; }))
        << "showing the file ended in silence";
}

namespace {
// A desktop whose panel has a system tray: the program's icon docks there.
class WithATray : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        tray = startDaemon({ DELVANE_TRAY_HOST }, DaemonIo { env.path("tray.log"), {}, -1 });
        ASSERT_TRUE(eventually([&] { return trayLines().contains("ready"); }, 20)) << "the tray did not start";
    }
    void TearDown() override
    {
        DesktopTest::TearDown();
        endDaemon(tray);
    }

    QStringList trayLines()
    {
        QFile file(env.path("tray.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // Where the icon that docked as the `n`th (from 1) sits on the screen.
    std::optional<QPoint> dockedIcon(int n)
    {
        int seen = 0;
        for (const QString& line : trayLines()) {
            const QStringList words = line.split(' ');
            if (words.value(0) == "docked" && words.size() == 4 && ++seen == n)
                return QPoint(words[2].toInt(), words[3].toInt());
        }
        return std::nullopt;
    }

    int tray = -1;
};
} // namespace

// Every way out ends the program with status 0 while its icon is in the tray:
// Control-Q in the panel, the tray menu's "Delvane beenden", and SIGTERM.
TEST_F(WithATray, EveryWayOutEndsTheProgramCleanly)
{
    enum class Quit { ControlQ, TrayMenu, Terminate };
    const struct {
        Quit way;
        const char* name;
    } ways[] = { { Quit::ControlQ, "Control-Q" }, { Quit::TrayMenu, "the tray menu" }, { Quit::Terminate, "SIGTERM" } };
    int starts = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        start();
        std::optional<QPoint> icon;
        ASSERT_TRUE(eventually([&] { return bool(icon = dockedIcon(starts + 1)); }, 20)) << "no icon docked";
        ++starts;
        switch (way.way) {
        case Quit::ControlQ:
            keys->chord({ XK_Control_L }, XK_q);
            break;
        case Quit::TrayMenu: {
            keys->click(icon->x(), icon->y(), 3);
            QRect menu;
            ASSERT_TRUE(eventually([&] { return !(menu = display->popupMenuOf(delvane->pid())).isNull(); }, 10))
                << "the icon's menu did not open";
            // A fresh home has no clock running: the menu holds the one entry.
            keys->click(menu.center().x(), menu.center().y());
            break;
        }
        case Quit::Terminate:
            delvane->kill(SIGTERM);
            break;
        }
        const SubprocessResult result = stop();
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_FALSE(result.timedOut);
    }
}

// The heavy libraries of features a start does not use are loaded when the
// feature is first used: a program that came up, docked its icon and shows its
// panel holds none of them.
TEST_F(WithATray, AnIdleStartHoldsNoneOfTheDeferredLibraries)
{
    start();
    ASSERT_TRUE(eventually([&] { return bool(dockedIcon(1)); }, 20)) << "no icon docked";
    QFile maps(QStringLiteral("/proc/%1/maps").arg(delvane->pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QSet<QString> mapped;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (const qsizetype slash = line.indexOf('/'); slash >= 0)
            mapped.insert(QFileInfo(QString::fromLocal8Bit(line.mid(slash))).fileName());
    const auto holds = [&](const QString& prefix) {
        return std::any_of(
            mapped.cbegin(), mapped.cend(), [&](const QString& name) { return name.startsWith(prefix); });
    };
    ASSERT_TRUE(holds("libQt6Widgets.so")) << "the mapped files were not read";
    for (const char* library : { "libpoppler", "libpocketsphinx", "libsphinxbase", "libblas", "liblapack",
             "libQt6Multimedia", "libpulse", "libical", "libsecret", "libgio", "libtesseract", "delvane-" })
        EXPECT_FALSE(holds(QLatin1String(library))) << library << " is loaded at start";
}
