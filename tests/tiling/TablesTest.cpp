// The command table, the default hot keys, the port's command set and the
// command words.
#include "tiling/TilingCommand.h"
#include "tiling/TilingSession.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

const QList<TilingCommand>& actions()
{
    return TilingCommand::actions();
}

std::optional<TilingCommand> action(const QString& command)
{
    for (const TilingCommand& entry : actions())
        if (entry.command == command)
            return entry;
    return std::nullopt;
}

// How the pages show a key combination: ⌃⌥⇧ in that order, then the key.
QString shown(const TilingKey& key)
{
    static const std::map<quint32, QString> glyphs { { 123, "←" }, { 124, "→" }, { 126, "↑" }, { 125, "↓" },
        { 47, "." }, { 17, "T" }, { 3, "F" }, { 36, "↩" }, { 31, "O" }, { 46, "M" }, { 53, "⎋" }, { 18, "1" },
        { 19, "2" }, { 20, "3" }, { 21, "4" }, { 23, "5" }, { 22, "6" }, { 26, "7" }, { 28, "8" }, { 25, "9" },
        { 29, "0" } };
    QString text;
    if (key.modifiers & 4096)
        text += "⌃";
    if (key.modifiers & 2048)
        text += "⌥";
    if (key.modifiers & 512)
        text += "⇧";
    const auto glyph = glyphs.find(key.code);
    return glyph == glyphs.end() ? QString() : text + glyph->second;
}

} // namespace

TEST(ActionTable, NinetyThreeEntriesInThreeSections)
{
    ASSERT_EQ(actions().size(), 93);
    const TilingCommand expected[] = {
        { "Übersicht", "rectangle.grid.2x2", "toggle-overview", "⌥⇧O" }, // first fixed
        { "Vollbild umschalten", "rectangle.expand.vertical", "toggle-fullscreen", "⌥↩" },
        { "Delvane öffnen", "command", "open-command-palette commands", "" },
        { "Vorheriger Monitor", "display.2", "focus-monitor prev", "" }, // last fixed
        { "Fokus links", "arrow.left", "focus left", "⌥←" }, // first direction entry
        { "Fenster nach links", "arrow.left.square", "move left", "⌥⇧←" },
        { "Spalte nach links", "rectangle.split.3x1", "move-column left", "⌃⌥⇧←" },
        { "Auf Monitor links verschieben", "display", "move-to-monitor left", "" },
        { "Auf Monitor unten verschieben", "display", "move-to-monitor down", "" }, // last direction entry
        { "Arbeitsbereich 1", "square.grid.2x2", "switch-workspace 1", "⌥1" }, // first workspace entry
        { "Arbeitsbereich 10", "square.grid.2x2", "switch-workspace 10", "⌥0" },
        { "Fenster in Arbeitsbereich 10", "rectangle.portrait.and.arrow.right", "move-to-workspace 10", "⌥⇧0" },
        { "Spalte in Arbeitsbereich 10", "rectangle.split.3x1", "move-column-to-workspace 10", "" },
        { "Scratchpad 10 anzeigen oder ausblenden", "square.stack", "scratchpad toggle 10", "" },
        { "Fenster in Scratchpad 10", "plus.square", "scratchpad assign 10", "" }, // last
    };
    const int at[] = { 0, 7, 17, 28, 29, 30, 31, 32, 42, 43, 88, 89, 90, 91, 92 };
    for (size_t i = 0; i < std::size(at); ++i)
        EXPECT_EQ(actions()[at[i]], expected[i]) << "entry " << at[i] + 1;
}

TEST(ActionTable, EveryCommandOnce)
{
    QSet<QString> commands;
    for (const TilingCommand& entry : actions()) {
        EXPECT_FALSE(entry.name.isEmpty() || entry.icon.isEmpty() || entry.command.isEmpty());
        commands.insert(entry.command);
    }
    EXPECT_EQ(commands.size(), actions().size());
    // Up and down move no columns.
    EXPECT_FALSE(action("move-column up") || action("move-column down"));
}

TEST(ActionTable, ShortcutTextsAreTheDefaultBindings)
{
    // The table's display texts and the key table are written apart; they must agree.
    int bound = 0;
    for (const TilingKey& key : TilingSession::keys()) {
        const auto entry = action(key.command);
        if (key.command == "stop") {
            EXPECT_FALSE(entry); // the port adds it; the pages have their own stop control
            continue;
        }
        ASSERT_TRUE(entry) << key.command.toStdString();
        EXPECT_EQ(entry->shortcut, shown(key)) << key.command.toStdString();
        ++bound;
    }
    const auto withShortcut = std::count_if(
        actions().begin(), actions().end(), [](const TilingCommand& entry) { return !entry.shortcut.isEmpty(); });
    EXPECT_EQ(withShortcut, bound);
}

