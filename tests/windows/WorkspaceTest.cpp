#include "base/Subprocess.h"
#include "platform/Platform.h"
#include "platform/real/DesktopEntries.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "windows/WindowInfo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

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
    QList<QStringList> expected; // one argument vector per start; none: the line is refused
};

TEST(DesktopEntriesTest, ExecLinesBecomeArgumentVectors)
{
    const std::vector<CommandCase> cases = {
        { "viewer %U", { "/a b", "/c" }, { { "viewer", "/a b", "/c" } } },
        { "viewer %F", { "file:///a%20b", "https://example.org/x" }, { { "viewer", "/a b" } } },
        { "viewer %U", { "file:///a", "https://example.org/x" },
            { { "viewer", "file:///a", "https://example.org/x" } } },
        // A program that takes one file is started once per file.
        { "viewer %u", { "/a", "/b" }, { { "viewer", "/a" }, { "viewer", "/b" } } },
        { "viewer --file=%f", { "/a", "/b" }, { { "viewer", "--file=/a" }, { "viewer", "--file=/b" } } },
        { "viewer %f", {}, { { "viewer" } } },
        { "viewer %F", {}, { { "viewer" } } },
        { "\"/opt/My App/run\" --name=%c %f", { "/x" }, { { "/opt/My App/run", "--name=Betrachter", "/x" } } },
        { "viewer --level=100%% %d %D %n %N %v %m %i", {}, { { "viewer", "--level=100%", "--icon", "viewer" } } },
        { "viewer %k", {}, { { "viewer", "/usr/share/applications/viewer.desktop" } } },
        { "sh -c \"echo \\\"hi\\\" \\$HOME \\`id\\`\"", {}, { { "sh", "-c", "echo \"hi\" $HOME `id`" } } },
        // Inside quotes a percent sign is no field code, and an empty pair of quotes
        // is an empty argument.
        { "viewer \"%f\" \"\"", { "/a" }, { { "viewer", "%f", "" } } },
        // A file name is one argument, whatever it contains: no shell ever sees it.
        { "viewer %f", { "$(reboot); x `id` | y" }, { { "viewer", "$(reboot); x `id` | y" } } },
        { "viewer", { "/ignored" }, { { "viewer" } } },
        // Lines that are not valid start nothing.
        { "viewer %z", { "/a" }, {} },
        { "viewer \"/open", {}, {} },
        { "viewer %", {}, {} },
        { "", {}, {} },
        { "%f", {}, {} },
    };
    for (const CommandCase& c : cases)
        EXPECT_EQ(DesktopEntries::commands(entry(c.exec), c.arguments), c.expected) << c.exec.toStdString();
}

TEST(DesktopEntriesTest, ValuesLoseTheirEscapes)
{
    TestEnv env;
    env.write("apps/tool.desktop",
        "[Desktop Entry]\nType=Application\nName=Werk\\szeug\nExec=tool \"a\\\\\\\\b\" --x=1\\s2\n"
        "Terminal=true\nPath=/srv/work\nMimeType=text/plain;image/png;\n");
    const auto tool = DesktopEntries::parse(env.path("apps/tool.desktop"));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->name, "Werk zeug");
    EXPECT_EQ(DesktopEntries::command(*tool, {}), (QStringList { "tool", "a\\b", "--x=1", "2" }));
    EXPECT_TRUE(tool->terminal);
    EXPECT_EQ(tool->workingDirectory, "/srv/work");
    EXPECT_EQ(tool->mimeTypes, (QStringList { "text/plain", "image/png" }));
}

