#include "panel/SubstringIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<std::uint32_t> byReading(const QStringList& texts, const QList<QStringView>& needles, bool prefix)
{
    std::vector<std::uint32_t> found;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        bool all = true;
        for (QStringView needle : needles)
            all = all && (prefix ? texts[t].startsWith(needle) : texts[t].contains(needle));
        if (all)
            found.push_back(std::uint32_t(t));
    }
    return found;
}

// Texts over a tiny alphabet repeat themselves a lot (long equal stretches, texts
// that are beginnings of others, equal texts, empty ones): where sorting suffixes
// goes wrong, it shows here.
TEST(SubstringIndex, FindsWhatReadingEveryTextFinds)
{
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        QStringList texts;
        const int count = 1 + int(random() % 60);
        for (int t = 0; t < count; ++t) {
            QString text;
            const int length = int(random() % (round % 2 ? 40 : 6));
            for (int i = 0; i < length; ++i)
                text += QChar(u"ab\u00E4\U0001F600"[random() % 4]); // halves of a surrogate pair among them
            texts << text;
        }
        texts << QString() << texts.first();
        // Small parts in every other round: what one part holds, the search of all finds.
        const SubstringIndex index(texts, round % 4 < 2 ? std::size_t(1) << 20 : std::size_t(1 + round * 3));
        ASSERT_EQ(index.count(), texts.size());
        for (int probe = 0; probe < 60; ++probe) {
            const QString& source = texts[int(random() % texts.size())];
            const int from = source.isEmpty() ? 0 : int(random() % source.size());
            const QString needle = source.mid(from, 1 + int(random() % 5));
            const QString other = QString(needle).replace('a', 'b');
            EXPECT_EQ(index.containing(needle), byReading(texts, { needle }, false)) << needle.toStdString();
            EXPECT_EQ(index.starting(needle), byReading(texts, { needle }, true)) << needle.toStdString();
            EXPECT_EQ(index.containingAll({ needle, other }), byReading(texts, { needle, other }, false));
        }
        EXPECT_EQ(index.containing(QString()).size(), std::size_t(texts.size()));
        EXPECT_TRUE(index.containing(QStringLiteral("zzz")).empty());
        EXPECT_EQ(index.starting(QString()).size(), std::size_t(texts.size()));
    }
    EXPECT_TRUE(SubstringIndex().containing(QStringLiteral("a")).empty());

    // What ends one text and begins the next is no text: a needle with a NUL in
    // it, found in many texts or in few, is not found across the place between
    // ("ca" and "b" must not read as "a\0b").
    const QString withNul(QStringView(u"a\0b", 3).toString());
    for (const int repeats : { 1, 14 }) {
        QStringList texts;
        std::vector<std::uint32_t> holding;
        for (int k = 0; k < repeats; ++k) {
            holding.push_back(std::uint32_t(texts.size()));
            texts << withNul << QStringLiteral("ca") << QStringLiteral("b");
        }
        const SubstringIndex index(texts);
        EXPECT_EQ(index.containing(withNul), holding) << repeats;
        EXPECT_EQ(index.containing(withNul), byReading(texts, { withNul }, false)) << repeats;
    }
}

// Folded the way QString's case-insensitive comparison folds, a search finds what
// that comparison finds.
TEST(SubstringIndex, CaseFoldingAgreesWithTheCaseInsensitiveComparison)
{
    const QStringList texts = { "Straße", "STRASSE", "Σίσυφος", "ΣΊΣΥΦΟΣ", "İstanbul", "istanbul", "ǅemal", "ﬁle",
        "Ｗｅｒｋ", "ſtil", "Kelvin \u212A", "Ohm \u2126" };
    const QStringList needles = { "ß", "ss", "σ", "ς", "Σ", "i", "İ", "ǆ", "Ǆ", "ﬁ", "fi", "ｗ", "s", "k", "ω", "ohm" };
    QStringList folded;
    for (const QString& text : texts)
        folded << caseFolded(text);
    const SubstringIndex index(folded);
    for (const QString& needle : needles) {
        ASSERT_TRUE(caseFoldable(needle));
        std::vector<std::uint32_t> expected;
        for (qsizetype t = 0; t < texts.size(); ++t)
            if (texts[t].contains(needle, Qt::CaseInsensitive))
                expected.push_back(std::uint32_t(t));
        EXPECT_EQ(index.containing(caseFolded(needle)), expected) << needle.toStdString();
    }
    EXPECT_FALSE(caseFoldable(QStringLiteral("\U00010400")));
}

} // namespace
