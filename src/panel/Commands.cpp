#include "panel/Model.h"

#include "base/TextFold.h"
#include "panel/Pages.h"
#include "panel/SubstringIndex.h"
#include "plugins/Plugins.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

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

namespace {
// The base part of the command table as it stands now: rows of a first-party
// plug-in that is off are left out, the others reworded from the registry's state
// (each look-up takes the registry's lock for itself).
QList<CommandAction> baseTable()
{
    const QList<BaseCommand>& base = Commands::base();
    QList<CommandAction> table;
    table.reserve(base.size());
    for (const BaseCommand& command : base) {
        CommandAction row = command.row;
        if (auto provider = Plugins::provider(row[0]); provider && !plugins().enabled(*provider))
            continue;
        if (command.wording)
            command.wording(row);
        table.append(row);
    }
    return table;
}
} // namespace

QList<CommandAction> Model::actions()
{
    QList<CommandAction> table = baseTable();
    const QList<CommandRow>& pluginRows = plugins().actions();
    table.reserve(table.size() + pluginRows.size());
    for (const CommandRow& row : pluginRows)
        table.append(row);
    return table;
}

namespace {
constexpr qsizetype rowLimit = 80;

bool containsEvery(const QString& haystack, const QStringList& words, Qt::CaseSensitivity sensitivity)
{
    for (const QString& word : words)
        if (!haystack.contains(word, sensitivity))
            return false;
    return true;
}

// What one query asks of the command table.
struct Search {
    QString word; // lower-cased, blanks trimmed
    QString term; // the word, or what it stands for
    QStringList words; // the term's blank-separated words
    QStringList foldedWords; // folded, for the page of all commands
    bool quickActions = false;
};

std::optional<QString> keywordsOf(const Plugins& registry, const QString& route)
{
    if (const PluginInfo* owner = registry.commandFor(route))
        return owner->keywords;
    return std::nullopt;
}

QString combinedText(const CommandAction& action, const std::optional<QString>& keywords)
{
    return action[0] + ' ' + action[2] + ' ' + action[3] + ' ' + keywords.value_or(QString());
}

// The score of one command row, the first condition that holds; 0 leaves it out.
int scoreOf(const CommandAction& action, const std::optional<QString>& keywords, const Search& search)
{
    const QString& route = action[0];
    if (search.word.isEmpty())
        return 1;
    if (route == search.term)
        return 6;
    if (route.startsWith(search.term))
        return 5;
    if (action[2].contains(search.term, Qt::CaseInsensitive))
        return 4;
    if (route.contains(search.term))
        return 3;
    if (search.quickActions
        && containsEvery(foldText(combinedText(action, keywords)), search.foldedWords, Qt::CaseSensitive))
        return 2;
    if (keywords && !keywords->isEmpty() && containsEvery(*keywords, search.words, Qt::CaseInsensitive))
        return 2;
    return 0;
}

// The plug-in commands of one activation of the registry, indexed for typing: by
// route (whole, beginning and any part), by title, by the keywords of their
// plug-in and, for the page of all commands, by the folded text of route, title,
// subtitle and keywords. A query then costs a few binary searches and the rows
// that match, whatever the number of commands.
class PluginCommands {
public:
    explicit PluginCommands(const Plugins& registry)
        : registry_(&registry)
        , revision_(registry.revision())
        , rows_(registry.actions())
    {
        const qsizetype n = rows_.size();
        QStringList routes, titles, keywordTexts;
        routes.reserve(n);
        titles.reserve(n);
        keywords_.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const CommandRow& row = rows_[i];
            routes << row[0];
            titles << caseFolded(row[2]);
            byRoute_[row[0]].push_back(std::uint32_t(i));
            keywords_.append(keywordsOf(registry, row[0]));
            if (keywords_.last() && !keywords_.last()->isEmpty()) {
                keywordTexts << caseFolded(*keywords_.last());
                keywordRows_.push_back(std::uint32_t(i));
            }
        }
        routes_ = SubstringIndex(routes);
        titles_ = SubstringIndex(titles);
        keywordTexts_ = SubstringIndex(keywordTexts);
        graded_.assign(std::size_t(n), false);
    }

    bool current(const Plugins& registry) const { return registry_ == &registry && revision_ == registry.revision(); }

    const QList<CommandRow>& rows() const { return rows_; }

    // The rows with a score, by score from 6 down to 2, each score's rows in table
    // order; at most `limit` rows in all (no limit when negative). A row takes the
    // best score it reaches; the conditions are tried from the best score down, and
    // once `limit` rows have a better score the worse ones are not looked for.
    std::vector<std::pair<int, std::uint32_t>> scored(const Search& search, qsizetype limit)
    {
        std::vector<std::pair<int, std::uint32_t>> result;
        const auto full = [&] { return limit >= 0 && qsizetype(result.size()) >= limit; };
        const auto grade = [&](const std::vector<std::uint32_t>& rows, int score) {
            for (std::uint32_t row : rows)
                if (!graded_[row]) {
                    graded_[row] = true;
                    result.push_back({ score, row });
                }
        };
        if (auto it = byRoute_.constFind(search.term); it != byRoute_.constEnd())
            grade(*it, 6);
        if (!full())
            grade(routes_.starting(search.term), 5);
        if (!full())
            grade(titleMatches(search.term), 4);
        if (!full())
            grade(routes_.containing(search.term), 3);
        if (!full()) {
            std::vector<std::uint32_t> rows = keywordMatches(search.words);
            if (search.quickActions) {
                const std::vector<std::uint32_t> more = combined().containingAll(views(search.foldedWords));
                std::vector<std::uint32_t> both;
                std::set_union(rows.begin(), rows.end(), more.begin(), more.end(), std::back_inserter(both));
                rows.swap(both);
            }
            grade(rows, 2);
        }
        for (const auto& [score, row] : result)
            graded_[row] = false;
        if (limit >= 0 && qsizetype(result.size()) > limit)
            result.resize(std::size_t(limit));
        return result;
    }

private:
    static QList<QStringView> views(const QStringList& texts)
    {
        QList<QStringView> list;
        for (const QString& text : texts)
            list.append(text);
        return list;
    }

