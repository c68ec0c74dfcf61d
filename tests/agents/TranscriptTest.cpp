// The terminal snapshots of the agents, as the transcript view receives them.
#include "agents/ChatTranscript.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <cctype>
#include <ostream>
#include <string>

using ChatTranscript::Block;
using ChatTranscript::Kind;

namespace ChatTranscript {
void PrintTo(const Block& block, std::ostream* out)
{
    static const char* names[] = { "prose", "prompt", "code", "choices", "activity", "note" };
    *out << names[int(block.kind)] << " \"" << block.text.toStdString() << '"';
}
} // namespace ChatTranscript

namespace {

struct Case {
    const char* name;
    QString raw;
    QList<Block> blocks;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

Block prose(const QString& text)
{
    return { Kind::prose, text };
}
Block prompt(const QString& text)
{
    return { Kind::prompt, text };
}
Block code(const QString& text)
{
    return { Kind::code, text };
}
Block choices(const QString& text)
{
    return { Kind::choices, text };
}
Block activity(const QString& text)
{
    return { Kind::activity, text };
}
Block note(const QString& text)
{
    return { Kind::note, text };
}

const QString esc = QStringLiteral("\x1B");

const Case cases[] = {
    { "self-check snapshot",
        "Worked for 3s\n\n› 1. Test\n  2. Option\n[quarnctl] incomplete: older output may be missing",
        { activity("Worked for 3s"), choices("› 1. Test\n2. Option"),
            note("[quarnctl] incomplete: older output may be missing") } },
    { "empty text", "", {} },
    { "only blank lines and frames", "\n   \n╭────╮\n│    │\n╰────╯\n\t\n━━━", {} },
    { "colour inside a word leaves no gap", "Hel" + esc + "[1;31mlo" + esc + "[0m Welt", { prose("Hello Welt") } },
    { "operating-system command ended by BEL or ESC backslash",
        esc + "]0;Titel\x07" + "eins\n" + esc + "]8;;http://x" + esc + "\\zwei", { prose("eins\nzwei") } },
    { "unterminated operating-system command stays", esc + "]0;Titel ohne Ende",
        { prose(esc + "]0;Titel ohne Ende") } },
    { "unclosed fence swallows the rest, blank lines included", "Vorher\n```js\nlet a;\n\n  ─────\nDu: hallo\n",
        { prose("Vorher"), code("```js\nlet a;\n\n  ─────\nDu: hallo\n") } },
    { "closed fence, the next line starts afresh", "```\n  x = 1\n```\n    danach",
        { code("```\n  x = 1\n```"), code("    danach") } },
    { "two fences in a row are two blocks", "```\na\n```\n```\nb\n```", { code("```\na\n```"), code("```\nb\n```") } },
    { "shell line behind the prompt marker is code", "❯ $ ls -la\n❯ Erkläre das bitte",
        { code("❯ $ ls -la"), prompt("Erkläre das bitte") } },
    { "prompt prefixes, case matters", "You: Hallo\nDu: Servus\nyou: klein\ndu: auch",
        { prompt("Hallo"), prompt("Servus"), prose("you: klein\ndu: auch") } },
    { "prompt keeps what follows the prefix untrimmed", "›  zwei Leerzeichen", { prompt(" zwei Leerzeichen") } },
    { "prompts never merge", "› eins\n› zwei", { prompt("eins"), prompt("zwei") } },
    { "separator line splits prose", "Erster Satz\n────────\nZweiter Satz",
        { prose("Erster Satz"), prose("Zweiter Satz") } },
    { "prose lines continue until a break", "eins\nzwei\n\ndrei", { prose("eins\nzwei"), prose("drei") } },
    { "numbered line after a blank starts new choices", "1. Ja\n2. Nein\n\n3) Vielleicht",
        { choices("1. Ja\n2. Nein"), choices("3) Vielleicht") } },
    { "choice numbers have one or two digits", "12. Zwölf\n123. Zu lang", { choices("12. Zwölf\n123. Zu lang") } },
    { "three digits alone are no choice", "123. Zu lang\n1.kein Abstand", { prose("123. Zu lang\n1.kein Abstand") } },
    { "a continued choice, but never a bullet", "❯ 1. Erstens\n   mehr dazu\n• Punkt",
        { choices("❯ 1. Erstens\nmehr dazu"), prose("• Punkt") } },
    { "indentation: four spaces or a tab is code, two spaces prose", "    int a;\n\tint b;\n\n  nur eingerückt",
        { code("    int a;\n\tint b;"), prose("nur eingerückt") } },
    { "tool calls, diffs and trees are code", "• Ran npm test\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n└ fertig",
        { code("• Ran npm test\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n└ fertig") } },
    { "bullets start prose blocks", "• Erstens\n• Zweitens\nweiter",
        { prose("• Erstens"), prose("• Zweitens\nweiter") } },
    { "notes in any letter case, only at the start", "ESC to cancel\nEnter To Select\nPress esc to cancel",
        { note("ESC to cancel"), note("Enter To Select"), prose("Press esc to cancel") } },
    { "timing lines stay apart and ignore case", "  ── Worked for 1m 2s\nthought for 4s\nGearbeitet für 5s",
        { activity("── Worked for 1m 2s"), activity("thought for 4s"), activity("Gearbeitet für 5s") } },
    { "every kind of line break, empty lines kept",
        "a\r\nb\rc\x0B\x0C"
        "d\u0085e\u2028f\u2029\ng",
        { prose("a\nb\nc"), prose("d\ne\nf"), prose("g") } },
};

class Transcript : public ::testing::TestWithParam<Case> { };

TEST_P(Transcript, Blocks)
{
    EXPECT_EQ(ChatTranscript::parse(GetParam().raw), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Snapshots, Transcript, ::testing::ValuesIn(cases), [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
