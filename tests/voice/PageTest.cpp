// The voice page: its rows in every state, the query's mode filter, the
// dictionary editor and its parser, the per-application profile, the preview
// and the destinations of a dictated text, read-aloud with a synthesizer of the
// test's own, and the capsule with its screenshot.
#include "VoiceTest.h"
#include "agents/ConversationBook.h"
#include "base/Defaults.h"
#include "panel/PanelFixture.h"
#include "panel/views/Controls.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "tools/QuickTools.h"
#include "voice/VoiceCapsule.h"
#include "voice/VoiceController.h"
#include "voice/VoiceDrafts.h"
#include "voice/VoicePage.h"
#include "voice/VoicePrefs.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Drives the voice page through its model against simulated accessibility, pasteboard and
// workspace, with no real microphone or foreign window. The fixture switches the voice plugin on
// and configures the controller before each test and unconfigures it afterwards. Tests fetch the
// rows anew after each change, because a list is a snapshot of the state at that moment, then run
// a row's action and check preferences, route, draft or notice. The parser, capsule frame and wave
// tests need none of that state and stand alone.
class VoicePageTest : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::activate(TestRegistry::plugin("voice", { "voice" }));
        simAccessibility().setTrusted(true);
        v().configure(true);
    }
    void TearDown() override { v().configure(false); }
    VoiceController& v() { return *m().features->voice; }
    QList<Row> rows() { return m().voiceRows(); }
    // Matches the whole title and returns a copy of the first hit, so the copy stays usable after
    // the list it came from is gone. No match gives nullopt, which the profile test uses to prove
    // a row absent.
    static std::optional<Row> find(const QList<Row>& list, const QString& title)
    {
        for (const Row& row : list)
            if (row.title == title)
                return row;
        return std::nullopt;
    }
};

TEST_F(VoicePageTest, RowsIdleAndDuringASession)
{
    EXPECT_EQ(titles(rows()),
        (QStringList { "Diktieren · Clean", "Modus · Original", "Modus · Clean", "Modus · Smart",
            "In den Chat diktieren", "Text verbessern", "Sprachmodell vorbereiten", "Sprache wechseln",
            "Tastenkürzel wechseln", "Wörterbuch bearbeiten", "Wörterbuch verwenden" }));
    // Tags are compared by position with the eleven titles above. "Aktiv" in third place marks
    // Clean as the mode in use, and "2" counts the rules of the built-in dictionary.
    EXPECT_EQ(tags(rows()),
        (QStringList {
            "⌥ V", "Auswählen", "Aktiv", "Auswählen", "⌥ A", "⌥ ⇧ V", "Deutsch", "Deutsch", "⌥", "2", "An" }));

    // A kept text and a running session are set up together to fix the order: the kept text's rows
    // come first, then the session's, then the permission row. The mode and dictation rows give
    // way while a session runs.
    v().pending = QStringLiteral("liegen geblieben");
    v().begin(VoiceMode::preview, std::nullopt, std::nullopt);
    ASSERT_TRUE(v().activeID);
    // Trust is withdrawn only once the session exists, so the permission row is seen beside a
    // running dictation.
    simAccessibility().setTrusted(false);
    EXPECT_EQ(titles(rows()),
        (QStringList { "Letztes Diktat öffnen", "Letztes Diktat verwerfen", "Diktat beenden", "Diktat verwerfen",
            "Direktes Einfügen erlauben", "Sprachmodell vorbereiten", "Sprache wechseln", "Tastenkürzel wechseln",
            "Wörterbuch bearbeiten", "Wörterbuch verwenden" }));
    // Discarding ends the session but must leave the older kept text alone; the two have separate
    // rows and separate state.
    find(rows(), "Diktat verwerfen")->run();
    EXPECT_FALSE(v().activeID);
    EXPECT_EQ(v().pending, "liegen geblieben");

    // Opening the kept text shows it in the preview and lets it go.
    find(rows(), "Letztes Diktat öffnen")->run();
    EXPECT_FALSE(v().pending);
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().draft(), "liegen geblieben");
    EXPECT_EQ(m().detail(), "Prüfe dein Diktat oder öffne es im Chat.");
    // Submitting copies the edited text.
    m().submit("bearbeitet");
    EXPECT_EQ(simPasteboard().text(), "bearbeitet");
    EXPECT_EQ(m().notice(), "Kopiert");
}

