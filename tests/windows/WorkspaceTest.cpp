/*
 * Exercises the reader of desktop entries and the workspace that launches, names and opens things
 * with it, first on plain files and then with live windows. The DesktopEntries tests write entries
 * and lists into a TestEnv folder tree, then ask for argument vectors, handlers, terminals or
 * matches and compare ids. One test drives the simulated workspace and checks its call log. The
 * X11 tests start a display session, switch the platform to the real backend, run a helper program
 * or a small shell script, and poll until its windows or recorded arguments appear. The chosen
 * backend is shared by the whole process, so these tests set it back to the simulated one when
 * they are done.
 */
#include "base/Subprocess.h"
#include "platform/Platform.h"
#include "platform/real/DesktopEntries.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "support/WindowHelpers.h"
#include "support/X11Session.h"
#include "tools/QuickTools.h"
#include "windows/WindowInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {
// Builds an entry by hand, without a file or the parser. The fixed path is what %k expands to;
// name and icon are what %c and %i expand to.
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

// An empty expected list and a list holding one vector differ: {} means nothing is started, { {
// "viewer" } } means one start without arguments.
struct CommandCase {
    // The value as it stands after the file's own escapes are undone, because entry() bypasses the
    // parser. What is left to undo here is the quoting of the Exec line.
    QString exec;
    QStringList arguments;
    QList<QStringList> expected; // one argument vector per start; none: the line is refused
};

TEST(DesktopEntriesTest, ExecLinesBecomeArgumentVectors)
{
    // In the --level row, %% leaves one percent sign, the codes %d to %m vanish without leaving
    // empty arguments, and %i becomes two arguments, --icon and the icon's name. A code glued to
    // text stays glued: --file=%f gives --file=/a.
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
        // What the common desktops' parsers take as well: single quotes keep every
        // character (a percent sign, a double quote, a backslash), a backslash
        // outside quotes takes the next character as it is, and quoted parts join
        // the unquoted ones they touch.
        { "'/opt/My App/run' %f", { "/x" }, { { "/opt/My App/run", "/x" } } },
        { "sh -c 'echo \"%f\" $HOME \\n'", { "/x" }, { { "sh", "-c", "echo \"%f\" $HOME \\n" } } },
        { "viewer don\\'t a' b'\"c d\" ''", {}, { { "viewer", "don't", "a bc d", "" } } },
        // Lines that are not valid start nothing.
        { "viewer %z", { "/a" }, {} },
        { "viewer \"/open", {}, {} },
        { "viewer '/open", {}, {} },
        { "viewer /open\\", {}, {} },
        { "viewer %", {}, {} },
        { "", {}, {} },
        { "%f", {}, {} },
    };
    // The rows have no label, so a failure is reported with its Exec line.
    for (const CommandCase& c : cases)
        EXPECT_EQ(DesktopEntries::commands(entry(c.exec), c.arguments), c.expected) << c.exec.toStdString();
}

// Two layers of escaping are undone in a fixed order: first those of the file's values, then those
// of the Exec line's quotes. Splitting into arguments comes after the first layer.
TEST(DesktopEntriesTest, ValuesLoseTheirEscapes)
{
    TestEnv env;
    // The literal's eight backslashes are four in the file, two after the value's escapes are
    // undone, and one after the quotes are: a\b. The compiler's own halving comes first, so count
    // carefully when changing this text.
    env.write("apps/tool.desktop",
        "[Desktop Entry]\nType=Application\nName=Werk\\szeug\nExec=tool \"a\\\\\\\\b\" --x=1\\s2\n"
        "Terminal=true\nPath=/srv/work\nMimeType=text/plain;image/png;\n");
    const auto tool = DesktopEntries::parse(env.path("apps/tool.desktop"));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->name, "Werk zeug");
    // The \s in --x=1\s2 is already a space when the line is split, so it parts two arguments
    // instead of joining them.
    EXPECT_EQ(DesktopEntries::command(*tool, {}), (QStringList { "tool", "a\\b", "--x=1", "2" }));
    EXPECT_TRUE(tool->terminal);
    EXPECT_EQ(tool->workingDirectory, "/srv/work");
    // The closing semicolon ends the last type; it does not begin an empty third one.
    EXPECT_EQ(tool->mimeTypes, (QStringList { "text/plain", "image/png" }));
}

