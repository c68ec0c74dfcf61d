// "toggle-quake-terminal" on a real X server: the desktop's terminal (here a
// desktop entry of the test's own, found as the desktop finds its terminal)
// starts, hides when it is in front, and comes back.
#include "X11Fixture.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace {

class X11TerminalTest : public X11TilingFixture {
protected:
    void SetUp() override
    {
        X11TilingFixture::SetUp();
        // Only the desktop entries of the test: the machine's terminals stay out.
        qputenv("XDG_DATA_DIRS", env.path("system").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", env.path("system/config").toLocal8Bit());
    }
    void TearDown() override
    {
        if (terminal > 0)
            ::kill(terminal, SIGKILL);
        X11TilingFixture::TearDown();
        qunsetenv("XDG_DATA_DIRS");
        qunsetenv("XDG_CONFIG_DIRS");
    }

    // The terminal's windows on the server, by the class the entry gives them.
    QList<xcb_window_t> terminalWindows()
    {
        QList<xcb_window_t> found;
        for (const auto& [pid, info] : WindowInfo::list())
            if (info.title == QLatin1String("Testterminal"))
                found.append(xcb_window_t(*info.id));
        return found;
    }
    // Minimised ones too (the window list leaves them out).
    std::optional<qint32> terminalPid()
    {
        for (const RunningApp& app : workspace().running())
            if (app.bundleId == QLatin1String("org.example.Testterminal.desktop"))
                return app.pid;
        return std::nullopt;
    }

    qint32 terminal = 0;
};

TEST_F(X11TerminalTest, TheDesktopsTerminalStartsHidesAndComesBack)
{
    // A program of its own name, so that the other helpers' windows are not taken for it.
    const QString program = env.path("bin/testterminal");
    QDir().mkpath(env.path("bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral(DELVANE_WINDOW_HELPER), program));
    env.write(".local/share/applications/org.example.Testterminal.desktop",
        ("[Desktop Entry]\nType=Application\nName=Testterminal\nCategories=System;TerminalEmulator;\n"
         "StartupWMClass=testterminal\nExec="
            + program + " --instance testterminal Testterminal 500x400\n")
            .toUtf8());
    // Another program's entry names itself a terminal too; the user's list picks ours.
    env.write("system/applications/other-terminal.desktop",
        "[Desktop Entry]\nType=Application\nName=Anderes\nCategories=TerminalEmulator;\nExec=/bin/false\n");
    env.write(".config/xdg-terminals.list", "org.example.Testterminal.desktop\n");

    const qint32 other = helpers.start({ "Arbeit", "400x300" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(other).size() == 1; }));
    waitUntil([] { return false; }, 0.3);
    session->start();
    ASSERT_TRUE(eventually([&] { return session->live() && placedAsModel(); })) << session->message().toStdString();
    EXPECT_EQ(TilingSession::terminalTitle(), QStringLiteral("Testterminal einblenden oder ausblenden"));

    // Not running: it starts, and is in front.
    session->perform(QStringLiteral("toggle-quake-terminal"));
    ASSERT_TRUE(eventually([&] {
        return terminalWindows().size() == 1 && probe->active() == terminalWindows().first();
    })) << "the terminal did not start";
    const xcb_window_t window = terminalWindows().first();
    terminal = terminalPid().value_or(0);
    ASSERT_GT(terminal, 0) << "the running terminal is not known by its entry";

    // In front: it goes.
    session->perform(QStringLiteral("toggle-quake-terminal"));
    EXPECT_TRUE(eventually([&] { return probe->hidden(window) && probe->active() != window; }));
    // Behind: it comes back, the same one, in front.
    session->perform(QStringLiteral("toggle-quake-terminal"));
    EXPECT_TRUE(eventually([&] { return !probe->hidden(window) && probe->active() == window; }));
    EXPECT_EQ(terminalPid(), terminal) << "a second terminal started";
    waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(terminalWindows().size(), 1);
}

} // namespace
