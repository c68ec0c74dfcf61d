#include "panel/Model.h"

#include "base/Queues.h"
#include "base/Steps.h"
#include "base/TextFold.h"
#include "panel/CommandIndex.h"
#include "panel/Pages.h"
#include "plugins/Plugins.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <utility>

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
// Catalogues up to this many characters are indexed where they are first asked
// for (a few milliseconds); larger ones off the main thread.
constexpr qint64 indexedAtOnce = 1 << 20;

bool containsEvery(const QString& haystack, const QStringList& words, Qt::CaseSensitivity sensitivity)
{
    for (const QString& word : words)
        if (!haystack.contains(word, sensitivity))
            return false;
    return true;
}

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
int scoreOf(const CommandAction& action, const std::optional<QString>& keywords, const CommandSearch& search)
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

// Builds the index of a catalogue on the calling thread, below the main thread's
// priority (which answers the keys meanwhile); the threads the building starts
// take this priority with them.
std::shared_ptr<const CommandIndex> indexAside(const std::shared_ptr<const CommandCatalogue>& catalogue)
{
    const int priority = ::getpriority(PRIO_PROCESS, 0);
    ::setpriority(PRIO_PROCESS, 0, std::min(priority + 5, 19));
    auto index = std::make_shared<const CommandIndex>(catalogue);
    ::setpriority(PRIO_PROCESS, 0, priority);
    return index;
}

// A reload or adoption off the main thread indexes its catalogue there too: the
// commands it found are offered from the moment its tables are in.
const Registration indexWithTheCatalogue(
    [] { Plugins::makeWithCatalogue([](const std::shared_ptr<const CommandCatalogue>& c) { return indexAside(c); }); });

// The index of the registry's command catalogue. Main thread only, like the
// registry's tables. A catalogue is indexed once (a plug-in switch changes only
// which of its rows are live). One that came from a background reload brings its
// index along; any other is indexed where it is first asked for when it is
// small, else on the shared pool, and until that is in its commands are not
// offered: the models that asked meanwhile are told when they can be.
struct IndexSlot {
    std::shared_ptr<const CommandCatalogue> catalogue;
    std::shared_ptr<const CommandIndex> index;
    bool atOnce = false; // small enough to be indexed where it is asked for
    bool building = false;
    QList<QPointer<Model>> waiting;
};

IndexSlot& indexSlot()
{
    static IndexSlot slot;
    return slot;
}

const CommandIndex* commandIndex(const Plugins& registry, Model* asking)
{
    IndexSlot& slot = indexSlot();
    const std::shared_ptr<const CommandCatalogue> catalogue = registry.catalogue();
    if (slot.catalogue != catalogue) {
        // The old catalogue and its index are freed on the pool: with thousands
        // of plug-ins that takes longer than a frame.
        background([old = std::exchange(slot.catalogue, catalogue), index = std::move(slot.index)]() mutable {
            const int priority = ::getpriority(PRIO_PROCESS, 0);
            ::setpriority(PRIO_PROCESS, 0, 19);
            index.reset();
            old.reset();
            ::setpriority(PRIO_PROCESS, 0, priority);
        });
        slot.building = false;
        slot.atOnce = CommandIndex::weight(*catalogue) <= indexedAtOnce;
        if (auto made = std::static_pointer_cast<const CommandIndex>(registry.companion());
            made && &made->catalogue() == catalogue.get())
            slot.index = std::move(made);
    }
    if (slot.index)
        return slot.index.get();
    if (slot.atOnce) {
        slot.index = std::make_shared<const CommandIndex>(catalogue);
        return slot.index.get();
    }
    if (asking && !slot.waiting.contains(asking))
        slot.waiting.append(asking);
    if (!slot.building) {
        slot.building = true;
        background([catalogue] {
            auto index = indexAside(catalogue);
            onMain([catalogue, index] {
                IndexSlot& slot = indexSlot();
                if (slot.catalogue != catalogue)
                    return; // the registry has moved on; its own index is on its way
                slot.index = index;
                slot.building = false;
                for (const QPointer<Model>& model : std::exchange(slot.waiting, {}))
                    if (model)
                        model->announce();
            });
        });
    }
    return nullptr;
}
} // namespace

bool Model::commandsIndexed() const
{
    return commandIndex(plugins(), nullptr) != nullptr;
}

QList<Row> Model::commandRows(const QString& text) const
{
    const Plugins& registry = plugins();
    CommandSearch search;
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
    // and each is scored as it stands now; the plug-in commands come from their
    // index, which holds every installed command: the registry says which are live.
    const QList<CommandAction> base = baseTable();
    Model* self = const_cast<Model*>(this);
    const CommandIndex* index = commandIndex(registry, self);
    static const CommandCatalogue empty;
    const CommandCatalogue& catalogue = index ? index->catalogue() : empty;
    const QList<CommandRow>& pluginRows = catalogue.rows;
    const std::vector<bool>& live = registry.liveOwners();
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
        for (qsizetype r = 0; r < pluginRows.size() && (limit < 0 || qsizetype(kept.size()) < limit); ++r)
            if (live[catalogue.owner[std::size_t(r)]])
                kept.push_back({ &pluginRows[r], 1 });
    } else {
        std::array<std::vector<const CommandAction*>, 7> baseByScore;
        for (const CommandAction& action : base)
            if (const int score = scoreOf(action, keywordsOf(registry, action[0]), search))
                baseByScore[std::size_t(score)].push_back(&action);
        const auto plugin = index ? index->scored(search, limit, live) : std::vector<std::pair<int, std::uint32_t>>();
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