TEST(DesktopEntriesTest, ChoosesTheApplicationForAFileType)
{
    TestEnv env;
    auto app = [&env](const QString& id, const QString& types) {
        env.write(".local/share/applications/" + id,
            ("[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + id + " %f\nMimeType=" + types + "\n")
                .toUtf8());
    };
    app("editor.desktop", "text/plain;");
    app("viewer.desktop", "text/plain;image/png;");
    app("paint.desktop", "image/png;");
    env.write(".config/mimeapps.list",
        "[Default Applications]\ntext/plain=gone.desktop;viewer.desktop;\n"
        "[Removed Associations]\nimage/png=viewer.desktop;\n");
    env.write(".local/share/applications/mimeapps.list",
        "[Added Associations]\ntext/csv=editor.desktop;\n[Default Applications]\nimage/png=viewer.desktop\n");
    qputenv("XDG_DATA_DIRS", env.path("nothing").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", env.path("nothing").toLocal8Bit());
    DesktopEntries entries;
    auto handler = [&entries](const QStringList& types) {
        return entries.handlerFor(types).value_or(DesktopEntries::Entry {}).id;
    };
    EXPECT_EQ(handler({ "text/plain" }), "viewer.desktop") << "the first installed default";
    EXPECT_EQ(handler({ "image/png" }), "paint.desktop") << "removed by the user, also as a default below";
    EXPECT_EQ(handler({ "text/csv", "text/plain" }), "editor.desktop") << "an added association";
    EXPECT_EQ(handler({ "text/x-csrc", "text/plain" }), "viewer.desktop") << "the parent type's";
    EXPECT_EQ(handler({ "application/x-nothing" }), "");
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_DIRS");
}

// The desktop's terminal: the user's list, the desktop's own list, the default
// for the terminal scheme, the first terminal emulator, in that order.
TEST(DesktopEntriesTest, ChoosesTheDesktopsTerminal)
{
    struct Case {
        const char* what;
        QMap<QString, QByteArray> files; // under the home folder
        const char* chosen;
    };
    const QByteArray common = "[Desktop Entry]\nType=Application\nExec=term\n";
    const QMap<QString, QByteArray> installed {
        { ".local/share/applications/b-term.desktop", common + "Name=B\nCategories=System;TerminalEmulator;\n" },
        { ".local/share/applications/a-term.desktop", common + "Name=A\nCategories=TerminalEmulator;\n" },
        { ".local/share/applications/hidden-term.desktop",
            common + "Name=Versteckt\nNoDisplay=true\nCategories=TerminalEmulator;\n" },
        { ".local/share/applications/editor.desktop", common + "Name=Editor\nCategories=Utility;\n" },
        { ".local/share/applications/scheme.desktop", common + "Name=Schema\n" },
        { "system/applications/c-term.desktop", common + "Name=C\nCategories=TerminalEmulator;\n" },
    };
    const Case cases[] = {
        { "the first terminal emulator, the user's entries first", {}, "a-term.desktop" },
        { "the user's list, comments and gone entries left out",
            { { ".config/xdg-terminals.list", "# meine Wahl\n gone.desktop\nb-term.desktop:new-window\n" } },
            "b-term.desktop" },
        { "the current desktop's list before the common one",
            { { ".config/xdg-terminals.list", "b-term.desktop\n" },
                { ".config/openbox-xdg-terminals.list", "c-term.desktop\n" } },
            "c-term.desktop" },
        { "the system's list after the user's", { { "system/config/xdg-terminals.list", "c-term.desktop\n" } },
            "c-term.desktop" },
        { "an entry a list names even when it hides itself",
            { { ".config/xdg-terminals.list", "-a-term.desktop\nhidden-term.desktop\n" } }, "hidden-term.desktop" },
        { "the default for the terminal scheme",
            { { ".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/terminal=scheme.desktop\n" } },
            "scheme.desktop" },
        { "a list before the scheme",
            { { ".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/terminal=scheme.desktop\n" },
                { ".config/xdg-terminals.list", "b-term.desktop\n" } },
            "b-term.desktop" },
    };
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    for (const Case& c : cases) {
        TestEnv env;
        for (auto it = installed.cbegin(); it != installed.cend(); ++it)
            env.write(it.key(), it.value());
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            env.write(it.key(), it.value());
        qputenv("XDG_DATA_DIRS", env.path("system").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", env.path("system/config").toLocal8Bit());
        qputenv("XDG_CURRENT_DESKTOP", "Openbox");
        DesktopEntries entries;
        EXPECT_EQ(entries.terminal().value_or(DesktopEntries::Entry {}).id, QString::fromLatin1(c.chosen)) << c.what;
    }
    {
        // No terminal at all.
        TestEnv env;
        env.write(".local/share/applications/editor.desktop", common + "Name=Editor\n");
        qputenv("XDG_DATA_DIRS", env.path("nothing").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", env.path("nothing").toLocal8Bit());
        EXPECT_FALSE(DesktopEntries().terminal());
    }
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_DIRS");
    if (desktop.isNull())
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);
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

// Icons come from desktop entries and the icon theme, found once per name and size.
TEST(X11WorkspaceTest, IconsComeFromTheThemeAndAreKeptByNameAndSize)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    QImage probe(48, 48, QImage::Format_ARGB32);
    probe.fill(QColor(200, 30, 40));
    QDir().mkpath(env.path(".local/share/icons/hicolor/48x48/apps"));
    ASSERT_TRUE(probe.save(env.path(".local/share/icons/hicolor/48x48/apps/delvane-probe.png")));
    QImage page(48, 48, QImage::Format_ARGB32);
    page.fill(QColor(20, 160, 60));
    QDir().mkpath(env.path(".local/share/icons/hicolor/48x48/mimetypes"));
    ASSERT_TRUE(page.save(env.path(".local/share/icons/hicolor/48x48/mimetypes/text-x-generic.png")));
    for (const char* id : { "one", "two" })
        env.write(QStringLiteral(".local/share/applications/delvane-%1.desktop").arg(id),
            "[Desktop Entry]\nType=Application\nName=Probe\nExec=true\nIcon=delvane-probe\n");
    env.write("notes.txt", "text");
    platform().setBackend(Backend::Real);
    Workspace& ws = workspace();

    const QImage one = ws.icon(env.path(".local/share/applications/delvane-one.desktop"), 48);
    ASSERT_EQ(one.size(), QSize(48, 48));
    EXPECT_EQ(one.pixelColor(24, 24), QColor(200, 30, 40));
    // Another entry with the same icon name gets the very same picture.
    const QImage two = ws.icon(env.path(".local/share/applications/delvane-two.desktop"), 48);
    EXPECT_EQ(two.cacheKey(), one.cacheKey());
    // Smaller: the theme's picture scaled.
    EXPECT_EQ(ws.icon(env.path(".local/share/applications/delvane-one.desktop"), 24).size(), QSize(24, 24));
    // A text file has no icon of its own type here, so its generic type's.
    EXPECT_EQ(ws.icon(env.path("notes.txt"), 48).pixelColor(24, 24), QColor(20, 160, 60));

    // Found once: with the theme's file gone, the name and size still give it.
    ASSERT_TRUE(QFile::remove(env.path(".local/share/icons/hicolor/48x48/apps/delvane-probe.png")));
    EXPECT_EQ(ws.icon(env.path(".local/share/applications/delvane-two.desktop"), 48).cacheKey(), one.cacheKey());
    EXPECT_TRUE(ws.icon(env.path("missing.txt"), 48).isNull());
    platform().setBackend(Backend::Sim);
}

class X11OpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        platform().setBackend(Backend::Real);
    }
    void TearDown() override
    {
        for (qint32 pid : helperPids())
            ::kill(pid, SIGTERM);
        platform().setBackend(Backend::Sim);
    }

    // The helper windows on the screen, by title.
    QMap<QString, qint32> shown()
    {
        QMap<QString, qint32> titles;
        for (const auto& [owner, window] : WindowInfo::list())
            titles.insert(window.title, owner);
        return titles;
    }
    QList<qint32> helperPids()
    {
        QList<qint32> pids;
        for (const auto& [owner, window] : WindowInfo::list())
            if (owner != ::getpid())
                pids.append(owner);
        return pids;
    }
    void writeEntry(const QString& id, const QByteArray& name, const QByteArray& exec)
    {
        env.write(".local/share/applications/" + id,
            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    }

    TestEnv env;
    X11Session x11;
};

TEST_F(X11OpenTest, OpeningAnApplicationEntryStartsItsProgram)
{
    writeEntry("delvane-helper.desktop", "Hilfsfenster", "\"" DELVANE_WINDOW_HELPER "\" %c 300x200 %k 200x100");
    const QString path = env.path(".local/share/applications/delvane-helper.desktop");
    const Opened opened = workspace().openFile(path);
    EXPECT_TRUE(opened) << opened.problem.toStdString();
    // The program's own windows: named after the entry and the entry's path.
    ASSERT_TRUE(waitUntil([&] { return shown().contains("Hilfsfenster") && shown().contains(path); }, 10));
    EXPECT_EQ(shown().value("Hilfsfenster"), shown().value(path));
    // Opening it again activates the running program instead of starting another.
    const qint32 pid = shown().value("Hilfsfenster");
    EXPECT_TRUE(workspace().openFile(path));
    waitUntil([] { return false; }, 0.3);
    const QList<qint32> owners = helperPids();
    EXPECT_EQ(owners, (QList<qint32> { pid, pid }));
}

TEST_F(X11OpenTest, OpensAFileWithItsApplicationOrSaysWhy)
{
    writeEntry("delvane-viewer.desktop", "Betrachter", "\"" DELVANE_WINDOW_HELPER "\" %f 300x200");
    writeEntry("kaputt.desktop", "Kaputt", "/nonexistent/kaputt %f");
    env.write(".config/mimeapps.list",
        "[Default Applications]\ntext/plain=delvane-viewer.desktop\nimage/png=kaputt.desktop\n");
    env.write("Notizen/Liste; $(id).txt", "Milch\nBrot\n");
    const QString note = env.path("Notizen/Liste; $(id).txt");
    const Opened opened = workspace().openFile(note);
    EXPECT_TRUE(opened) << opened.problem.toStdString();
    // The file reaches the program as one argument.
    EXPECT_TRUE(waitUntil([&] { return shown().contains(note); }, 10));

    env.write("daten.xyzq", QByteArray("\x00\x01\x02\xff", 4));
    env.write("bild.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    const struct {
        QString path;
        QString problem;
    } failures[] = {
        { env.path("weg.txt"), "„weg.txt“ wurde nicht gefunden." },
        { env.path("daten.xyzq"),
            "Für „daten.xyzq“ (application/octet-stream) ist kein Programm zum Öffnen eingerichtet." },
        { env.path("bild.png"), "„Kaputt“ ließ sich nicht starten, um „bild.png“ zu öffnen." },
    };
    for (const auto& c : failures) {
        const Opened failed = workspace().openFile(c.path);
        EXPECT_FALSE(failed) << c.path.toStdString();
        EXPECT_EQ(failed.problem, c.problem);
    }
}
} // namespace

namespace {
// Web and mail addresses go to the program the desktop names for their scheme,
// one address as one argument; other schemes never go anywhere.
TEST_F(X11OpenTest, WebAndMailAddressesReachTheProgramForTheirScheme)
{
    const QString record = env.path("opened.txt");
    env.write("bin/handler", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n", true);
    writeEntry("delvane-web.desktop", "Netz", QFile::encodeName(env.path("bin/handler")) + " %u");
    env.write(".config/mimeapps.list",
        "[Default Applications]\nx-scheme-handler/https=delvane-web.desktop\n"
        "x-scheme-handler/mailto=delvane-web.desktop\n");
    const QStringList addresses { "https://example.org/a?b=c&d=$(id)", "mailto:anna@example.org?subject=Hallo Welt" };
    for (const QString& address : addresses)
        EXPECT_TRUE(workspace().openUrl(QUrl(address))) << address.toStdString();
    EXPECT_FALSE(workspace().openUrl(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(workspace().openUrl(QUrl("javascript:alert(1)")));
    const auto lines = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    ASSERT_TRUE(waitUntil([&] { return lines().size() >= 2; }, 10)) << lines().join(" | ").toStdString();
    waitUntil([] { return false; }, 0.3);
    ASSERT_EQ(lines().size(), 2) << lines().join(" | ").toStdString();
    // Both started at once: either may write first.
    EXPECT_EQ(
        QSet<QUrl>({ QUrl(lines()[0]), QUrl(lines()[1]) }), QSet<QUrl>({ QUrl(addresses[0]), QUrl(addresses[1]) }));
}
} // namespace