// Two association lists are in play, and the one under .config ranks above the one beside the
// entries. Types are tried in the order given, so a more specific type is passed first and its
// parent after it.
TEST(DesktopEntriesTest, ChoosesTheApplicationForAFileType)
{
    TestEnv env;
    // The id serves as name and program too, so one string identifies the entry wherever it turns
    // up.
    auto app = [&env](const QString& id, const QString& types) {
        env.write(".local/share/applications/" + id,
            ("[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + id + " %f\nMimeType=" + types + "\n")
                .toUtf8());
    };
    app("editor.desktop", "text/plain;");
    app("viewer.desktop", "text/plain;image/png;");
    app("paint.desktop", "image/png;");
    // gone.desktop has no file, so the search has to go on to the second default. The removal of
    // viewer.desktop for image/png also has to hold against the lower list, which names it as the
    // default.
    env.write(".config/mimeapps.list",
        "[Default Applications]\ntext/plain=gone.desktop;viewer.desktop;\n"
        "[Removed Associations]\nimage/png=viewer.desktop;\n");
    // None of the entries claims text/csv itself; this added association is the one link between
    // that type and the editor.
    env.write(".local/share/applications/mimeapps.list",
        "[Added Associations]\ntext/csv=editor.desktop;\n[Default Applications]\nimage/png=viewer.desktop\n");
    DesktopEntries entries;
    // No handler becomes an empty id, so that a miss can be compared as a string like the hits.
    auto handler = [&entries](const QStringList& types) {
        return entries.handlerFor(types).value_or(DesktopEntries::Entry {}).id;
    };
    EXPECT_EQ(handler({ "text/plain" }), "viewer.desktop") << "the first installed default";
    EXPECT_EQ(handler({ "image/png" }), "paint.desktop") << "removed by the user, also as a default below";
    // text/plain alone would give viewer.desktop. The editor answers because text/csv comes first
    // in the list and an association for it is enough.
    EXPECT_EQ(handler({ "text/csv", "text/plain" }), "editor.desktop") << "an added association";
    EXPECT_EQ(handler({ "text/x-csrc", "text/plain" }), "viewer.desktop") << "the parent type's";
    EXPECT_EQ(handler({ "application/x-nothing" }), "");
}

// The desktop's terminal: the user's list, the desktop's own list, the default
// for the terminal scheme, the first terminal emulator, in that order.
TEST(DesktopEntriesTest, ChoosesTheDesktopsTerminal)
{
    // The files of a case are laid on top of the installed entries below, so a case with no files
    // shows what is chosen without lists or defaults.
    struct Case {
        const char* what;
        QMap<QString, QByteArray> files; // under the home folder
        const char* chosen;
    };
    // Ends with a line break and opens no further group, so what is appended still belongs to the
    // main group.
    const QByteArray common = "[Desktop Entry]\nType=Application\nExec=term\n";
    // Three entries are there to be passed over: one hides itself, one is no terminal, and
    // scheme.desktop lacks the category, so it can be reached through the scheme's default. c-term
    // lies in the system folder and ranks behind the user's two.
    const QMap<QString, QByteArray> installed {
        { ".local/share/applications/b-term.desktop", common + "Name=B\nCategories=System;TerminalEmulator;\n" },
        { ".local/share/applications/a-term.desktop", common + "Name=A\nCategories=TerminalEmulator;\n" },
        { ".local/share/applications/hidden-term.desktop",
            common + "Name=Versteckt\nNoDisplay=true\nCategories=TerminalEmulator;\n" },
        { ".local/share/applications/editor.desktop", common + "Name=Editor\nCategories=Utility;\n" },
        { ".local/share/applications/scheme.desktop", common + "Name=Schema\n" },
        { "system/applications/c-term.desktop", common + "Name=C\nCategories=TerminalEmulator;\n" },
    };
    // A list line may carry an action after a colon: b-term.desktop:new-window still chooses
    // b-term. The line with a leading minus does not choose a-term, so the next one, hidden-term,
    // is taken despite its NoDisplay=true. The prefix in openbox-xdg-terminals.list is the current
    // desktop's name in lower case.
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
        // A new environment per case keeps the lists of one case from deciding the next.
        TestEnv env;
        for (auto it = installed.cbegin(); it != installed.cend(); ++it)
            env.write(it.key(), it.value());
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            env.write(it.key(), it.value());
        // These point into this case's own folder, so they are set anew in the loop and before the
        // entries are read. They also keep terminals installed on the machine from being chosen.
        qputenv("XDG_DATA_DIRS", env.path("system").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", env.path("system/config").toLocal8Bit());
        qputenv("XDG_CURRENT_DESKTOP", "Openbox");
        DesktopEntries entries;
        EXPECT_EQ(entries.terminal().value_or(DesktopEntries::Entry {}).id, QString::fromLatin1(c.chosen)) << c.what;
    }
    {
        // No terminal at all.
        TestEnv env;
        // The one entry there is has no terminal category, so the answer must be nothing rather
        // than just some entry.
        env.write(".local/share/applications/editor.desktop", common + "Name=Editor\n");
        qputenv("XDG_DATA_DIRS", env.path("nothing").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", env.path("nothing").toLocal8Bit());
        EXPECT_FALSE(DesktopEntries().terminal());
    }
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_DIRS");
    // A null value means the variable was not set at all, which is different from set but empty;
    // writing an empty value back would turn the first into the second.
    if (desktop.isNull())
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);
}

// parse() gives an entry for Type=Application and nothing for a link. Name[de] wins over the plain
// Name, so the expected texts are those of a German locale.
TEST(DesktopEntriesTest, ParsesTheMainGroupOnly)
{
    TestEnv env;
    // The action group repeats the keys Name and Exec on purpose. Were its lines read as part of
    // the main group, the name would come out as "Neues Fenster" and the command as "editor
    // --new".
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
    // Without an id passed in, parse() takes the file's own name; the folder apps is not part of
    // it.
    EXPECT_EQ(editor->id, "editor.desktop");
    EXPECT_FALSE(DesktopEntries::parse(env.path("apps/link.desktop")));
}

// A window belongs to an entry by the entry's StartupWMClass, by its desktop id, or
// by the program file the entry starts (with the script an interpreter runs) — never
// by a name that merely looks alike.
TEST(DesktopEntriesTest, MatchesRunningProgramsToEntries)
{
    TestEnv env;
    // Callers pass everything below the Type line, so a case can leave out StartupWMClass and be
    // matched by other means.
    auto app = [&env](const QString& id, const QByteArray& lines) {
        env.write(".local/share/applications/" + id, "[Desktop Entry]\nType=Application\n" + lines);
    };
    env.write("bin/paint-bin", "#!/bin/sh\n", true);
    // From here on one program file goes by two names. The path of the executable cannot tell them
    // apart, so the first argument has to.
    QFile::link(env.path("bin/paint-bin"), env.path("bin/sketch"));
    env.write("bin/python", "#!/bin/sh\n", true);
    env.write("bin/tool.py", "print()\n");
    const QString bin = env.path("bin");
    app("org.example.Paint.desktop", "Name=Paint\nExec=paint-bin %f\n");
    // An entry in a subfolder has the folder in its id, joined by a dash: sub/mail.desktop is
    // known as sub-mail.desktop.
    app("sub/mail.desktop", "Name=Post\nExec=/usr/bin/mailer\nStartupWMClass=MailWindow\n");
    // Its program shares the file name xmessage with /usr/bin/xmessage in the cases below, but not
    // the folder, so the two must not match.
    app("zeiger.desktop", "Name=Datei Zeiger\nExec=/opt/zeiger/xmessage -center\n");
    app("skript.desktop", "Name=Skript\nExec=python " + bin.toUtf8() + "/tool.py %f\n");
    app("sketch.desktop", "Name=Skizze\nExec=sketch\n");
    const QByteArray oldPath = qgetenv("PATH");
    // Several Exec lines name a bare program such as paint-bin, python or sketch. They resolve
    // through PATH, so it has to hold the test's bin folder before the entries are matched.
    qputenv("PATH", (bin + ":/usr/bin:/bin").toLocal8Bit());

    // The arguments include the program's own name as the first item. For python the executable
    // alone says nothing: with tool.py as the second item the script's entry matches, with
    // other.py none does. In the row with "Post", the instance mailwindow equals the class
    // MailWindow except for case.
    const struct {
        QString wmClass, instance, executable;
        QStringList arguments;
        QString expected; // the entry's id; empty: none
    } cases[] = {
        { "MailWindow", "mailer", "/usr/bin/mailer", {}, "sub-mail.desktop" },
        { "Post", "mailwindow", "", {}, "sub-mail.desktop" },
        { "org.example.Paint", "org.example.paint", "", {}, "org.example.Paint.desktop" },
        { "Other", "other", bin + "/paint-bin", { "paint-bin", "a.png" }, "org.example.Paint.desktop" },
        { "Tk", "tk", bin + "/python", { "python", bin + "/tool.py", "a.txt" }, "skript.desktop" },
        // One program file under two names: the entry's name decides.
        { "Other", "other", bin + "/paint-bin", { bin + "/sketch" }, "sketch.desktop" },
        // Alike, not the same.
        { "Paint", "paint", "/usr/bin/other", {}, "" },
        { "Xmessage", "xmessage", "/usr/bin/xmessage", { "xmessage", "hallo" }, "" },
        { "Tk", "tk", bin + "/python", { "python", bin + "/other.py" }, "" },
        { "Nobody", "nobody", "", {}, "" },
    };
    DesktopEntries entries;
    for (const auto& c : cases)
        EXPECT_EQ(entries.match(c.wmClass, c.instance, c.executable, c.arguments).value_or(DesktopEntries::Entry {}).id,
            c.expected)
            << c.wmClass.toStdString() << " " << c.executable.toStdString();
    // The id is accepted without its .desktop ending as well.
    EXPECT_TRUE(entries.byId("sub-mail"));
    // PATH belongs to the whole process, so later tests would otherwise look for programs in this
    // test's folder.
    qputenv("PATH", oldPath);
}

// Of several candidates the first in order answers: a class before a desktop id,
// and of entries with the same class (in any case) the first by folder, then by
// name; also when the entries were read on a thread of their own.
TEST(DesktopEntriesTest, TheFirstCandidateAnswers)
{
    TestEnv env;
    // All entries start the same program and match() gets no executable below, so class and id
    // alone decide.
    auto app = [&env](const QString& path, const QByteArray& lines) {
        env.write(path, "[Desktop Entry]\nType=Application\nExec=/bin/true\n" + lines);
    };
    // Three spellings of one class are spread over two folders. c-viewer is written before
    // b-viewer so that the order of writing does not happen to agree with the expected order by
    // name.
    app(".local/share/applications/c-viewer.desktop", "Name=C\nStartupWMClass=VIEWER\n");
    app(".local/share/applications/b-viewer.desktop", "Name=B\nStartupWMClass=Viewer\n");
    app(".local/share/applications/viewer.desktop", "Name=Id\n");
    app("system/share/applications/a-viewer.desktop", "Name=A\nStartupWMClass=viewer\n");
    // Has the same id as the entry in the home folder and is hidden by it, which is why five files
    // make four entries.
    app("system/share/applications/b-viewer.desktop", "Name=Overridden\nStartupWMClass=Viewer\n");
    // "Viewer" fits the class of a, b and c. The home folder goes first, which leaves b and c, and
    // b comes first by name; viewer.desktop, which fits by id, loses to any class. "a-viewer" is
    // nobody's class, so there the id answers.
    const struct {
        const char *wmClass, *instance, *expected;
    } cases[] = {
        { "Viewer", "viewer", "b-viewer.desktop" },
        { "Anders", "viewer", "b-viewer.desktop" },
        { "vIeWeR", "", "b-viewer.desktop" },
        { "Anders", "a-viewer", "a-viewer.desktop" },
        { "Anders", "anders", "" },
    };
    for (bool early : { false, true }) {
        DesktopEntries entries;
        // The lookups follow at once, without waiting, so they must give the same answers even if
        // the reading has not finished.
        if (early)
            entries.preload();
        for (const auto& c : cases)
            EXPECT_EQ(entries.match(c.wmClass, c.instance, QString()).value_or(DesktopEntries::Entry {}).id,
                QString::fromLatin1(c.expected))
                << c.wmClass << " " << c.instance << (early ? " (read ahead)" : "");
        // The name tells which of the two files with this id was kept: "B" from the home folder,
        // not "Overridden".
        EXPECT_EQ(entries.byId("b-viewer")->name, "B");
        EXPECT_EQ(entries.entries().size(), 4u);
    }
}

// The entries are kept packed; what a lookup gives back is what the file says,
// field by field, for texts of every length and kind, lists, actions and flags.
TEST(DesktopEntriesTest, KeptEntriesGiveBackWhatTheFilesSay)
{
    TestEnv env;
    // 200 two-byte letters and 5 plain ones: 205 characters but 405 bytes in UTF-8. Together with
    // the 300-byte Exec line below, this covers texts whose length does not fit in a single byte.
    const QString longName = QString(200, QChar(u'ä')) + QStringLiteral(" Ende");
    // The texts cover an empty value, a character outside the 16-bit range, an escaped line break
    // and long strings. Of the three actions listed, leer has no group of its own. The type
    // text/plain-x begins with text/plain, to catch a search that compares parts of the list.
    const struct {
        const char* id;
        QByteArray lines;
    } files[] = {
        { "plain.desktop", "Name=Einfach\nExec=plain\n" },
        { "full.desktop",
            "Name=Full\nName[de]=Vollständig 🎨\nExec=full --x=\"a b\" %U\nIcon=full-icon\nStartupWMClass=FullWin\n"
            "Path=/srv/arbeit\nTerminal=true\nSingleMainWindow=true\nMimeType=text/plain;image/png;\n"
            "Categories=Utility;TerminalEmulator;\nActions=neu;leer;privat;\n"
            "[Desktop Action neu]\nExec=full --new;now\n[Desktop Action privat]\nExec=full --private\n" },
        { "hidden.desktop", "Name=Zeile\\nzwei\nNoDisplay=true\nExec=hidden\nMimeType=text/plain-x;\n" },
        { "long.desktop", "Name=" + longName.toUtf8() + "\nExec=" + QByteArray(300, 'x') + "\n" },
        { "empty.desktop", "Name=\nExec=\n" },
    };
    for (const auto& file : files)
        env.write(
            QStringLiteral(".local/share/applications/") + file.id, "[Desktop Entry]\nType=Application\n" + file.lines);

    // A field added to the entry must be added here too; otherwise a loss of it in the packed form
    // would go unnoticed.
    const auto same = [](const DesktopEntries::Entry& a, const DesktopEntries::Entry& b) {
        return a.id == b.id && a.path == b.path && a.name == b.name && a.exec == b.exec && a.icon == b.icon
            && a.wmClass == b.wmClass && a.workingDirectory == b.workingDirectory && a.mimeTypes == b.mimeTypes
            && a.categories == b.categories && a.terminal == b.terminal && a.hidden == b.hidden
            && a.singleMainWindow == b.singleMainWindow && a.actions == b.actions && a.actionExec == b.actionExec;
    };
    DesktopEntries entries;
    // The entry with empty Name and Exec counts as well.
    EXPECT_EQ(entries.count(), std::size(files));
    for (const auto& file : files) {
        const QString path = env.path(QStringLiteral(".local/share/applications/") + file.id);
        // Reading the file directly gives the reference, free of the packed form; the two lookups
        // below are measured against it. The id is passed in so that it equals the one the lookup
        // uses.
        const auto parsed = DesktopEntries::parse(path, QString::fromLatin1(file.id));
        ASSERT_TRUE(parsed) << file.id;
        const auto byId = entries.byId(QString::fromLatin1(file.id));
        const auto byPath = entries.byPath(path);
        // Both are dereferenced next, so a miss has to end the test here.
        ASSERT_TRUE(byId && byPath) << file.id;
        EXPECT_TRUE(same(*byId, *parsed)) << file.id;
        EXPECT_TRUE(same(*byPath, *parsed)) << file.id;
    }
    const auto full = entries.byId(QStringLiteral("full"));
    EXPECT_EQ(full->name, QStringLiteral("Vollständig 🎨"));
    // leer is dropped because no group describes it, and the order of the remaining two is that of
    // the Actions line.
    EXPECT_EQ(full->actions, (QStringList { "neu", "privat" }));
    // The semicolon separates items in lists such as Actions, but in a command it is plain text.
    EXPECT_EQ(full->actionExec.value("neu"), "full --new;now");
    EXPECT_TRUE(full->terminal && full->singleMainWindow && !full->hidden);
    EXPECT_EQ(entries.byId(QStringLiteral("long"))->name, longName);
    EXPECT_EQ(entries.byId(QStringLiteral("hidden"))->name, "Zeile\nzwei");
    // A type is one item of the list, never a part of one.
    EXPECT_FALSE(entries.handlerFor({ QStringLiteral("text/plain-") }));
    // This entry has NoDisplay=true and is still found for its type: being hidden does not stop it
    // from opening files.
    EXPECT_EQ(
        entries.handlerFor({ QStringLiteral("text/plain-x") }).value_or(DesktopEntries::Entry {}).id, "hidden.desktop");
    EXPECT_EQ(
        entries.handlerFor({ QStringLiteral("image/png") }).value_or(DesktopEntries::Entry {}).id, "full.desktop");
    EXPECT_FALSE(entries.byId(QStringLiteral("fehlt")));
}

// The simulated workspace writes down what it is asked to do, so the order and the outcome of the
// calls can be compared as one list.
TEST(SimWorkspaceTest, RecordsCallsAndOpensOnlyWebAddresses)
{
    TestEnv env;
    SimWorkspace& ws = simWorkspace();
    // Gives the path a bundle id and a name, which the launched program is then expected to carry.
    ws.addInstalled("com.example.notes", "/Applications/Notes.app", "Notizen");
    EXPECT_TRUE(ws.openUrl(QUrl("https://example.org/a?b=c")));
    EXPECT_FALSE(ws.openUrl(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(ws.openUrl(QUrl("javascript:alert(1)")));
    const auto pid = ws.launch("/Applications/Notes.app");
    ASSERT_TRUE(pid);
    EXPECT_EQ(ws.frontmost().value_or(RunningApp {}).name, "Notizen");
    EXPECT_EQ(ws.application(*pid)->bundleId, "com.example.notes");
    EXPECT_TRUE(ws.reveal({ "/tmp/a.txt" }));
    // The log is compared whole. A refused address leaves a line of its own, while addInstalled()
    // and the queries for the front application leave none.
    EXPECT_EQ(ws.calls(),
        (QStringList { "openURL https://example.org/a?b=c", "refuseURL file:///etc/passwd",
            "refuseURL javascript:alert(1)", "launch /Applications/Notes.app", "reveal /tmp/a.txt" }));
    // The application's windows come from the window server.
    simWindowServer().addWindow(*pid, 5, "Notiz", { 0, 0, 300, 200 });
    const auto withWindows = ws.runningWithWindows();
    ASSERT_EQ(withWindows.size(), 1);
    // value(0) gives an empty window if the list is empty, so a missing window fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(withWindows[0].windows.value(0).title, "Notiz");
}

TEST(X11WorkspaceTest, LaunchesADesktopEntryAndKnowsItsProcess)
{
    TestEnv env;
    X11Session x11;
    // The session has to be running before the real backend is chosen, which then works on this
    // display.
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    // The argument given at launch takes the place of %f and becomes the window's title, which
    // makes it visible from outside what the program received.
    env.write(".local/share/applications/delvane-helper.desktop",
        QByteArray("[Desktop Entry]\nType=Application\nName=Hilfsfenster\nStartupWMClass=DelvaneHelper\nExec=")
            + DELVANE_WINDOW_HELPER + " %f 300x200\n");
    platform().setBackend(Backend::Real);
    Workspace& ws = workspace();
    const QString path = ws.applicationPath("delvane-helper.desktop");
    EXPECT_EQ(path, env.path(".local/share/applications/delvane-helper.desktop"));
    EXPECT_EQ(ws.applicationName(path), "Hilfsfenster");

    // A shell would cut this at the semicolon and run id. Arriving unchanged as the title, it
    // shows that the text reached the program as a single argument.
    const auto pid = ws.launch(path, { "Gestartet; $(id)" });
    ASSERT_TRUE(pid);
    // The process id is the program's own: its window carries it.
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(*pid).size() == 1; }, 10));
    EXPECT_EQ(WindowInfo::list(*pid).first().second.title, "Gestartet; $(id)");
    // It does not inherit what we ignore (SIGPIPE above all).
    QFile status(QStringLiteral("/proc/%1/status").arg(*pid));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    // The mask has one bit per signal, and signal n is bit n-1. An ignored SIGPIPE, number 13,
    // would show as 0000000000001000. The line breaks and the name in the search text keep it from
    // matching the mask of another line.
    EXPECT_TRUE(status.readAll().contains("\nSigIgn:\t0000000000000000\n"));
    // Goes the way back, from a running process to the entry it belongs to.
    const auto app = ws.application(*pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleId, "delvane-helper.desktop");
    EXPECT_EQ(app->name, "Hilfsfenster");
    // Focus arrives through the display server some time after the window does, so this is polled,
    // not read once.
    EXPECT_TRUE(waitUntil([&] { return ws.frontmost().value_or(RunningApp {}).pid == *pid; }, 5));

    EXPECT_TRUE(ws.terminate(*pid));
    // terminate() reports that the request was made; the window goes away later.
    EXPECT_TRUE(waitUntil([&] { return WindowInfo::list(*pid).isEmpty(); }, 5));
    platform().setBackend(Backend::Sim);
}

