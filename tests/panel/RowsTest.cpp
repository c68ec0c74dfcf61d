#include "PanelFixture.h"
#include "platform/sim/SimWorkspace.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/TextFold.h"

namespace {

class Rows : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::firstParty();
        TestRegistry::activate(TestRegistry::plugin("marker", { "mark" }));
        QList<AppEntry> list;
        for (const char* name : { "Mail", "Maps", "Mastodon", "Matrix", "Safari" }) {
            AppEntry app;
            app.entry = makeEntry(name, QString("/Applications/%1.app").arg(name));
            app.keys = { foldText(name) };
            list.append(app);
        }
        m().apps = list;
    }
    void withResults(const QStringList& names)
    {
        QList<Entry> list;
        for (const auto& name : names)
            list.append(makeEntry(name, "/p/" + name));
        m().results = list;
    }
    void type(const QString& text)
    {
        m().query = text;
        // The query starts a search that empties the results; put them back as if
        // the search had answered.
        withResults(files);
    }
    QStringList files { "map.txt", "matrix.md" };
};

TEST_F(Rows, StartPageMix)
{
    struct Case {
        const char* filter;
        const char* query;
        QStringList titles; // prefix of the list
        int size;
    };
    const int commands = int(Model::actions().size());
    const Case cases[] = {
        { "Alles", "", { "Chat", "KI fragen" }, commands },
        { "Apps", "", { "Mail", "Maps", "Mastodon", "Matrix", "Safari", "map.txt", "matrix.md" }, 0 },
        { "Dateien", "", { "map.txt", "matrix.md" }, 2 },
        { "Alles", "m", { "Mail", "Maps", "Mastodon", "Matrix", "map.txt", "matrix.md" }, 6 },
        // Three applications, then the commands for "ma", then the rest, then the files.
        { "Alles", "ma", { "Mail", "Maps", "Mastodon", "Matrix", "map.txt", "matrix.md" }, 0 },
        { "Apps", "ma", { "Mail", "Maps", "Mastodon", "Matrix" }, 4 },
        { "Dateien", "ma", { "map.txt", "matrix.md" }, 2 },
    };
    for (const auto& c : cases) {
        m().filter = QString(c.filter);
        type(c.query);
        const QStringList titles = this->titles(m().rows());
        SCOPED_TRACE(std::string(c.filter) + "|" + c.query);
        if (c.size) {
            EXPECT_EQ(titles.size(), c.size);
        }
        if (QString(c.query) == "ma" && QString(c.filter) == "Alles") {
            const QStringList commandTitles = this->titles(m().commandRows("ma"));
            ASSERT_FALSE(commandTitles.isEmpty());
            QStringList expected { "Mail", "Maps", "Mastodon" };
            expected += commandTitles;
            expected += QStringList { "Matrix", "map.txt", "matrix.md" };
            EXPECT_EQ(titles, expected);
        } else if (QString(c.filter) == "Apps" && QString(c.query).isEmpty()) {
            EXPECT_EQ(titles, (QStringList { "Mail", "Maps", "Mastodon", "Matrix", "Safari" })) << "no file rows";
        } else {
            EXPECT_EQ(titles.mid(0, c.titles.size()), c.titles);
        }
    }
}

TEST_F(Rows, StartPagePrefixes)
{
    type("/track Bericht");
    serviceCalls.listen();
    m().rows();
    EXPECT_EQ(serviceCalls.take(), QStringList { "Model.trackRows Bericht" });
    type("/TRACK  Bericht");
    serviceCalls.listen();
    m().rows();
    EXPECT_EQ(serviceCalls.take(), QStringList { "Model.trackRows  Bericht" });

    type("/start   Safari  ");
    EXPECT_EQ(titles(m().rows()), QStringList { "Safari" });

    type("/jobs");
    EXPECT_EQ(tags(m().rows()).first(), "/jobs");
    EXPECT_EQ(titles(m().rows()), titles(m().commandRows("jobs")));

    type("?frage");
    EXPECT_EQ(titles(m().rows()), QStringList { "Im Chat öffnen" });
    type("@niemand");
    EXPECT_TRUE(m().rows().isEmpty()) << "a mention that matches nothing empties the page";
}

TEST_F(Rows, QuickActionPageWithAndWithoutSlash)
{
    m().go("Schnellaktionen");
    m().query = QString("/jobs");
    const QStringList withSlash = titles(m().rows());
    m().query = QString("jobs");
    EXPECT_EQ(titles(m().rows()), withSlash);
    EXPECT_FALSE(withSlash.isEmpty());
}

