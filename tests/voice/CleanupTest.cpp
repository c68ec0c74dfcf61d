// The clean-up of recognised text and the user dictionary.
#include "VoiceTest.h"
#include "voice/VoiceMode.h"
#include "voice/VoiceProcessing.h"

#include <gtest/gtest.h>

namespace {

// The keys are in lower case because lookup ignores the case of the text but not that of the key:
// "DEL VANE" finds "del vane", while a key "Hallo" matches nothing, as the dictionary cases below
// show.
const VoiceWords builtIn { { "quarren", "Quarn" }, { "del vane", "Delvane" } };

// One sentence for the clean-up. The language comes last and defaults to German, so a case names
// it only when it needs other rules.
struct Case {
    const char* input;
    const char* expected; // nullptr: unchanged
    const char* language = "de_DE";
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Case. Without it a failing case would be shown as the raw bytes of its
// pointers instead of its sentence.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.input;
}

class Cleanup : public ::testing::TestWithParam<Case> { };

// Runs each sentence through two choices with the same dictionary, so a case checks both what
// clean changes and that original changes nothing.
TEST_P(Cleanup, CleanRulesOfTheLanguage)
{
    const Case& c = GetParam();
    const QString input = QString::fromUtf8(c.input);
    // Null and "" differ here: null expects the input back, while "" expects that nothing is left,
    // as for "Äh öhm, ähm.", which is all fillers.
    const QString expected = c.expected ? QString::fromUtf8(c.expected) : input;
    EXPECT_EQ(VoiceProcessing(VoiceProcessing::clean).process(input, c.language, builtIn), expected);
    // The dictionary is passed here too, so original has to leave even "Quarren" as it was heard.
    EXPECT_EQ(VoiceProcessing(VoiceProcessing::original).process(input, c.language, builtIn), input);
}

// In the first case "Ähm," and ", äh," go with their commas, "ich ich" becomes one word, the
// dictionary turns "Quarren" into "Quarn", the space before the full stop goes and the new first
// word gets its capital. Not every doubled word is a stutter: "Genau genau" and "die die" stay.
// Quoted text, code in backticks, addresses and numbers come back untouched.
INSTANTIATE_TEST_SUITE_P(Sentences, Cleanup,
    ::testing::Values(Case { "Ähm, ich ich möchte, äh, Quarren öffnen .", "Ich möchte Quarn öffnen." },
        Case { "Äh öhm, ähm.", "" },
        Case { "Ich ich möchte Quar ren öffnen. Neuer Absatz, bitte zeige mir alle Termine für morgen.",
            "Ich möchte Quarn öffnen.\n\nBitte zeige mir alle Termine für morgen." },
        Case { "Quar ren Ringe und std::string", nullptr }, Case { "Neuer Absatz", "\n\n" },
        Case { "Aufgaben, Doppelpunkt Entwurf", "Aufgaben: Entwurf" },
        Case { "Ich, ähm, ich ich möchte  del vane testen !", "Ich möchte Delvane testen!" },
        Case { "Bitte, ähm, öffne das Fenster.", "Bitte öffne das Fenster." },
        Case { "Das ist sehr, sehr gut. Genau genau so!", nullptr },
        Case { "Ich denke, dass die die richtige ist.", nullptr },
        Case { "Übersicht Doppelpunkt Heute neuer Absatz Morgen neue Zeile 12:45 Uhr",
            "Übersicht: Heute\n\nMorgen\n12:45 Uhr" },
        Case { "Ähm, klappt es Fragezeichen?", "Klappt es?" }, Case { "Hier ist ein neuer Absatz.", nullptr },
        Case { "Sag „ähm“ im Gespräch. Quarrenin bleibt.", nullptr },
        Case { "Test https://ab.de/ähm und x_ähm mit 3,14 und v1.2.3.", nullptr },
        Case { "Um 14 Uhr sind wir da.", nullptr },
        Case { "Um, I I need this new paragraph Thanks!", "I need this\n\nThanks!", "en_US" },
        Case { "Äh, gib mir die E-Mail von Böhm.", "Gib mir die E-Mail von Böhm." },
        Case { "Licht an,ähm, bitte.", "Licht an bitte." }, Case { "Bitte ändere die Datei `ich ich.txt`.", nullptr },
        // Beyond the self-check's sentences: the other protected spans, an e-mail
        // address, a capital after a sentence end, a paragraph start, a "::".
        Case { "Schreib an äh@beispiel.de und „ich ich“ und \"äh\" und «ähm» und “ähm”.", nullptr },
        Case { "Gut. Ähm, dann weiter.", "Gut. Dann weiter." }, Case { "Eins neuer Absatz zwei", "Eins\n\nZwei" },
        Case { "a::b und c,d", "a::b und c, d" }, Case { "Ende Ausrufezeichen Semikolon", "Ende!;" },
        Case { "uh, we we please please help question mark", "We please help?", "en_GB" },
        // White space with one comma before a filler goes with it, a second comma stays;
        // a command after an article stays a word, the same command after it does not.
        Case { "Eins  ,  ähm  zwei, , äh drei", "Eins zwei, drei" },
        Case { "ein Doppelpunkt Doppelpunkt Sagder Doppelpunkt hier", "ein Doppelpunkt: Sagder: hier" },
        // A language that is not English gets the German rules.
        Case { "Um, I I need", nullptr, "fr_FR" }));

TEST(Cleanup, DictionaryAndChoices)
{
    const VoiceProcessing clean(VoiceProcessing::clean);
    EXPECT_EQ(clean.process("Äh, Quarren", "de_DE", {}), "Quarren") << "without dictionary the name stays as heard";
    // Smart is expected to do the local clean-up as well: the filler, the doubled "ich" and the
    // dictionary name are all handled in this one call.
    EXPECT_EQ(VoiceProcessing(VoiceProcessing::smart).process("Ähm, ich ich nutze Quarren.", "de_DE", builtIn),
        "Ich nutze Quarn.");
    // The name correction needs exactly the built-in entry, and no entry of its own.
    EXPECT_EQ(clean.process("Quar ren öffnen", "de_DE", { { "quarren", "Quarn" } }), "Quarn öffnen");
    EXPECT_EQ(clean.process("Quar ren öffnen", "de_DE", {}), "Quar ren öffnen");
    // An entry for the split form wins over the name correction, so the result is "Q" and not
    // "Quarn".
    EXPECT_EQ(clean.process("Quar ren öffnen", "de_DE", { { "quarren", "Quarn" }, { "quar ren", "Q" } }), "Q öffnen");

    // Stored names are matched with their case: "clean" is refused although "Smart" is accepted.
    // An unknown name gives an empty optional, which leaves the fallback to the caller.
    EXPECT_FALSE(VoiceProcessing::fromStored("invalid"));
    EXPECT_FALSE(VoiceProcessing::fromStored("clean"));
    EXPECT_EQ(VoiceProcessing::fromStored("invalid").value_or(VoiceProcessing::clean), VoiceProcessing::clean);
    EXPECT_EQ(VoiceProcessing::fromStored("Smart"), VoiceProcessing::smart);

    const VoiceProcessing smart(VoiceProcessing::smart), original(VoiceProcessing::original);
    // The mode can override the user's choice. Improve raises original to smart, and agent lowers
    // smart to clean but respects original; dictate and preview keep the choices tried here.
    EXPECT_EQ(original.effective(VoiceMode::improve), VoiceProcessing::smart);
    EXPECT_EQ(smart.effective(VoiceMode::agent), VoiceProcessing::clean);
    EXPECT_EQ(original.effective(VoiceMode::agent), VoiceProcessing::original);
    EXPECT_EQ(smart.effective(VoiceMode::dictate), VoiceProcessing::smart);
    EXPECT_EQ(original.effective(VoiceMode::preview), VoiceProcessing::original);
}

// Tests the dictionary step by itself, without the clean-up around it, so spacing has to survive:
// the two spaces in "del  vane" stay and also keep the key from matching.
TEST(Dictionary, Replacements)
{
    struct DictionaryCase {
        VoiceWords words;
        const char* input;
        const char* expected;
    };
    // Keys are plain text, not patterns: "a.b" leaves "aXb" alone. A key matches only as a whole
    // word, where digits and underscores count as part of the word, so of "x_ x1 1x x" just the
    // last is replaced. An empty key is passed over.
    const DictionaryCase cases[] = {
        { { { "quarren", "Quarn" }, { "del vane", "Delvane" }, { "c++", "C++" }, { "plus", "$1" },
              { "hello", "plus" } },
            "Quarren geht mit DEL VANE und c++.", "Quarn geht mit Delvane und C++." },
        // A longer word that holds a key stays; a replacement is never replaced
        // again, and "$1" is written as it stands.
        { { { "quarren", "Quarn" }, { "plus", "$1" }, { "hello", "plus" } }, "Quarrenin hello plus",
            "Quarrenin plus $1" },
        { builtIn, "del  vane", "del  vane" },
        { { { "a.b", "X" }, { "(x)", "Y" }, { "[z]", "Z" } }, "a.b aXb (x) [z] x", "X aXb Y Z x" },
        { { { "Hallo", "Servus" } }, "Hallo hallo", "Hallo hallo" },
        { {}, "Quarren", "Quarren" },
        { { { "", "leer" } }, "Quarren", "Quarren" },
        // At one position the longest form wins.
        { { { "new", "N" }, { "new york", "NYC" } }, "new york new", "NYC N" },
        { { { "grüße", "Grüße!" } }, "GRÜSSE grüße", "GRÜSSE Grüße!" },
        { { { "x", "y" } }, "x_ x1 1x x", "x_ x1 1x y" },
    };
    for (const DictionaryCase& c : cases)
        EXPECT_EQ(VoiceMode::apply(QString::fromUtf8(c.input), c.words), QString::fromUtf8(c.expected)) << c.input;
}

TEST(Modes, RawValues)
{
    ASSERT_EQ(VoiceMode::all().size(), 4);
    // The raw values run from 1 to 4 without a gap and convert back to themselves; the neighbours
    // 0 and 5 must give no mode.
    for (quint32 raw = 1; raw <= 4; ++raw)
        EXPECT_EQ(VoiceMode::fromRaw(raw)->raw(), raw);
    EXPECT_FALSE(VoiceMode::fromRaw(0));
    EXPECT_FALSE(VoiceMode::fromRaw(5));
}

} // namespace