// Icons come from desktop entries and the icon theme, found once per name and size.
TEST(X11WorkspaceTest, IconsComeFromTheThemeAndAreKeptByNameAndSize)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    // One plain colour per picture: the pixel in the middle then tells which file an icon came
    // from, even after scaling.
    QImage probe(48, 48, QImage::Format_ARGB32);
    probe.fill(QColor(200, 30, 40));
    // Saving an image does not create missing folders, so they have to be there first.
    QDir().mkpath(env.path(".local/share/icons/hicolor/48x48/apps"));
    ASSERT_TRUE(probe.save(env.path(".local/share/icons/hicolor/48x48/apps/delvane-probe.png")));
    QImage page(48, 48, QImage::Format_ARGB32);
    page.fill(QColor(20, 160, 60));
    QDir().mkpath(env.path(".local/share/icons/hicolor/48x48/mimetypes"));
    ASSERT_TRUE(page.save(env.path(".local/share/icons/hicolor/48x48/mimetypes/text-x-generic.png")));
    // Two different entries with one icon name, to tell keeping by name from keeping by entry.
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
    // Equal cache keys mean that both images share the same data. A second load of the same file
    // would look alike but have another key.
    EXPECT_EQ(two.cacheKey(), one.cacheKey());
    // Smaller: the theme's picture scaled.
    EXPECT_EQ(ws.icon(env.path(".local/share/applications/delvane-one.desktop"), 24).size(), QSize(24, 24));
    // A text file has no icon of its own type here, so its generic type's.
    EXPECT_EQ(ws.icon(env.path("notes.txt"), 48).pixelColor(24, 24), QColor(20, 160, 60));

    // Found once: with the theme's file gone, the name and size still give it.
    ASSERT_TRUE(QFile::remove(env.path(".local/share/icons/hicolor/48x48/apps/delvane-probe.png")));
    // delvane-two has been asked for before, but the key compared is that of the first picture, so
    // the kept one must still be in use.
    EXPECT_EQ(ws.icon(env.path(".local/share/applications/delvane-two.desktop"), 48).cacheKey(), one.cacheKey());
    // A file that does not exist gets no picture at all, not the generic one of its ending.
    EXPECT_TRUE(ws.icon(env.path("missing.txt"), 48).isNull());
    platform().setBackend(Backend::Sim);
}