TEST_F(Rows, AgentPages)
{
    m().profiles = { Record { "Codex", "gpt", "codex", "", std::nullopt } };
    Chat sub = session("q2", "claude", "/b");
    sub.parent = "q1";
    sub.depth = 1;
    Chat parent = session("q1", "codex", "/a", "running");
    parent.childCount = 1;
    m().chats = QList<Chat> { parent, sub };
    m().quarnError = "weg";
    m().profileError = "kaputt";

    struct Case {
        const char* route;
        bool cliFirst;
        QStringList titles;
    };
    const Case cases[] = {
        { "ask", false, { "a  ·  q1", "b  ·  q2", "CLI-Profile", "Quarn nicht erreichbar", "Codex" } },
        { "ask", true, { "Codex", "a  ·  q1", "b  ·  q2", "CLI-Profile", "Quarn nicht erreichbar" } },
        { "agents", false, { "a  ·  q1", "b  ·  q2", "Quarn nicht erreichbar" } },
    };
    for (const auto& c : cases) {
        pref().setBoolean("cliFirst", c.cliFirst);
        m().reset(c.route, false, std::nullopt);
        const QList<Row> list = m().rows();
        EXPECT_EQ(titles(list), c.titles) << c.route << c.cliFirst;
    }
    m().reset("agents", false, std::nullopt);
    const QList<Row> list = m().rows();
    EXPECT_EQ(list[0].icon, "square.stack.3d.up");
    EXPECT_EQ(list[1].icon, "arrow.turn.down.right");
    EXPECT_EQ(list[1].level, 1);
    EXPECT_EQ(list[0].status, "running");
    EXPECT_EQ(list[0].agentID, "q1|codex|/a");
    m().query = QString("q2");
    EXPECT_EQ(titles(m().rows()), QStringList { "b  ·  q2" });
}

TEST_F(Rows, FixedPages)
{
    Job running { QUuid::createUuid(), "Läuft noch", "halb", true, false };
    Job finished { QUuid::createUuid(), "Fertig", QString(200, QChar('x')), false, false };
    m().jobs = QList<Job> { running, finished };
    m().reset("jobs", false, std::nullopt);
    QList<Row> list = m().rows();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].sub, "Läuft …");
    EXPECT_EQ(list[0].icon, "hourglass");
    EXPECT_EQ(list[1].sub, QString(85, QChar('x')));
    EXPECT_EQ(list[1].icon, "doc.text");

    m().reset("calendar", false, std::nullopt);
    EXPECT_EQ(titles(m().rows()), (QStringList { "Kalender auswählen", "Google Kalender öffnen" }));
    m().query = QString("browser");
    EXPECT_EQ(titles(m().rows()), QStringList { "Google Kalender öffnen" });
    m().rows().first().run();
    EXPECT_EQ(workspaceCalls(), QStringList { "openURL https://calendar.google.com/calendar/u/0/r" });

    m().reset("generate", false, std::nullopt);
    EXPECT_EQ(titles(m().rows()), QStringList { "Image · Nano Banana" });
    EXPECT_EQ(m().rows().first().sub, "gemini-3.1-flash-image");
    m().profiles
        = { Record { "Codex", "", "codex-5", "", std::nullopt }, Record { "Claude", "", "claude", "", std::nullopt } };
    EXPECT_EQ(titles(m().rows()), (QStringList { "Image · Codex", "Image · Nano Banana" }));

    m().reset("Modell", false, std::nullopt);
    m().data = { Record { "gpt-image", "", "m1", "schnell", std::nullopt } };
    EXPECT_TRUE(m().rows().isEmpty()) << "no image profile";
    m().imageProfile = Record { "Codex", "", "codex", "", std::nullopt };
    list = m().rows();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].sub, "Codex · Codex CLI");
    EXPECT_EQ(list[0].tag, "schnell");
}