    std::vector<std::uint32_t> titleMatches(const QString& term) const
    {
        if (caseFoldable(term))
            return titles_.containing(caseFolded(term));
        std::vector<std::uint32_t> rows; // a needle outside the basic plane: the plain test
        for (qsizetype i = 0; i < rows_.size(); ++i)
            if (rows_[i][2].contains(term, Qt::CaseInsensitive))
                rows.push_back(std::uint32_t(i));
        return rows;
    }

    std::vector<std::uint32_t> keywordMatches(const QStringList& words) const
    {
        std::vector<std::uint32_t> rows;
        const bool foldable = std::all_of(words.begin(), words.end(), [](const QString& w) { return caseFoldable(w); });
        if (!foldable) {
            for (std::uint32_t row : keywordRows_)
                if (containsEvery(*keywords_[row], words, Qt::CaseInsensitive))
                    rows.push_back(row);
            return rows;
        }
        QStringList folded;
        for (const QString& word : words)
            folded << caseFolded(word);
        for (std::uint32_t text : keywordTexts_.containingAll(views(folded)))
            rows.push_back(keywordRows_[text]);
        return rows;
    }

    // Made the first time the page of all commands is searched.
    const SubstringIndex& combined()
    {
        if (!combined_) {
            QStringList texts;
            texts.reserve(rows_.size());
            for (qsizetype i = 0; i < rows_.size(); ++i)
                texts << foldText(combinedText(rows_[i], keywords_[i]));
            combined_ = std::make_unique<SubstringIndex>(texts);
        }
        return *combined_;
    }

    const Plugins* registry_;
    quint64 revision_;
    QList<CommandRow> rows_;
    QList<std::optional<QString>> keywords_;
    QHash<QString, std::vector<std::uint32_t>> byRoute_;
    SubstringIndex routes_, titles_, keywordTexts_;
    std::vector<std::uint32_t> keywordRows_;
    std::unique_ptr<SubstringIndex> combined_;
    std::vector<bool> graded_; // per row, false between queries
};

PluginCommands& pluginCommands(const Plugins& registry)
{
    // Main thread only, like the registry's tables.
    static std::unique_ptr<PluginCommands> index;
    if (!index || !index->current(registry))
        index = std::make_unique<PluginCommands>(registry);
    return *index;
}
} // namespace

QList<Row> Model::commandRows(const QString& text) const
{
    const Plugins& registry = plugins();
    Search search;
    search.word = trimBlanks(text.toLower());
    search.term = search.word;
    if (auto fan = fanAlias(search.word))
        search.term = *fan;
    else if (registry.commandFor(search.word))
        search.term = search.word; // a plug-in command wins over an alias
    else if (auto alias = Commands::aliasOf(search.word))
        search.term = *alias;
    search.words = search.term.split(' ', Qt::SkipEmptyParts);
    search.quickActions = route() == QStringLiteral("Schnellaktionen");
    if (search.quickActions)
        for (const QString& piece : std::as_const(search.words))
            search.foldedWords << foldText(piece);
    const qsizetype limit = search.quickActions ? -1 : rowLimit;

    // The table is the base rows, then the plug-in commands. The base rows are few
    // and each is scored as it stands now; the plug-in commands come from their index.
    const QList<CommandAction> base = baseTable();
    PluginCommands& index = pluginCommands(registry);
    const QList<CommandRow>& pluginRows = index.rows();
    struct Kept {
        const CommandAction* action;
        int score;
    };
    std::vector<Kept> kept;

    if (search.word.isEmpty()) {
        // Every command scores 1: the table in its order.
        for (const CommandAction& action : base)
            if (limit < 0 || qsizetype(kept.size()) < limit)
                kept.push_back({ &action, 1 });
        for (const CommandRow& action : pluginRows)
            if (limit < 0 || qsizetype(kept.size()) < limit)
                kept.push_back({ &action, 1 });
    } else {
        std::array<std::vector<const CommandAction*>, 7> baseByScore;
        for (const CommandAction& action : base)
            if (const int score = scoreOf(action, keywordsOf(registry, action[0]), search))
                baseByScore[std::size_t(score)].push_back(&action);
        const auto plugin = index.scored(search, limit);
        std::size_t next = 0;
        // Stable by score: the base rows of a score come before the plug-in rows of it.
        for (int score = 6; score >= 2; --score) {
            for (const CommandAction* action : baseByScore[std::size_t(score)])
                kept.push_back({ action, score });
            for (; next < plugin.size() && plugin[next].first == score; ++next)
                kept.push_back({ &pluginRows[plugin[next].second], score });
        }
        if (limit >= 0 && qsizetype(kept.size()) > limit)
            kept.resize(std::size_t(limit));
    }

    QList<Row> rows;
    rows.reserve(qsizetype(kept.size()));
    Model* self = const_cast<Model*>(this);
    for (const Kept& item : kept) {
        const CommandAction& action = *item.action;
        Row row;
        row.icon = action[1];
        row.title = action[2];
        row.sub = action[3];
        row.tag = QStringLiteral("/") + action[0];
        const QString target = action[0];
        row.run = [self, target] { self->go(target); };
        rows.append(std::move(row));
    }
    return rows;
}