// Gives its tests a display, the real backend and a way to see which windows exist. Programs
// started by a test are not tracked by it; they are found again through the windows they own and
// ended that way.
class X11OpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        platform().setBackend(Backend::Real);
    }
    void TearDown() override
    {
        // Runs while the real backend is still set, since the programs are looked up by their
        // windows on this display. A program with two windows is in the list twice and simply gets
        // the signal twice.
        for (qint32 pid : helperPids())
            ::kill(pid, SIGTERM);
        platform().setBackend(Backend::Sim);
    }

    // The helper windows on the screen, by title.
    QMap<QString, qint32> shown()
    {
        // Windows with the same title fall together, and the one listed last gives the process id.
        // Tests that count windows use helperPids() for that reason.
        QMap<QString, qint32> titles;
        for (const auto& [owner, window] : WindowInfo::list())
            titles.insert(window.title, owner);
        return titles;
    }
    // One item per window, not per process: a program showing two windows appears twice.
    QList<qint32> helperPids()
    {
        QList<qint32> pids;
        for (const auto& [owner, window] : WindowInfo::list())
            if (owner != ::getpid())
                pids.append(owner);
        return pids;
    }
    // The command goes into the file as it is, so a caller whose program path may hold spaces has
    // to quote it.
    void writeEntry(const QString& id, const QByteArray& name, const QByteArray& exec)
    {
        env.write(".local/share/applications/" + id,
            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    }

    // Declared before the session and therefore destroyed after it, so the folders outlast the
    // display that was started in them.
    TestEnv env;
    X11Session x11;
};

