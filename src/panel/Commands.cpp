#include "panel/Model.h"

#include "base/TextFold.h"
#include "panel/Pages.h"
#include "plugins/Plugins.h"

#include <QHash>

#include <algorithm>

const QList<CommandAction>& Model::baseActions()
{
    // Every folder has registered its rows before the program runs.
    static const QList<CommandAction> table = [] {
        QList<CommandAction> rows;
        for (const BaseCommand& command : Commands::base())
            rows.append(command.row);
        return rows;
    }();
    return table;
}

QList<CommandAction> Model::actions()
{
    QList<CommandAction> table;
    const QList<CommandRow>& pluginRows = plugins().actions();
    const QList<BaseCommand>& base = Commands::base();
    table.reserve(base.size() + pluginRows.size());
    for (const BaseCommand& command : base) {
        CommandAction row = command.row;
        // Rows of a first-party plug-in that is off are left out; each look-up
        // takes the registry's lock for itself.
        if (auto provider = Plugins::provider(row[0]); provider && !plugins().enabled(*provider))
            continue;
        if (command.wording)
            command.wording(row);
        table.append(row);
    }
    for (const CommandRow& row : pluginRows)
        table.append(row);
    return table;
}

namespace {
bool containsEvery(const QString& haystack, const QStringList& words, Qt::CaseSensitivity sensitivity)
{
    for (const QString& word : words)
        if (!haystack.contains(word, sensitivity))
            return false;
    return true;
}
} // namespace

QList<Row> Model::commandRows(const QString& text) const
{
    const QString word = trimBlanks(text.toLower());
    const Plugins& registry = plugins();

    QString term = word;
    if (auto fan = fanAlias(word))
        term = *fan;
    else if (registry.commandFor(word))
        term = word; // a plug-in command wins over an alias
    else if (auto alias = Commands::aliasOf(word))
        term = *alias;
    const QStringList words = term.split(' ', Qt::SkipEmptyParts);

    const bool quickActions = route() == QStringLiteral("Schnellaktionen");
    QStringList foldedWords;
    if (quickActions)
        for (const QString& piece : words)
            foldedWords << foldText(piece);

    struct Scored {
        CommandAction action;
        int score;
    };
    std::vector<Scored> collected;
    const QList<CommandAction> table = actions();
    collected.reserve(std::min<qsizetype>(table.size(), 80));

    for (const CommandAction& action : table) {
        const QString& actionRoute = action[0];
        int score = 0;
        if (word.isEmpty()) {
            score = 1;
        } else if (actionRoute == term) {
            score = 6;
        } else if (actionRoute.startsWith(term)) {
            score = 5;
        } else if (action[2].contains(term, Qt::CaseInsensitive)) {
            score = 4;
        } else if (actionRoute.contains(term)) {
            score = 3;
        } else {
            std::optional<QString> keywords;
            if (const PluginInfo* owner = registry.commandFor(actionRoute))
                keywords = owner->keywords;
            if (quickActions) {
                const QString combined
                    = actionRoute + ' ' + action[2] + ' ' + action[3] + ' ' + keywords.value_or(QString());
                if (containsEvery(foldText(combined), foldedWords, Qt::CaseSensitive))
                    score = 2;
            }
            if (score == 0 && keywords && !keywords->isEmpty() && containsEvery(*keywords, words, Qt::CaseInsensitive))
                score = 2;
        }
        if (score == 0)
            continue;
        collected.push_back({ action, score });
        if (word.isEmpty() && !quickActions && collected.size() == 80)
            break;
    }

    if (!word.isEmpty())
        std::stable_sort(
            collected.begin(), collected.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (!quickActions && collected.size() > 80)
        collected.resize(80);

    QList<Row> rows;
    rows.reserve(qsizetype(collected.size()));
    Model* self = const_cast<Model*>(this);
    for (const Scored& item : collected) {
        Row row;
        row.icon = item.action[1];
        row.title = item.action[2];
        row.sub = item.action[3];
        row.tag = QStringLiteral("/") + item.action[0];
        const QString target = item.action[0];
        row.run = [self, target] { self->go(target); };
        rows.append(std::move(row));
    }
    return rows;
}