TEST_F(VoicePageTest, QueryNamesAModeOrFilters)
{
    // Surrounding blanks and letter case do not matter: "  smart " still finds Smart.
    m().query = QStringLiteral("  smart ");
    EXPECT_EQ(titles(rows()), QStringList { "Modus · Smart" });
    m().query = QStringLiteral("sma");
    EXPECT_EQ(titles(rows()), (QStringList { "Modus · Smart" }));
    m().query = QStringLiteral("wörterbuch");
    // Modus · Original has the word neither in its title nor in its tag "Auswählen", so it is here
    // through its sub.
    EXPECT_EQ(titles(rows()), (QStringList { "Modus · Original", "Wörterbuch bearbeiten", "Wörterbuch verwenden" }))
        << "title, sub and tag are searched";

    // Choosing a mode stores it, empties the query and says so.
    m().query = QStringLiteral("original");
    rows().first().run();
    EXPECT_EQ(VoicePrefs::voiceProcessing.value(), "Original");
    EXPECT_EQ(m().query(), "");
    EXPECT_EQ(m().notice(), "Voice · Original aktiv");
}

TEST_F(VoicePageTest, LanguageModifierAndDictionarySwitches)
{
    // The tag names the language in use and the sub the one a run switches to, so both are checked
    // before the row flips en_GB back to de_DE.
    VoicePrefs::voiceLanguage.set("en_GB");
    EXPECT_EQ(find(rows(), "Sprache wechseln")->tag, "English");
    EXPECT_EQ(find(rows(), "Sprache wechseln")->sub, "Auf Deutsch wechseln");
    find(rows(), "Sprache wechseln")->run();
    EXPECT_EQ(VoicePrefs::voiceLanguage.value(), "de_DE");

    find(rows(), "Tastenkürzel wechseln")->run();
    EXPECT_TRUE(VoicePrefs::voiceControl.value());
    EXPECT_EQ(find(rows(), "Tastenkürzel wechseln")->tag, "⌃ ⌥");
    // The dictation row builds its shortcut from the same preference, so it has to follow the
    // switch at once.
    EXPECT_EQ(find(rows(), "Diktieren · Clean")->tag, "⌃ ⌥ V");

    find(rows(), "Wörterbuch verwenden")->run();
    EXPECT_EQ(find(rows(), "Wörterbuch verwenden")->tag, "Aus");
}

TEST_F(VoicePageTest, ProfileOfThePreviousApplication)
{
    // The page offers a profile for the application that was in front before the panel. The choice
    // is kept under its id, "editor.desktop", not under the name shown in the title.
    shell.previousApp = RunningApp { 77, "Editor", "editor.desktop", "", false, false, true };
    struct Step {
        QString tag, sub;
    };
    // Each step checks the current tag and the announced successor, then runs the row. Five runs
    // go once round the four choices and one further: Diktieren, Text verbessern, Chatentwurf,
    // Vorschau, Diktieren, and at last Text verbessern, which is stored as 2.
    const QList<Step> steps { { "Diktieren", "⌥ V · Wechseln zu Text verbessern" },
        { "Text verbessern", "⌥ V · Wechseln zu Chatentwurf" }, { "Chatentwurf", "⌥ V · Wechseln zu Vorschau" },
        { "Vorschau", "⌥ V · Wechseln zu Diktieren" }, { "Diktieren", "⌥ V · Wechseln zu Text verbessern" } };
    for (const Step& step : steps) {
        const std::optional<Row> profile = find(rows(), "Profil für Editor");
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->tag, step.tag);
        EXPECT_EQ(profile->sub, step.sub);
        profile->run();
    }
    EXPECT_EQ(VoiceController::profiles().value("editor.desktop"), 2);
    // Writes the stored profiles directly, so the next run has to start from the saved 4 and wrap
    // round to 1.
    Defaults::standard().setDictionary("voiceApps", QJsonObject { { "editor.desktop", 4 } });
    find(rows(), "Profil für Editor")->run();
    EXPECT_EQ(VoiceController::profiles().value("editor.desktop"), 1) << "4 leads to 1";

    shell.previousApp = RunningApp { simWorkspace().ownPid(), "Delvane", "delvane.desktop", "", false, false, true };
    EXPECT_FALSE(find(rows(), "Profil für Delvane")) << "never for this program itself";
}