TEST_F(X11OpenTest, OpeningAnApplicationEntryStartsItsProgram)
{
    // Expands to two pairs of title and size, so one start shows two windows: one named after the
    // entry, one after the entry's path.
    writeEntry("delvane-helper.desktop", "Hilfsfenster", "\"" DELVANE_WINDOW_HELPER "\" %c 300x200 %k 200x100");
    const QString path = env.path(".local/share/applications/delvane-helper.desktop");
    const Opened opened = workspace().openFile(path);
    EXPECT_TRUE(opened) << opened.problem.toStdString();
    // The program's own windows: named after the entry and the entry's path.
    ASSERT_TRUE(waitUntil([&] { return shown().contains("Hilfsfenster") && shown().contains(path); }, 10));
    // The same owner for both windows shows that a single process was started.
    EXPECT_EQ(shown().value("Hilfsfenster"), shown().value(path));
    // Opening it again activates the running program instead of starting another.
    const qint32 pid = shown().value("Hilfsfenster");
    EXPECT_TRUE(workspace().openFile(path));
    // A condition that is never met makes this a plain pause. That no second program starts cannot
    // be polled for, so a wrongly started one gets 0.3 seconds to show its windows.
    waitUntil([] { return false; }, 0.3);
    const QList<qint32> owners = helperPids();
    // Two windows of one process. A second start would add further items with another id.
    EXPECT_EQ(owners, (QList<qint32> { pid, pid }));
}