TEST_F(Rows, RecordPagesOpenOnlyWebLinks)
{
    struct Case {
        const char* id;
        QStringList workspace;
    };
    const Case cases[] = {
        { "https://github.com/me/delvane", { "openURL https://github.com/me/delvane" } },
        { "file:///usr/bin/xterm", {} },
        { "ssh://host/x", {} },
        { "kein url", {} },
    };
    for (const auto& c : cases) {
        m().reset("github", false, std::nullopt);
        m().data = { Record { "delvane", "", c.id, "", std::nullopt } };
        simWorkspace().clearCalls();
        shell.calls.clear();
        const QList<Row> list = m().rows();
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].icon, "chevron.left.forwardslash.chevron.right");
        list[0].run();
        EXPECT_EQ(workspaceCalls(), c.workspace) << c.id;
        EXPECT_EQ(shell.calls.contains("hide"), !c.workspace.isEmpty()) << c.id;
    }
    TestRegistry::clear();
    m().reset("kontingent", false, std::nullopt);
    m().data = { Record { "Codex · Tag", "", "", "", std::nullopt } };
    EXPECT_EQ(m().rows().first().icon, "gauge.with.dots.needle.67percent");
}

TEST_F(Rows, FileRowsShowTheHomeAsTilde)
{
    const QString home = env.home();
    const QList<Row> list
        = m().fileRows({ makeEntry("a.txt", home + "/a.txt"), makeEntry("b", "/etc/b"), makeEntry("c", home + "x/c") });
    EXPECT_EQ(list[0].sub, "~/a.txt");
    EXPECT_EQ(list[0].path, home + "/a.txt");
    EXPECT_EQ(list[1].sub, "/etc/b");
    EXPECT_EQ(list[2].sub, home + "x/c") << "a folder that only begins with the home folder's name stays";
    list[1].run();
    EXPECT_EQ(workspaceCalls(), QStringList { "openFile /etc/b" });
    EXPECT_EQ(shell.calls.last(), "hide");
    EXPECT_TRUE(m().fileRows({}).isEmpty());
}

TEST_F(Rows, AFileThatCannotBeOpenedSaysWhyInAToast)
{
    simWorkspace().setFailOpen(true);
    const QList<Row> list = m().fileRows({ makeEntry("bericht.xyz", "/p/bericht.xyz") });
    list[0].run();
    EXPECT_EQ(shell.calls, (QStringList { "hide", "toast Öffnen nicht möglich" }));
    EXPECT_EQ(shell.infos(), QStringList { "„bericht.xyz“ lässt sich nicht öffnen." });

    // Opened: no toast.
    simWorkspace().setFailOpen(false);
    shell.calls.clear();
    list[0].run();
    EXPECT_EQ(shell.calls, QStringList { "hide" });
}

TEST_F(Rows, FilterRows)
{
    Row a;
    a.title = "Fenster anordnen";
    a.sub = "Kacheln";
    a.tag = "Neu";
    Row b;
    b.title = "Anderes";
    const QList<Row> both { a, b };
    struct Case {
        const char* query;
        QStringList kept;
    };
    const Case cases[] = {
        { "", { "Fenster anordnen", "Anderes" } },
        { "   ", { "Fenster anordnen", "Anderes" } },
        { "neu", { "Fenster anordnen" } },
        { "anordnen kacheln", { "Fenster anordnen" } },
        { "  ANDERES ", { "Anderes" } },
        { "nichts", {} },
    };
    for (const auto& c : cases) {
        m().reset("jobs", false, std::nullopt);
        m().query = QString(c.query);
        EXPECT_EQ(titles(m().filterRows(both)), c.kept) << c.query;
    }
}

TEST_F(Rows, SkillsAndPluginPages)
{
    m().skills = { makeEntry("review", env.home() + "/.codex/skills/review/SKILL.md") };
    m().reset("skills", false, std::nullopt);
    QList<Row> list = m().rows();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].sub, "~/.codex/skills/review/SKILL.md");
    EXPECT_EQ(list[0].tag, "KI wählen");
    list[0].run();
    EXPECT_EQ(m().route(), "ask");
    ASSERT_TRUE(m().activeSkill);
    EXPECT_EQ(m().activeSkill->name, "review");

    TestRegistry::activate(TestRegistry::plugin("files", { "datei" }));
    m().go("datei");
    EXPECT_EQ(titles(m().rows()), QStringList { "Datei auswählen" });
    m().toolFile = QUrl::fromLocalFile("/p/bild.png");
    EXPECT_EQ(titles(m().rows()), (QStringList { "Datei auswählen", "Pfad kopieren", "Im Finder zeigen" }));
    m().reset("nirgends", false, std::nullopt);
    EXPECT_TRUE(m().rows().isEmpty());
}

} // namespace
