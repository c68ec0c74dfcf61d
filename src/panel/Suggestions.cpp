#include "panel/Model.h"

#include "panel/Pages.h"
#include "plugins/Plugins.h"

std::optional<QList<Row>> Model::suggested()
{
    return StartLines::suggestion(*this, query());
}

namespace {
// "/" + a plug-in command + " " + text: the command with the text.
std::optional<QList<Row>> commandWithText(Model& m, const QString& text)
{
    if (!text.startsWith('/') || !text.contains(' '))
        return std::nullopt;
    const qsizetype blank = text.indexOf(' ');
    const QString word = text.mid(1, blank - 1).toLower();
    const QString rest = text.mid(blank + 1);
    const PluginInfo* it = plugins().commandFor(word);
    if (it && !it->links) {
        Row row;
        row.icon = it->icon.value_or(QStringLiteral("puzzlepiece.extension"));
        row.title = it->name;
        row.sub = rest;
        row.tag = QStringLiteral("/") + word;
        row.run = [&m, word, rest] { m.quickCommand(word, rest); };
        return QList<Row> { row };
    }
    return std::nullopt;
}

const Registration commandSuggestion([] { StartLines::suggest(QStringLiteral("command"), commandWithText); });
} // namespace
