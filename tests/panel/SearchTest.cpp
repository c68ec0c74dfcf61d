#include "PanelFixture.h"

namespace {

class Search : public PanelTest {
protected:
    void SetUp() override { m().files = makeIndex({ "/p/alpha.txt", "/p/alpine.md", "/p/beta.txt", "/p/gamma.pdf" }); }
    QStringList found()
    {
        QStringList names;
        for (const auto& entry : m().results())
            names << entry.name;
        return names;
    }
    // Runs what is due after the debounce and waits for the search to report.
    void settle()
    {
        env.clock().advance(0.085);
        m().fileSearch->waitUntilIdle();
        drainEvents();
    }
};

TEST_F(Search, FiveKeystrokesWithinTheDebounceStartOneFileSearch)
{
    for (const char* text : { "a", "al", "alp", "alph", "alpha" }) {
        m().query = QString(text);
        env.clock().advance(0.01);
    }
    EXPECT_EQ(m().fileSearch->added(), 0);
    env.clock().advance(0.084);
    EXPECT_EQ(m().fileSearch->added(), 1);
    m().fileSearch->waitUntilIdle();
    drainEvents();
    EXPECT_EQ(found(), QStringList { "alpha.txt" });
}

TEST_F(Search, WhenFilesAreSearched)
{
    struct Case {
        const char* route;
        const char* filter;
        const char* query;
        bool searches;
    };
    const Case cases[] = {
        { "", "Alles", "al", true },
        { "", "Dateien", "al", true },
        { "", "Apps", "al", false },
        { "", "Alles", "", false },
        { "", "Alles", "/al", false },
        { "", "Alles", "@al", false },
        { "", "Alles", "?al", false },
        { "", "Alles", " ", true },
        { "files", "Alles", "", true },
        { "jobs", "Alles", "al", false },
    };
    for (const auto& c : cases) {
        model = std::make_unique<Model>();
        m().files = makeIndex({ "/p/alpha.txt", "/p/beta.txt" });
        m().reset(c.route, false, std::nullopt);
        m().filter = QString(c.filter);
        m().results = QList<Entry> { Entry { "old", "/old", "old" } };
        m().query = QString(c.query);
        const int before = m().fileSearch->added();
        settle();
        EXPECT_EQ(m().fileSearch->added() - before, c.searches ? 1 : 0) << c.route << "|" << c.query;
        if (!c.searches) {
            EXPECT_EQ(m().results().size(), 1) << "results stay as they are for " << c.query;
        }
    }
}

TEST_F(Search, AnEmptyQueryOnTheFilesPageListsTheIndex)
{
    m().reset("files", false, std::nullopt);
    settle();
    EXPECT_EQ(found().size(), 4);
}

TEST_F(Search, AStaleResultIsDropped)
{
    m().query = QString("alpha");
    env.clock().advance(0.085);
    // The search has run and its answer waits on the main queue…
    m().fileSearch->waitUntilIdle();
    // …when the query changes.
    m().query = QString("beta");
    drainEvents();
    EXPECT_TRUE(found().isEmpty()) << "the answer for \"alpha\" must not show";
    settle();
    EXPECT_EQ(found(), QStringList { "beta.txt" });
}

TEST_F(Search, ASlashQueryCancelsTheRunningSearchButKeepsResults)
{
    m().query = QString("gamma");
    settle();
    ASSERT_EQ(found(), QStringList { "gamma.pdf" });
    m().query = QString("alp");
    m().query = QString("/wm");
    settle();
    EXPECT_EQ(m().fileSearch->added(), 1) << "the search for \"alp\" never started";
    EXPECT_TRUE(found().isEmpty()) << "the \"alp\" search emptied the list and \"/wm\" left it";
}

TEST_F(Search, ReloadRunsOnceAndSearchesAfterwards)
{
    env.write("projects/notiz.txt", "x");
    m().query = QString("notiz");
    const QUuid before = m().searchID;
    m().reload();
    EXPECT_TRUE(m().scanning());
    m().reload(); // ignored while running
    ASSERT_TRUE(waitUntil([&] { return !m().scanning(); }, 30));
    EXPECT_EQ(m().fileCount(), int(m().files.count()));
    EXPECT_GE(m().fileCount(), 2) << "the projects folder and its file";
    EXPECT_NE(m().searchID, before) << "the new index starts a fresh search";
    settle();
    EXPECT_EQ(found(), QStringList { "notiz.txt" });
}

} // namespace
