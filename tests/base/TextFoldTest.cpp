/*
 * Checks text folding, lower-casing, grapheme cutting, trimming and the short form of paths by
 * comparing results with literal expectations. Where many inputs matter, a table is run in a loop
 * and the input is streamed into the failure message, so a bad row names itself and the rows after
 * it still run. Folding is also compared with itself, one text being sent down two routes.
 */
#include "base/TextFold.h"
#include "base/Globals.h"
#include "base/PathText.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

TEST(TextFold, FoldText)
{
    struct Case {
        const char* text;
        const char* folded;
    } cases[] = {
        { "Safari", "safari" },
        { "Über", "uber" },
        { "Übe\xCC\x81r", "uber" }, // decomposed accent
        { "Ｓａｆａｒｉ", "safari" }, // full-width
        { "ｶﾞｲﾄﾞ", "カイト" }, // half-width kana with voicing marks
        { "Crème Brûlée", "creme brulee" },
        { "ÅNGSTRÖM", "angstrom" },
        { "हिन्दी", "हिन्दी" }, // vowel signs are not diacritics
        { "Straße", "strasse" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldText(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded)) << c.text;
}

// Latin text folds character by character: the same as the whole folding gives.
// A letter beyond the Latin ones that folds to itself ("ɐ") sends a text the whole
// way; taken off again, the rest must be what the short way gives.
TEST(TextFold, LatinTextFoldsAsTheWholeFoldingDoes)
{
    const auto wholeWay = [](const QString& text) {
        const QString folded = foldText(text + QChar(0x0250));
        EXPECT_TRUE(folded.endsWith(QChar(0x0250))) << text.toStdString();
        // Taking off one code unit is right only while the marker is still the last one, which the
        // check before it establishes.
        return folded.chopped(1);
    };
    // Covers 0x80 to 0x24F one by one; ASCII from 0x20 up gets its turn in the random texts below.
    for (char16_t c = 0x80; c < 0x0250; ++c)
        EXPECT_EQ(foldText(QString(QChar(c))), wholeWay(QString(QChar(c)))) << int(c);
    // The fixed seed gives the same 2000 texts on each run, so a failure can be repeated.
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Lengths run from 1 to 8. About half of the characters come from 0x20 to 0x7F, the others
        // from 0xA0 to 0x24F.
        for (int i = 0, length = 1 + int(random() % 8); i < length; ++i)
            text += QChar(char16_t(random() % 2 ? 0x20 + random() % 0x60 : 0xA0 + random() % (0x0250 - 0xA0)));
        EXPECT_EQ(foldText(text), wholeWay(text)) << text.toStdString();
    }
}

TEST(TextFold, LowerNfcKeepsDiacritics)
{
    // The input spells Ä as A plus U+0308. QString compares code units, so this holds only if the
    // pair is composed into one ä.
    EXPECT_EQ(lowerNfc(QString::fromUtf8("EINKA\xCC\x88UFE")), QString::fromUtf8("einkäufe"));
    EXPECT_EQ(lowerNfc("Ärger"), QString::fromUtf8("ärger"));
    // C2 AD is a soft hyphen: it goes from inside the word, as the white space does from both
    // ends.
    EXPECT_EQ(cleanName(QString::fromUtf8("\n Wör\xC2\xAD"
                                          "ter \t")),
        QString::fromUtf8("Wörter"));
}

TEST(TextFold, Graphemes)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // Four graphemes from many more code units: e with a combining accent, three people joined by
    // zero-width joiners, x, and a flag of two regional indicators.
    const QString text = QString::fromUtf8("e\xCC\x81") + family + "x" + QString::fromUtf8("🇩🇪");
    EXPECT_EQ(graphemeCount(text), 4);
    EXPECT_EQ(graphemeCount(QString()), 0);
    EXPECT_EQ(graphemePrefix(text, 2), QString::fromUtf8("e\xCC\x81") + family);
    EXPECT_EQ(graphemePrefix(text, 0), QString());
    EXPECT_EQ(graphemePrefix(text, 10), text);
    EXPECT_EQ(graphemeSuffix(text, 1), QString::fromUtf8("🇩🇪"));
    // The ellipsis comes on top of the count: a limit of 1 keeps one grapheme and adds "…". A text
    // of just the allowed length stays whole.
    EXPECT_EQ(graphemeTruncate(text, 1), QString::fromUtf8("e\xCC\x81…"));
    EXPECT_EQ(graphemeTruncate(text, 4), text);
}

TEST(TextFold, TrimSpacesAndTabsKeepsLineBreaks)
{
    // Trimming stops at the first character that is neither space nor tab, so " \n " keeps its
    // line break and a no-break space stays.
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        { " \t gpt-5 \t ", "gpt-5" },
        { "\tzwei Wörter ", "zwei Wörter" },
        { "\nZeile\n", "\nZeile\n" },
        { " \n ", "\n" },
        { "\u00a0x\u00a0", "\u00a0x\u00a0" },
        { " \t", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimSpacesAndTabs(QString::fromUtf8(c.text)), QString::fromUtf8(c.trimmed)) << c.text;
}

TEST(PathText, TildePath)
{
    // The home folder must end at a path separator to match: /home/alice is not inside /home/al. A
    // home of "/" or "" shortens nothing.
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    } cases[] = {
        { "/home/al/x", "/home/al", "~/x" },
        { "/home/al", "/home/al", "~" },
        { "/home/al/", "/home/al", "~/" },
        { "/home/alice/x", "/home/al", "/home/alice/x" },
        { "/home/al/x", "/home/al/", "~/x" },
        { "/srv/home/al/x", "/home/al", "/srv/home/al/x" },
        { "/etc/x", "/", "/etc/x" },
        { "/etc/x", "", "/etc/x" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tildePath(c.path, c.home), QString(c.shown)) << c.path << " with " << c.home;
    EXPECT_EQ(tildePath(home() + "/y"), "~/y");
}
