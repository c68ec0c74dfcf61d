#include "PanelFixture.h"

#include "agents/ConversationBook.h"
#include "tools/QuickTools.h"

namespace {

class Suggestions : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::firstParty();
        TestRegistry::activate(TestRegistry::plugin("calculator", { "rechner" }));
        TestRegistry::activate(TestRegistry::plugin("awake", { "wach" }));
        TestRegistry::activate(TestRegistry::plugin("fans", { "fan" }));
        PluginInfo script = TestRegistry::plugin("notes", { "notiz" }, 2);
        script.icon = "note.text";
        script.name = "Notizen";
        TestRegistry::activate(script);
        TestRegistry::activate(TestRegistry::link("docs", "docs", "https://example.org"));
        Chat sub = session("q2", "claude", "/work/beta");
        sub.parent = "q1";
        m().chats = QList<Chat> { session("q1", "codex", "/work/alpha"), sub };
    }
    // title|sub|tag of each row, or "none" when no suggestion applies.
    QStringList describe(const QString& query)
    {
        m().query = query;
        auto rows = m().suggested();
        if (!rows)
            return { "none" };
        QStringList lines;
        for (const Row& row : *rows)
            lines << row.title + "|" + row.sub + "|" + row.tag;
        return lines;
    }
};

TEST_F(Suggestions, Table)
{
    struct Case {
        const char* query;
        QStringList rows;
    };
    const Case cases[] = {
        { "?", { "Im Chat öffnen|Erst mit ⌘ Return senden|Entwurf" } },
        { "?  Wie spät ist es?\t", { "Im Chat öffnen|Wie spät ist es?|Entwurf" } },
        { "@",
            { "alpha  ·  q1|codex|Bereit", "beta  ·  q2|claude · Unteragent von q1|Bereit", "Codex|Eigenes Profil|Chat",
                "Ollama · lokal|Eigenes Profil|Chat" } },
        { "@Q2", { "beta  ·  q2|claude · Unteragent von q1|Bereit" } },
        { "@claude", { "beta  ·  q2|claude · Unteragent von q1|Bereit" } },
        { "@oll", { "Ollama · lokal|Eigenes Profil|Chat" } },
        { "@gpt", {} },
        { "2+3*4", { "14|Ergebnis kopieren|↵" } },
        { "(1+1) × 3", { "6|Ergebnis kopieren|↵" } },
        { "42", { "none" } },
        { "30 min wach", { "Mac für 30 Minuten wach halten|Ruhezustand vorübergehend verhindern|" } },
        { "720 Minuten WACH", { "Mac für 720 Minuten wach halten|Ruhezustand vorübergehend verhindern|" } },
        { "721 min wach", { "none" } },
        { "0 m wach", { "none" } },
        { "30 min lang wach", { "none" } },
        { "/fan", { "none" } },
        { "/fan 60", { "Lüfter|60|/fan" } },
        { "/Lüfter 30", { "Lüfter|30|/fan" } },
        { "/luefter ", { "Lüfter||/fan" } },
        { "/notiz  Einkaufen", { "Notizen| Einkaufen|/notiz" } },
        { "/docs suche", { "none" } },
        { "/unbekannt text", { "none" } },
        { "hallo", { "none" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(c.query), c.rows) << c.query;
}

TEST_F(Suggestions, SwitchedOffPluginsFallThrough)
{
    TestRegistry::deactivate("calculator");
    TestRegistry::deactivate("awake");
    TestRegistry::deactivate("fans");
    for (const char* query : { "2+3", "30 min wach", "/fan 60", "/lüfter 60" })
        EXPECT_EQ(describe(query), QStringList { "none" }) << query;
}

TEST_F(Suggestions, RowsCarryTheirEffects)
{
    m().query = QString("@q2");
    Row row = m().suggested()->first();
    EXPECT_EQ(row.icon, "arrow.turn.down.right");
    EXPECT_EQ(row.agentID, "q2|claude|/work/beta");
    EXPECT_EQ(row.level, 0);
    EXPECT_TRUE(row.status.isEmpty());
    row.run();
    EXPECT_EQ(m().route(), "Chat");

    m().reset("", true, std::nullopt);
    m().query = QString("? Zusammenfassen");
    m().suggested()->first().run();
    EXPECT_EQ(m().route(), "Chat");
    EXPECT_EQ(m().conversations->current()->draft, "Zusammenfassen");

    m().reset("", true, std::nullopt);
    m().query = QString("45 m wach");
    m().suggested()->first().run();
    EXPECT_EQ(m().route(), "wach");
    EXPECT_GT(m().features->awakeUntil, 0);

    m().reset("", true, std::nullopt);
    m().query = QString("/notiz Milch");
    m().suggested()->first().run();
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().draft(), "Milch");

    m().reset("", true, std::nullopt);
    m().query = QString("6/3");
    m().suggested()->first().run();
    EXPECT_EQ(m().notice(), "Kopiert");
}

TEST_F(Suggestions, OnlyTheStartPageUsesThem)
{
    m().go("jobs");
    m().query = QString("?frage");
    EXPECT_TRUE(m().rows().isEmpty());
}

} // namespace
