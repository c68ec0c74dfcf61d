#include "base/Subprocess.h"
#include "platform/Platform.h"
#include "platform/real/DesktopEntries.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "windows/WindowInfo.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
DesktopEntries::Entry entry(const QString& exec, const QString& name = "Betrachter", const QString& icon = "viewer")
{
    DesktopEntries::Entry e;
    e.id = "viewer.desktop";
    e.path = "/usr/share/applications/viewer.desktop";
    e.name = name;
    e.exec = exec;
    e.icon = icon;
    return e;
}

struct CommandCase {
    QString exec;
    QStringList arguments;
    QStringList expected;
};

TEST(DesktopEntriesTest, ExecLinesBecomeArgumentVectors)
{
    const std::vector<CommandCase> cases = {
        { "viewer %U", { "/a b", "/c" }, { "viewer", "/a b", "/c" } },
        { "viewer %u", { "/a", "/b" }, { "viewer", "/a" } },
        { "viewer %F", {}, { "viewer" } },
        { "\"/opt/My App/run\" --name=%c %f", { "/x" }, { "/opt/My App/run", "--name=Betrachter", "/x" } },
        { "viewer --level=100%% %d %i", {}, { "viewer", "--level=100%", "--icon", "viewer" } },
        { "sh -c \"echo \\\"hi\\\"\"", {}, { "sh", "-c", "echo \"hi\"" } },
        // A file name is one argument, whatever it contains: no shell ever sees it.
        { "viewer %f", { "$(reboot); x `id` | y" }, { "viewer", "$(reboot); x `id` | y" } },
        { "viewer", { "/ignored" }, { "viewer" } },
    };
    for (const CommandCase& c : cases)
        EXPECT_EQ(DesktopEntries::command(entry(c.exec), c.arguments), c.expected) << c.exec.toStdString();
}

TEST(DesktopEntriesTest, ParsesTheMainGroupOnly)
{
    TestEnv env;
    env.write("apps/editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Textbearbeitung\n"
        "Exec=editor %F\nIcon=accessories-text-editor\nStartupWMClass=EditorMain\n"
        "[Desktop Action new]\nName=Neues Fenster\nExec=editor --new\n");
    env.write("apps/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n");
    const auto editor = DesktopEntries::parse(env.path("apps/editor.desktop"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, "Textbearbeitung");
    EXPECT_EQ(editor->exec, "editor %F");
    EXPECT_EQ(editor->wmClass, "EditorMain");
    EXPECT_EQ(editor->id, "editor.desktop");
    EXPECT_FALSE(DesktopEntries::parse(env.path("apps/link.desktop")));
}

TEST(DesktopEntriesTest, MatchesRunningProgramsToEntries)
{
    TestEnv env;
    env.write(".local/share/applications/org.example.Paint.desktop",
        "[Desktop Entry]\nType=Application\nName=Paint\nExec=paint-bin %f\n");
    env.write(".local/share/applications/sub/mail.desktop",
        "[Desktop Entry]\nType=Application\nName=Post\nExec=/usr/bin/mailer\nStartupWMClass=MailWindow\n");
    qputenv("XDG_DATA_DIRS", env.path("nothing").toLocal8Bit());
    DesktopEntries entries;
    EXPECT_EQ(
        entries.match("MailWindow", "mailer", "mailer").value_or(DesktopEntries::Entry {}).id, "sub-mail.desktop");
    EXPECT_EQ(entries.match("Paint", "paint", "x").value_or(DesktopEntries::Entry {}).name, "Paint");
    EXPECT_EQ(entries.match("Other", "other", "paint-bin").value_or(DesktopEntries::Entry {}).name, "Paint");
    EXPECT_FALSE(entries.match("Nobody", "nobody", "nobody"));
    EXPECT_TRUE(entries.byId("sub-mail"));
    qunsetenv("XDG_DATA_DIRS");
}

TEST(SimWorkspaceTest, RecordsCallsAndOpensOnlyWebAddresses)
{
    TestEnv env;
    SimWorkspace& ws = simWorkspace();
    ws.addInstalled("com.example.notes", "/Applications/Notes.app", "Notizen");
    EXPECT_TRUE(ws.openUrl(QUrl("https://example.org/a?b=c")));
    EXPECT_FALSE(ws.openUrl(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(ws.openUrl(QUrl("javascript:alert(1)")));
    const auto pid = ws.launch("/Applications/Notes.app");
    ASSERT_TRUE(pid);
    EXPECT_EQ(ws.frontmost().value_or(RunningApp {}).name, "Notizen");
    EXPECT_EQ(ws.application(*pid)->bundleId, "com.example.notes");
    EXPECT_TRUE(ws.reveal({ "/tmp/a.txt" }));
    EXPECT_EQ(ws.calls(),
        (QStringList { "openURL https://example.org/a?b=c", "refuseURL file:///etc/passwd",
            "refuseURL javascript:alert(1)", "launch /Applications/Notes.app", "reveal /tmp/a.txt" }));
    // The application's windows come from the window server.
    simWindowServer().addWindow(*pid, 5, "Notiz", { 0, 0, 300, 200 });
    const auto withWindows = ws.runningWithWindows();
    ASSERT_EQ(withWindows.size(), 1);
    EXPECT_EQ(withWindows[0].windows.value(0).title, "Notiz");
}

TEST(X11WorkspaceTest, LaunchesADesktopEntryAndKnowsItsProcess)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    env.write(".local/share/applications/delvane-helper.desktop",
        QByteArray("[Desktop Entry]\nType=Application\nName=Hilfsfenster\nStartupWMClass=DelvaneHelper\nExec=")
            + DELVANE_WINDOW_HELPER + " %f 300x200\n");
    platform().setBackend(Backend::Real);
    Workspace& ws = workspace();
    const QString path = ws.applicationPath("delvane-helper.desktop");
    EXPECT_EQ(path, env.path(".local/share/applications/delvane-helper.desktop"));
    EXPECT_EQ(ws.applicationName(path), "Hilfsfenster");

    const auto pid = ws.launch(path, { "Gestartet; $(id)" });
    ASSERT_TRUE(pid);
    // The process id is the program's own: its window carries it.
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(*pid).size() == 1; }, 10));
    EXPECT_EQ(WindowInfo::list(*pid).first().second.title, "Gestartet; $(id)");
    // It does not inherit what we ignore (SIGPIPE above all).
    QFile status(QStringLiteral("/proc/%1/status").arg(*pid));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    EXPECT_TRUE(status.readAll().contains("\nSigIgn:\t0000000000000000\n"));
    const auto app = ws.application(*pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleId, "delvane-helper.desktop");
    EXPECT_EQ(app->name, "Hilfsfenster");
    EXPECT_TRUE(waitUntil([&] { return ws.frontmost().value_or(RunningApp {}).pid == *pid; }, 5));

    EXPECT_TRUE(ws.terminate(*pid));
    EXPECT_TRUE(waitUntil([&] { return WindowInfo::list(*pid).isEmpty(); }, 5));
    platform().setBackend(Backend::Sim);
}
} // namespace