// An Exec line in single quotes, as the desktops' own parsers take it, starts its
// program with the quoted words whole.
TEST_F(X11OpenTest, AnExecLineInSingleQuotesStartsItsProgram)
{
    // The program's path is quoted in the same way as its argument. If the words were parted at
    // the space, no window would bear the full title.
    writeEntry("delvane-quoted.desktop", "Gequotet", "'" DELVANE_WINDOW_HELPER "' 'Mit Leerzeichen' 300x200");
    const Opened opened = workspace().openFile(env.path(".local/share/applications/delvane-quoted.desktop"));
    EXPECT_TRUE(opened) << opened.problem.toStdString();
    EXPECT_TRUE(waitUntil([&] { return shown().contains("Mit Leerzeichen"); }, 20));
}

TEST_F(X11OpenTest, OpensAFileWithItsApplicationOrSaysWhy)
{
    writeEntry("delvane-viewer.desktop", "Betrachter", "\"" DELVANE_WINDOW_HELPER "\" %f 300x200");
    // The entry itself is valid but its program does not exist, which leads to the third of the
    // failures below.
    writeEntry("kaputt.desktop", "Kaputt", "/nonexistent/kaputt %f");
    env.write(".config/mimeapps.list",
        "[Default Applications]\ntext/plain=delvane-viewer.desktop\nimage/png=kaputt.desktop\n");
    // A space, a semicolon and a shell substitution in one file name; any splitting or expanding
    // on the way would change the window's title.
    env.write("Notizen/Liste; $(id).txt", "Milch\nBrot\n");
    const QString note = env.path("Notizen/Liste; $(id).txt");
    const Opened opened = workspace().openFile(note);
    EXPECT_TRUE(opened) << opened.problem.toStdString();
    // The file reaches the program as one argument.
    EXPECT_TRUE(waitUntil([&] { return shown().contains(note); }, 10));

    // The length is given because the content starts with a zero byte, at which a plain C string
    // would end.
    env.write("daten.xyzq", QByteArray("\x00\x01\x02\xff", 4));
    env.write("bild.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    // The failures fall at three successive stages: the file is not there, its type has no
    // program, the program does not start. Each has its own sentence, which names the file by its
    // last part without the folder.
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
        // The sentences are meant for the user, so they are compared word for word; a change in
        // wording has to be made here too.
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
    // The script appends its arguments one per line. An address broken into two arguments would
    // therefore show up as an additional line.
    env.write("bin/handler", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n", true);
    writeEntry("delvane-web.desktop", "Netz", QFile::encodeName(env.path("bin/handler")) + " %u");
    env.write(".config/mimeapps.list",
        "[Default Applications]\nx-scheme-handler/https=delvane-web.desktop\n"
        "x-scheme-handler/mailto=delvane-web.desktop\n");
    // One address holds characters a shell would act on, the other a space. Both have to arrive
    // whole.
    const QStringList addresses { "https://example.org/a?b=c&d=$(id)", "mailto:anna@example.org?subject=Hallo Welt" };
    for (const QString& address : addresses)
        EXPECT_TRUE(workspace().openUrl(QUrl(address))) << address.toStdString();
    // The refusal shows in the result here, and again in the count of recorded lines further down.
    EXPECT_FALSE(workspace().openUrl(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(workspace().openUrl(QUrl("javascript:alert(1)")));
    // Until a handler has written something the file does not exist, which counts as no lines yet
    // rather than as an error.
    const auto lines = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    ASSERT_TRUE(waitUntil([&] { return lines().size() >= 2; }, 10)) << lines().join(" | ").toStdString();
    // Reaching two lines does not rule out a third on its way, so the exact count is taken after a
    // short pause.
    waitUntil([] { return false; }, 0.3);
    ASSERT_EQ(lines().size(), 2) << lines().join(" | ").toStdString();
    // Both started at once: either may write first.
    EXPECT_EQ(
        QSet<QUrl>({ QUrl(lines()[0]), QUrl(lines()[1]) }), QSet<QUrl>({ QUrl(addresses[0]), QUrl(addresses[1]) }));
}
} // namespace

namespace {
// On the desktop a window takes the name of its own entry only, never that of an
// entry that merely looks alike: a tiling exclusion of that entry, the process list
// and the tracker would all take it for the other program.
TEST(X11WorkspaceTest, AWindowTakesTheNameOfItsOwnEntryOnly)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    // Resolves links, so that the entry written below names the program file itself.
    const QByteArray helper = QFileInfo(DELVANE_WINDOW_HELPER).canonicalFilePath().toUtf8();
    // In the first two cases no entry may match, and the name falls back to the window's class,
    // DelvaneHelper. In the other three an entry matches by program file, by id except for case,
    // and by StartupWMClass.
    const struct {
        const char* id;
        QByteArray lines;
        QString name; // what the helper's window is called
    } cases[] = {
        // The last part of the id is the window's class.
        { "org.example.DelvaneHelper.desktop", "Name=Datei Zeiger\nExec=/opt/zeiger/run\n", "DelvaneHelper" },
        // A program file of the same name, elsewhere.
        { "zeiger.desktop", "Name=Datei Zeiger\nExec=/opt/zeiger/delvane_window_helper %f\n", "DelvaneHelper" },
        // The program file itself, the desktop id, the class.
        { "hilfe.desktop", "Name=Hilfsfenster\nExec=\"" + helper + "\" Hilfe 300x200\n", "Hilfsfenster" },
        { "delvanehelper.desktop", "Name=Helfer\nExec=/opt/elsewhere/run\n", "Helfer" },
        { "fenster.desktop", "Name=Fenster\nExec=/opt/elsewhere/run\nStartupWMClass=DelvaneHelper\n", "Fenster" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The entry of the previous case would still match the same window, so the folder is
        // emptied before the next one is written.
        QDir(env.path(".local/share/applications")).removeRecursively();
        env.write(QStringLiteral(".local/share/applications/") + c.id, "[Desktop Entry]\nType=Application\n" + c.lines);
        // Chosen once the case's entry is in place and given up at the end of the case, so that no
        // case works with the real backend of the one before.
        platform().setBackend(Backend::Real);
        WindowHelpers helpers { QStringLiteral(DELVANE_WINDOW_HELPER) };
        // The title "Hilfe" is none of the expected names, so a name taken from the title would
        // fail in every case.
        const qint32 pid = helpers.start({ "Hilfe", "300x200" });
        std::optional<RunningApp> app;
        ASSERT_TRUE(waitUntil(
            [&] {
                // Kept outside the lambda so that the answer that ended the waiting is the one
                // examined. The process may be known before it has a window, hence the wait for
                // regular.
                app = workspace().application(pid);
                return app && app->regular;
            },
            20));
        EXPECT_EQ(app->name, c.name);
        platform().setBackend(Backend::Sim);
    }
}

// App icons follow the icon theme rules: the user's theme, the themes it inherits,
// hicolor, the pixmaps folder, and a generic application icon when none has one.
TEST(X11WorkspaceTest, AppIconsFollowTheIconThemeRules)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    // Creates the folder as well, since saving does not. A failed save ends this lambda and marks
    // the test as failed, but does not leave the test itself.
    auto icon = [&env](const QString& file, int size, QColor colour) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        QDir().mkpath(QFileInfo(env.path(file)).absolutePath());
        ASSERT_TRUE(image.save(env.path(file)));
    };
    // The user's theme, chosen in the desktop's settings, and the theme it inherits.
    env.write(".config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Probe\n");
    // Probe names Basis as its parent and does not mention hicolor, which is still expected to be
    // searched after both.
    env.write(".local/share/icons/Probe/index.theme",
        "[Icon Theme]\nName=Probe\nInherits=Basis\nDirectories=48x48/apps,16x16/apps\n\n"
        "[48x48/apps]\nSize=48\nType=Fixed\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    env.write("system/share/icons/Basis/index.theme",
        "[Icon Theme]\nName=Basis\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Threshold\n");
    env.write("system/share/icons/hicolor/index.theme",
        "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    // One colour for each source: red for the chosen theme, green for the inherited one, blue for
    // hicolor, yellow for the pixmaps folder, grey for the generic icon. The colour found thus
    // names the place that answered.
    const QColor red(200, 30, 40), green(20, 160, 60), blue(30, 60, 200), yellow(220, 200, 20), grey(90, 90, 90);
    // This name exists in three themes, so getting red proves the order and not merely that
    // something was found. The other names exist in one place each.
    icon(".local/share/icons/Probe/48x48/apps/delvane-ueberall.png", 48, red);
    icon(".local/share/icons/Probe/16x16/apps/delvane-klein.png", 16, red);
    icon("system/share/icons/Basis/32x32/apps/delvane-ueberall.png", 32, green);
    icon("system/share/icons/Basis/32x32/apps/delvane-geerbt.png", 32, green);
    icon("system/share/icons/hicolor/48x48/apps/delvane-ueberall.png", 48, blue);
    icon("system/share/icons/hicolor/48x48/apps/delvane-hicolor.png", 48, blue);
    icon("system/share/icons/hicolor/48x48/apps/application-x-executable.png", 48, grey);
    icon("system/share/pixmaps/delvane-pixmap.png", 64, yellow);
    // The theme counts for more than the size: delvane-klein exists at 16 pixels in the first
    // theme and is scaled up to 48. A pixmap is found with or without its .png ending. An unknown
    // name and a missing Icon line both end at the generic icon.
    const struct {
        QByteArray iconLine;
        QColor expected;
    } cases[] = {
        { "Icon=delvane-ueberall\n", red },
        { "Icon=delvane-klein\n", red }, // the only size there is, scaled
        { "Icon=delvane-geerbt\n", green },
        { "Icon=delvane-hicolor\n", blue },
        { "Icon=delvane-pixmap\n", yellow },
        { "Icon=delvane-pixmap.png\n", yellow },
        { "Icon=delvane-nirgends\n", grey },
        { "", grey },
    };
    platform().setBackend(Backend::Real);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iconLine.constData());
        // A file of its own for each case, numbered from 1, so no answer kept for an earlier entry
        // can be returned. The number is raised here and used again in the next statement, which
        // must write the same file.
        const QString path = env.path(QStringLiteral(".local/share/applications/probe-%1.desktop").arg(++n));
        env.write(QStringLiteral(".local/share/applications/probe-%1.desktop").arg(n),
            "[Desktop Entry]\nType=Application\nName=Probe\nExec=true\n" + c.iconLine);
        const QImage image = workspace().icon(path, 48);
        // The sources measure 16, 32, 48 and 64 pixels, yet the answer must have exactly the size
        // asked for.
        ASSERT_EQ(image.size(), QSize(48, 48));
        EXPECT_EQ(image.pixelColor(24, 24), c.expected);
    }
    // Without a generic icon in any theme, a drawn one: never a blank gap.
    ASSERT_TRUE(QFile::remove(env.path("system/share/icons/hicolor/48x48/apps/application-x-executable.png")));
    // probe-8 is the last case, the one without an Icon line; inserting cases shifts that number.
    // The size 40 has not been asked for before, so a picture kept at 48 cannot hide that the file
    // is gone.
    const QImage drawn = workspace().icon(env.path(".local/share/applications/probe-8.desktop"), 40);
    ASSERT_EQ(drawn.size(), QSize(40, 40));
    // What the drawn icon looks like is left open; it must just not be transparent in the middle.
    EXPECT_GT(drawn.pixelColor(20, 20).alpha(), 0);
    platform().setBackend(Backend::Sim);
}

// The program's own windows never make it a regular application: the process
// monitor lists the other programs, not this one.
TEST(X11WorkspaceTest, ThisProgramIsNoRegularApplication)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    // A connection of the test's own, so that this very process has a window beside those of the
    // helper. Passing null takes the display from the environment, which is the session started
    // above.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // 11 is the length of the name _NET_WM_PID, and the 0 before it asks the server to create the
    // atom if it does not exist yet.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    ASSERT_TRUE(reply);
    const uint32_t own = uint32_t(::getpid());
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, 0, nullptr);
    // Set before the window is mapped, so that it already carries its process id when it first
    // appears.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, reply->atom, XCB_ATOM_CARDINAL, 32, 1, &own);
    // Replies are allocated by the library and belong to the caller.
    free(reply);
    xcb_map_window(c, window);
    // Requests are buffered on this side. Without the flush the window might not reach the server,
    // and the wait below would run out.
    xcb_flush(c);
    platform().setBackend(Backend::Real);
    WindowHelpers helpers { QStringLiteral(DELVANE_WINDOW_HELPER) };
    // The counterpart: an ordinary program with a window, to show that the difference lies in the
    // process and not in the kind of window.
    const qint32 other = helpers.start({ "Anderes", "300x200" });

    // Returns the whole record, since a program can be listed without being regular, and that
    // difference is what counts here.
    auto listed = [](qint32 pid) {
        for (const RunningApp& app : workspace().running())
            if (app.pid == pid)
                return std::optional<RunningApp>(app);
        return std::optional<RunningApp>();
    };
    // Both have to be visible first; otherwise the absence of this program from the process list
    // could simply mean that its window was not known yet.
    ASSERT_TRUE(waitUntil([&] { return listed(other) && WindowInfo::list(qint32(own)).size() == 1; }, 20));
    // The program is in the running list; what it lacks is the regular mark.
    ASSERT_TRUE(listed(qint32(own)));
    EXPECT_FALSE(listed(qint32(own))->regular);
    EXPECT_TRUE(listed(other)->regular);
    QStringList ids;
    for (const Record& record : QuickTools::processes())
        ids << record.id;
    EXPECT_TRUE(ids.contains(QString::number(other)));
    EXPECT_FALSE(ids.contains(QString::number(own)));
    xcb_disconnect(c);
    platform().setBackend(Backend::Sim);
}
} // namespace