// The parser accepts or refuses a text as a whole: one bad line gives nullopt, even after good
// ones. An empty text is valid and gives an empty dictionary, which is not the same as nullopt.
TEST(VoiceWordsParser, Lines)
{
    struct Case {
        QString text;
        std::optional<VoiceWords> words;
    };
    // Leading equals signs are dropped and the next one divides the line, so "a = b = c" gives "a"
    // and "b = c", while "=x" has nothing left to divide it. Both sides are trimmed, the spoken
    // side is lowercased and blank lines are skipped. Of two equal keys the later wins. A key may
    // have 80 characters but not 81.
    const QList<Case> cases {
        { "Del Vane = Delvane", VoiceWords { { "del vane", "Delvane" } } },
        { "a = b = c\r\n\u2028x\t=\ty", VoiceWords { { "a", "b = c" }, { "x", "y" } } },
        { "==k = v", VoiceWords { { "k", "v" } } },
        { "Foo = 1\nfoo = 2", VoiceWords { { "foo", "2" } } },
        { "", VoiceWords {} },
        { "\n\n", VoiceWords {} },
        { "=x", std::nullopt },
        { "x =", std::nullopt },
        { "x", std::nullopt },
        { "ok = fine\nbroken", std::nullopt },
        { QString(81, u'a') + " = b", std::nullopt },
        { QString(80, u'a') + " = b", VoiceWords { { QString(80, u'a'), "b" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoicePage::parseWords(c.text), c.words) << c.text.toStdString();

    // Both places in the pattern take the number, so the keys wort0 to wort200 all differ and none
    // collapse. The first 200 pass; one more refuses the whole text instead of cutting it.
    QStringList lines;
    for (int i = 0; i < 201; ++i)
        lines << QStringLiteral("wort%1 = W%1").arg(i);
    EXPECT_EQ(VoicePage::parseWords(lines.mid(0, 200).join('\n'))->size(), 200);
    EXPECT_FALSE(VoicePage::parseWords(lines.join('\n')));
}

TEST_F(VoicePageTest, DictionaryEditor)
{
    find(rows(), "Wörterbuch bearbeiten")->run();
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().prompt(), "Voice · Wörterbuch");
    EXPECT_EQ(m().pageParam, "words");
    // The draft shows one rule per line in the form the parser reads, so it can be submitted again
    // unchanged.
    EXPECT_EQ(m().draft(), "del vane = Delvane\nquarren = Quarn");

    m().submit("x");
    EXPECT_EQ(m().notice(), "Bitte „gesprochen = Schreibweise“ verwenden · bis zu 200 Regeln");
    EXPECT_FALSE(VoicePrefs::voiceWords.stored()) << "nothing stored";
    EXPECT_EQ(m().route(), "Eingabe");

    m().submit("");
    // A stored empty dictionary differs from none stored: it replaces the built-in rules, so the
    // count falls from 2 to 0.
    EXPECT_EQ(VoicePrefs::voiceWords.stored(), VoiceWords {});
    EXPECT_EQ(m().route(), "voice");
    EXPECT_EQ(find(rows(), "Wörterbuch bearbeiten")->tag, "0") << "an empty dictionary has no rules";
}

TEST_F(VoicePageTest, AppendAndImprove)
{
    // With no conversation open the text goes to the input page, along with a hint on where to
    // send it.
    VoiceDrafts::append(m(), "ohne Chat");
    EXPECT_EQ(m().detail(), "Wähle unter „Zum Chat“ ein Profil oder einen Agenten.");
    EXPECT_EQ(m().draft(), "ohne Chat");

    Conversation& chat = m().conversations->start("Chat", "codex");
    // The draft already ends in a blank, so the appended text must not bring a second one.
    chat.draft = "Schon da ";
    VoiceDrafts::append(m(), "dazu");
    EXPECT_EQ(m().conversations->draft(), "Schon da dazu");

    // Improving opens a conversation of its own instead of adding to the current draft.
    const qsizetype before = m().conversations->list.size();
    VoiceDrafts::improve(m(), "Text");
    EXPECT_EQ(m().conversations->list.size(), before + 1);
    EXPECT_EQ(m().conversations->draft(), VoiceDrafts::rewriteInstruction + "Text");
    EXPECT_EQ(m().conversations->current()->profile, m().defaultChatProfile().id)
        << "a profile that is not listed gives the default";
}

TEST(VoiceCapsuleFrame, PlaceAndWidth)
{
    struct Case {
        QRectF visible;
        bool dock;
        QRectF frame;
    };
    // The capsule is centred: (1440 - 460) / 2 = 490. It keeps 26 free below it, or 105 with the
    // dock. In a width of 400 it shrinks to 400 - 2 * 12 = 376 and starts at 100 + 12.
    const QList<Case> cases {
        { QRectF(0, 0, 1440, 900), false, QRectF(490, 900 - 26 - 112, 460, 112) },
        { QRectF(0, 0, 1440, 900), true, QRectF(490, 900 - 105 - 112, 460, 112) },
        { QRectF(100, 30, 400, 600), false, QRectF(112, 630 - 26 - 112, 376, 112) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceController::capsuleFrame(c.visible, c.dock), c.frame);
}

TEST(DockVoiceWave, Pulses)
{
    DockVoiceWave wave(QRectF(0, 0, 24, 24));
    struct Case {
        double level, amplitude, previous;
    };
    // One wave runs through all cases, so their order matters. A louder level lifts the amplitude
    // at once, while a quieter one lets it fall to no less than 0.67 of the last: 1, 0.67, 0.4489.
    const QList<Case> cases { { 1, 1, 0 }, { 0, 0.67, 1 }, { 0.055, 0.67 * 0.67, 0.67 }, { 0.7, 1, 0.67 * 0.67 } };
    for (const Case& c : cases) {
        wave.pulse(c.level);
        EXPECT_NEAR(wave.amplitude, c.amplitude, 1e-9) << c.level;
        EXPECT_NEAR(wave.previous, c.previous, 1e-9) << c.level;
    }
    DockVoiceWave rest(QRectF(0, 0, 24, 24));
    rest.pulse(1);
    ASSERT_EQ(rest.bars.size(), 5);
    EXPECT_DOUBLE_EQ(rest.bars[2].height(), 24);
    for (int i : { 0, 1, 3, 4 })
        EXPECT_DOUBLE_EQ(rest.bars[i].height(), 0.17 * 24);
    // With reduced motion the wave settles at 0.55 whatever the level. From 1 the first pulse
    // gives 0.67; the second would give 0.4489, so 0.55 holds.
    rest.reduceMotion = true;
    rest.pulse(0);
    EXPECT_NEAR(rest.amplitude, 0.67, 1e-9) << "0.55 is below two thirds of 1";
    rest.pulse(0);
    EXPECT_NEAR(rest.amplitude, 0.55, 1e-9);
    EXPECT_TRUE(rest.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(VoicePageTest, CapsuleShowsTheSessionAndIsSaved)
{
    v().begin(VoiceMode::improve, std::nullopt, std::nullopt);
    ASSERT_TRUE(v().hud);
    auto* capsule = v().hud->findChild<VoiceCapsule*>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_FALSE(capsule->acceptButton()->isEnabled()) << "nothing to accept before recording";
    EXPECT_EQ(capsule->transcript(), "Lokale Spracherkennung");
    EXPECT_EQ(v().hud->width(), 460);
    // Recording starts some time after begin, so the button and the prompt can change only after
    // this wait.
    ASSERT_TRUE(waitUntil([this] { return v().live(); }, 20));
    EXPECT_TRUE(capsule->acceptButton()->isEnabled());
    EXPECT_EQ(capsule->transcript(), "Jetzt sprechen …");
    QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
    v().hud->grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots") + "/VoiceCapsule.png");
    // The capsule is a child of the hud, which goes with the session, so the pointer is not used
    // after this click.
    capsule->discardButton()->click();
    EXPECT_FALSE(v().activeID);
    EXPECT_FALSE(v().hud);
}

} // namespace
