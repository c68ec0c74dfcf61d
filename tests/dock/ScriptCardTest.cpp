/*
 * Shows what a script card makes of its plug-in's answer: the text cut to length, one fixed text
 * for a failure, another run after a minute, and silence once stopped. Each test writes a small
 * script into the test's home, starts a card on it and waits for the loading text to give way. The
 * answers come from the real worker and take real time, while the minute between runs is the test
 * clock's.
 */
#include "dock/ScriptCard.h"

#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A script plug-in "probe" whose widget command answers what `run` gives, run in
// the real worker.
struct ScriptCardTest : ::testing::Test {
    // `run` is pasted into the script as source, so it has to be a JavaScript function. A second
    // call overwrites the script under the same id and revision.
    PluginInfo probe(const QByteArray& run)
    {
        env.write(QStringLiteral("Plugins/probe.delvane/main.js"), "const plugin=definePlugin({run:" + run + "})");
        PluginInfo plugin;
        plugin.api = 2;
        plugin.id = QStringLiteral("probe");
        plugin.name = QStringLiteral("Probe");
        plugin.commands = { QStringLiteral("stand") };
        plugin.widgetCommand = QStringLiteral("stand");
        plugin.dir = env.path(QStringLiteral("Plugins/probe.delvane"));
        plugin.revision = QStringLiteral("0123abcd");
        return plugin;
    }

    QString shown(const QByteArray& run)
    {
        ScriptCard card(probe(run), QStringLiteral("stand"));
        card.start();
        EXPECT_EQ(card.result(), "Lädt …");
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return card.result() != "Lädt …"; }, 30));
        return card.result();
    }

    TestEnv env;
};

TEST_F(ScriptCardTest, ShowsTheFirst280CharactersAsTheUserSeesThem)
{
    struct Case {
        QByteArray run;
        QString shown;
    };
    // Three emoji and two joiners, 8 UTF-16 units in all: a cut at 280 units would leave 35
    // families instead of 280.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const Case cases[] = {
        { "()=>'x'.repeat(300)", QString(280, u'x') },
        { "()=>'y'.repeat(280)", QString(280, u'y') },
        // One person of a family is one character, however many code points.
        { "()=>'👨‍👩‍👧'.repeat(290)", family.repeated(280) },
        { "()=>'e\\u0301'.repeat(281)", QStringLiteral("e\u0301").repeated(280) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.run), c.shown) << c.run.constData();
}

TEST_F(ScriptCardTest, FailuresShowOneTextAndTheNextRunComesAMinuteLater)
{
    // Fails first, then answers once the plug-in is mended.
    const QByteArray counter = "()=>{throw new Error('kaputt')}";
    ScriptCard card(probe(counter), QStringLiteral("stand"));
    card.start();
    ASSERT_TRUE(waitUntil([&] { return card.result() != "Lädt …"; }, 30));
    EXPECT_EQ(card.result(), "Widget nicht verfügbar");

    // Called for the file alone: the card keeps the plug-in info it was made with and has to pick
    // up the new script on its next run.
    probe("()=>'wieder da'");
    env.clock().advance(59.9);
    // Lets a run that started too early show itself before the check.
    drainEvents();
    EXPECT_EQ(card.result(), "Widget nicht verfügbar") << "not before the minute";
    env.clock().advance(0.1);
    EXPECT_TRUE(waitUntil([&] { return card.result() == "wieder da"; }, 30));
}

TEST_F(ScriptCardTest, AnAnswerAfterTheCardLeftIsDropped)
{
    ScriptCard card(probe("()=>'spät'"), QStringLiteral("stand"));
    bool changedAfterStop = false;
    card.start();
    card.stop();
    // Connected after stop(), so changes made by start() or stop() do not count.
    QObject::connect(&card, &ScriptCard::changed, [&] { changedAfterStop = true; });
    // A second card of the same plug-in shows its answer: the first one's has come too.
    ScriptCard other(probe("()=>'spät'"), QStringLiteral("stand"));
    other.start();
    ASSERT_TRUE(waitUntil([&] { return other.result() == "spät"; }, 30));
    drainEvents();
    // Stopping leaves the loading text in place, and the late answer does not replace it.
    EXPECT_EQ(card.result(), "Lädt …");
    EXPECT_FALSE(changedAfterStop);
}

} // namespace