namespace {
// "Im Finder zeigen" without a file manager on the session bus: the folder opens
// with the program the desktop names for folders; without one, the workspace says
// why, so that the user hears of it.
TEST_F(X11OpenTest, ShowingAFileWithoutAFileManagerOpensItsFolderOrSaysWhy)
{
    const QString record = env.path("opened.txt");
    // Writes one line per argument. A folder name split at its comma or space would come out as
    // several lines and fail the comparison.
    env.write("bin/folders", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n", true);
    writeEntry("delvane-folders.desktop", "Ordner", QFile::encodeName(env.path("bin/folders")) + " %U");
    env.write(".config/mimeapps.list", "[Default Applications]\ninode/directory=delvane-folders.desktop\n");
    env.write("Bilder, neu/foto.png", "x");
    QStringList problems;
    // reveal() answers before the folder is open, so a later failure arrives through this signal.
    QObject::connect(&workspace(), &Workspace::revealFailed, [&problems](const QString& text) { problems << text; });
    EXPECT_TRUE(workspace().reveal({ env.path("Bilder, neu/foto.png") }));
    const auto opened = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return !opened().isEmpty(); }, 20));
    // The folder is handed over, not the file in it, and as a plain path although the entry takes
    // addresses.
    EXPECT_EQ(opened(), env.path("Bilder, neu"));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(' ').toStdString();

    // No program for folders either.
    ASSERT_TRUE(QFile::remove(env.path(".config/mimeapps.list")));
    ASSERT_TRUE(QFile::remove(env.path(".local/share/applications/delvane-folders.desktop")));
    // Chosen again after the files are gone, so that the second half starts without the earlier
    // program for folders.
    platform().setBackend(Backend::Real);
    // Connected again for the workspace now in use. The comparison below wants exactly one
    // message, so the earlier connection must not deliver it a second time.
    QObject::connect(&workspace(), &Workspace::revealFailed, [&problems](const QString& text) { problems << text; });
    // Still true with nothing to open the folder with; the reason comes by way of the signal.
    EXPECT_TRUE(workspace().reveal({ env.path("Bilder, neu/foto.png") }));
    ASSERT_TRUE(waitUntil([&] { return !problems.isEmpty(); }, 20));
    EXPECT_EQ(
        problems, QStringList { "Für „Bilder, neu“ (inode/directory) ist kein Programm zum Öffnen eingerichtet." });
}
} // namespace
