// The colour sampler's page and history, and the rewrite page's transforms.
#include "panel/PanelFixture.h"

#include "agents/ConversationBook.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/sim/SimScreenCapture.h"
#include "tools/QuickTools.h"

namespace {

class Palette : public PanelTest {
protected:
    void SetUp() override { TestRegistry::activate(TestRegistry::plugin("palette", { "farben" })); }
    void pick(std::optional<QColor> color)
    {
        simScreenCapture().setSample(color);
        m().pickColor();
        drainEvents();
    }
};

TEST_F(Palette, APickIsCopiedAndKept)
{
    m().quickCommand("farben", "");
    QList<Row> rows = m().rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, "Farbe vom Bildschirm aufnehmen");
    EXPECT_EQ(rows[0].sub, "HEX wird kopiert");
    shell.calls.clear();
    simScreenCapture().setSample(QColor(255, 255, 255));
    rows[0].run();
    EXPECT_TRUE(m().features->sampler) << "a pick is under way";
    drainEvents();
    EXPECT_EQ(shell.calls, (QStringList { "hide", "show" }));
    EXPECT_FALSE(m().features->sampler);
    EXPECT_EQ(m().features->colors, QStringList { "#FFFFFF · RGB 255, 255, 255" });
    EXPECT_EQ(simPasteboard().item().value("text/plain"), "#FFFFFF");
    EXPECT_EQ(m().notice(), "Kopiert");

    pick(QColor(18, 52, 86));
    rows = m().rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].title, "#123456 · RGB 18, 52, 86");
    EXPECT_EQ(rows[1].icon, "paintpalette");
    EXPECT_EQ(rows[1].sub, "HEX kopieren");
    rows[2].run();
    EXPECT_EQ(simPasteboard().item().value("text/plain"), "#FFFFFF");
}

TEST_F(Palette, TwelveNewestStay)
{
    for (int i = 0; i < 13; ++i)
        pick(QColor(i, 0, 0));
    ASSERT_EQ(m().features->colors.size(), 12);
    EXPECT_EQ(m().features->colors.first(), "#0C0000 · RGB 12, 0, 0");
    EXPECT_EQ(m().features->colors.last(), "#010000 · RGB 1, 0, 0");
}

TEST_F(Palette, ACancelledPickChangesNothingButShowsThePanel)
{
    shell.calls.clear();
    pick(std::nullopt);
    EXPECT_TRUE(m().features->colors.isEmpty());
    EXPECT_EQ(shell.calls, (QStringList { "hide", "show" }));
    EXPECT_TRUE(m().notice().isEmpty());
}

TEST_F(Palette, SwitchedOffDuringThePickTheResultIsIgnored)
{
    pick(QColor(1, 2, 3));
    shell.calls.clear();
    simScreenCapture().setSample(QColor(9, 9, 9));
    m().pickColor();
    TestRegistry::deactivate("palette");
    m().features->reconcile();
    EXPECT_TRUE(m().features->colors.isEmpty());
    EXPECT_FALSE(m().features->sampler);
    drainEvents();
    EXPECT_TRUE(m().features->colors.isEmpty());
    EXPECT_EQ(shell.calls, QStringList { "hide" }) << "the panel stays hidden";
}

class Rewrite : public PanelTest {
protected:
    void SetUp() override { TestRegistry::activate(TestRegistry::plugin("rewrite", { "text" })); }
    QMap<QString, QString> results()
    {
        QMap<QString, QString> found;
        for (const Row& row : m().rows())
            if (row.tag == "Kopieren") {
                row.run();
                found.insert(row.title, QString::fromUtf8(simPasteboard().item().value("text/plain")));
            }
        return found;
    }
};

TEST_F(Rewrite, TransformsOfTheQuery)
{
    m().quickCommand("text", "");
    EXPECT_EQ(titles(m().rows()), QStringList { "Text aus Zwischenablage laden" });

    m().query = QStringLiteral("  Straße\n\tund  Weg ");
    const QList<Row> rows = m().rows();
    EXPECT_EQ(titles(rows),
        (QStringList { "Text aus Zwischenablage laden", "Klartext", "GROSSBUCHSTABEN", "kleinbuchstaben",
            "Leerraum bereinigen", "Ins Deutsche übersetzen", "Ins Englische übersetzen", "Formulierung verbessern" }));
    const QMap<QString, QString> copied = results();
    EXPECT_EQ(copied["Klartext"], "  Straße\n\tund  Weg ");
    EXPECT_EQ(copied["GROSSBUCHSTABEN"], "  STRASSE\n\tUND  WEG ");
    EXPECT_EQ(copied["kleinbuchstaben"], "  straße\n\tund  weg ");
    EXPECT_EQ(copied["Leerraum bereinigen"], "Straße und Weg");
    EXPECT_EQ(m().notice(), "Kopiert");
    EXPECT_EQ(rows[5].sub, "Im Chat prüfen und dort senden");
    EXPECT_TRUE(rows[5].tag.isEmpty());

    rows[7].run();
    EXPECT_EQ(m().route(), "Chat");
    EXPECT_EQ(m().conversations->current()->draft, "Formulierung verbessern\n\n  Straße\n\tund  Weg ");
}

TEST_F(Rewrite, LoadingTheClipboardTakesItsFirst32000Characters)
{
    m().quickCommand("text", "");
    QList<Row> rows = m().rows();
    rows[0].run();
    EXPECT_TRUE(m().query().isEmpty()) << "without a text nothing happens";

    simPasteboard().setText(QString(40000, u'w'));
    serviceCalls.listen();
    rows[0].run();
    EXPECT_EQ(m().query().size(), 32000);
    EXPECT_EQ(m().selected(), 0);
    EXPECT_EQ(serviceCalls.take(), QStringList { "ShelfController.updateQuery" });
    EXPECT_EQ(m().rows()[1].sub.size(), 90);
}

} // namespace