TEST(KeyTable, ThirtySevenBindingsStopIsSeventeen)
{
    const QList<TilingKey>& keys = TilingSession::keys();
    ASSERT_EQ(keys.size(), 37);
    // Ids run from 1 in table order.
    EXPECT_EQ(keys[16], (TilingKey { 53, 6144, "stop" })); // Escape with Option-Control
    EXPECT_EQ(keys[0], (TilingKey { 123, 2048, "focus left" }));
    EXPECT_EQ(keys[2], (TilingKey { 123, 6656, "move-column left" }));
    EXPECT_EQ(keys[9], (TilingKey { 125, 2560, "move down" }));
    EXPECT_EQ(keys[35], (TilingKey { 29, 2048, "switch-workspace 10" })); // Option-0
    EXPECT_EQ(keys[36], (TilingKey { 29, 2560, "move-to-workspace 10" }));

    QSet<QString> combinations;
    for (const TilingKey& key : keys) {
        combinations.insert(QString::number(key.code) + "-" + QString::number(key.modifiers));
        EXPECT_EQ(key.modifiers & 256, 0u) << "Command is not used";
        EXPECT_FALSE(key.command.startsWith("move-column up") || key.command.startsWith("move-column down"));
    }
    EXPECT_EQ(combinations.size(), keys.size());
}

TEST(PortCommands, EightyNineSortedWithStatusAndStop)
{
    const QStringList commands = TilingCommand::portCommands();
    EXPECT_EQ(commands.size(), 89);
    EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
    EXPECT_EQ(QSet<QString>(commands.begin(), commands.end()).size(), commands.size());
    EXPECT_TRUE(commands.contains("status"));
    EXPECT_TRUE(commands.contains("stop"));
    EXPECT_EQ(TilingCommand::portExcluded().size(), 6);
    for (const QString& excluded : TilingCommand::portExcluded()) {
        EXPECT_TRUE(action(excluded)) << excluded.toStdString();
        EXPECT_FALSE(commands.contains(excluded)) << excluded.toStdString();
    }
    const auto longest = std::max_element(commands.begin(), commands.end(),
        [](const QString& a, const QString& b) { return a.toUtf8().size() < b.toUtf8().size(); });
    EXPECT_EQ(*longest, "toggle-container-full-primary-span");
    EXPECT_EQ(longest->toUtf8().size(), 34);
}

TEST(CommandWords, NumbersAndWords)
{
    struct Case {
        const char* word;
        std::optional<qint64> number;
    };
    const Case cases[] = {
        { "3", 3 },
        { "+3", 3 },
        { "-3", -3 },
        { "010", 10 },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "3x", std::nullopt },
        { " 3", std::nullopt },
        { "3.0", std::nullopt },
        { "３", std::nullopt }, // a full-width digit
        { "٣", std::nullopt }, // an Arabic-Indic digit
        { "9223372036854775807", 9223372036854775807LL },
        { "9223372036854775808", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TilingCommand::number(QString::fromUtf8(c.word)), c.number) << c.word;

    EXPECT_EQ(TilingCommand::words(u"  scratchpad  toggle 3 "), QStringList({ "scratchpad", "toggle", "3" }));
    EXPECT_EQ(TilingCommand::lastWord(u"move-to-workspace 10"), "10");
    EXPECT_EQ(TilingCommand::lastWord(u"   "), "");
    EXPECT_EQ(TilingCommand::direction(u"move-column left"), -1);
    EXPECT_EQ(TilingCommand::direction(u"focus up"), -1);
    EXPECT_EQ(TilingCommand::direction(u"focus down"), 1);
    EXPECT_EQ(TilingCommand::direction(u"move right"), 1);
}

TEST(CommandWords, FocusMonitorCyclesAndSurvivesNoDisplay)
{
    struct Case {
        int screen;
        int count;
        const char* command;
        int expected;
    };
    const Case cases[] = {
        { 0, 3, "focus-monitor next", 1 },
        { 2, 3, "focus-monitor next", 0 },
        { 0, 3, "focus-monitor prev", 2 },
        { 0, 1, "focus-monitor next", 0 },
        { 0, 0, "focus-monitor next", 0 }, // no display known: stays
        { 0, 0, "focus-monitor prev", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TilingCommand::nextMonitor(c.screen, c.count, QString::fromUtf8(c.command)), c.expected)
            << c.screen << "/" << c.count << " " << c.command;
}
