/*
 * Keeps the tables through which features plug into the panel: pages by route, native plug-in
 * pages, base commands, aliases, start-page lines and links. Registration calls fill them; the
 * model and the views then look entries up and run the stored functions. A key registered again
 * replaces its entry, except for the start page, which may come only once. Missing entries give a
 * fallback such as null, false, zero or nullopt. A pointer from a look-up points into its table,
 * so it should not be kept across a later registration.
 */
#include "panel/Pages.h"

#include "base/Steps.h"
#include "base/TextFold.h"
#include "plugins/Plugins.h"

#include <QHash>

#include <algorithm>

namespace {

// Built on the first call, so a registration made during static initialization finds the table
// ready whatever the order of the source files. The other table accessors here work the same way.
QHash<QString, Page>& pageTable()
{
    static QHash<QString, Page> table;
    return table;
}

QHash<QString, NativePage>& nativeTable()
{
    static QHash<QString, NativePage> table;
    return table;
}

QList<BaseCommand>& commandTable()
{
    static QList<BaseCommand> table;
    return table;
}

QHash<QString, QString>& aliasTable()
{
    static QHash<QString, QString> table;
    return table;
}

QHash<QString, Link>& linkTable()
{
    static QHash<QString, Link> table;
    return table;
}

// Two separate tables, so one word can have both a "/word text" listing and a "/word" command.
struct StartTables {
    QHash<QString, std::function<QList<Row>(Model&, const QString&)>> prefixes;
    QHash<QString, std::function<bool(Model&)>> commands;
};

StartTables& startTables()
{
    static StartTables tables;
    return tables;
}

// Suggestions run in this order; the first that answers replaces the start page.
std::vector<std::pair<QString, StartLines::Suggestion>>& suggestions()
{
    // The slots exist from the start with empty functions, so precedence follows this list and not
    // the order in which features register.
    static std::vector<std::pair<QString, StartLines::Suggestion>> list {
        { QStringLiteral("question"), {} },
        { QStringLiteral("mention"), {} },
        { QStringLiteral("calculation"), {} },
        { QStringLiteral("awake"), {} },
        { QStringLiteral("fan"), {} },
        { QStringLiteral("command"), {} },
    };
    return list;
}

} // namespace

// --- pages ----------------------------------------------------------------------

void Pages::add(Page page)
{
    // An empty route is the start page's key. For any other route registered twice, the later page
    // takes the place of the earlier one.
    if (page.route.isEmpty() && pageTable().contains(page.route))
        qFatal("The start page is registered twice");
    if (page.owner)
        Plugins::provideRoute(*page.owner, page.route);
    const QString route = page.route;
    pageTable().insert(route, std::move(page));
}

const Page* Pages::find(const QString& route)
{
    const auto& table = pageTable();
    auto it = table.constFind(route);
    return it == table.constEnd() ? nullptr : &*it;
}

void Pages::addNative(NativePage page)
{
    const QString plugin = page.plugin;
    // A feature with a page of its own is a built-in plug-in of the registry.
    Plugins::addNative(plugin);
    nativeTable().insert(plugin, std::move(page));
}

const NativePage* Pages::native(const QString& plugin)
{
    const auto& table = nativeTable();
    auto it = table.constFind(plugin);
    return it == table.constEnd() ? nullptr : &*it;
}

// Goes from the active tool to the plug-in that owns it, then to that plug-in's native page; a
// tool without an owner, or an owner without a page, gives null.
const NativePage* Pages::nativeOf(const Model& model)
{
    if (!model.activeTool)
        return nullptr;
    const PluginInfo* owner = plugins().commandFor(*model.activeTool);
    return owner ? native(owner->id) : nullptr;
}

std::optional<PageSection> Pages::nativeSection(const Model& model)
{
    // Hash order is unrelated to registration order, so when two pages answer at once, which one
    // wins is not fixed.
    for (const NativePage& page : std::as_const(nativeTable()))
        if (page.section)
            if (std::optional<PageSection> section = page.section(model))
                return section;
    return std::nullopt;
}

namespace {
QHash<QString, std::function<InputLook(const QString&)>>& inputLooks()
{
    static QHash<QString, std::function<InputLook(const QString&)>> table;
    return table;
}
} // namespace

void Pages::inputLook(const QString& command, std::function<InputLook(const QString& pageParam)> look)
{
    inputLooks().insert(command, std::move(look));
}

std::optional<InputLook> Pages::inputLookOf(const QString& command, const QString& pageParam)
{
    const auto& table = inputLooks();
    auto it = table.constFind(command);
    if (it == table.constEnd())
        return std::nullopt;
    return (*it)(pageParam);
}

namespace {
QList<Pages::HistoryPart>& historyParts()
{
    static QList<Pages::HistoryPart> list;
    return list;
}
QList<std::function<bool(Model&)>>& refreshers()
{
    static QList<std::function<bool(Model&)>> list;
    return list;
}
} // namespace

void Pages::addHistoryPart(HistoryPart part)
{
    historyParts().append(std::move(part));
}

// One part's refusal is enough. A part without a check does not object, and with no parts
// registered the page counts as available.
bool Pages::historyAvailable(const Model& model, const NavigationPage& page)
{
    for (const HistoryPart& part : std::as_const(historyParts()))
        if (part.available && !part.available(model, page))
            return false;
    return true;
}

void Pages::restoreHistory(Model& model, const NavigationPage& page)
{
    for (const HistoryPart& part : std::as_const(historyParts()))
        if (part.restore)
            part.restore(model, page);
}

void Pages::addRefresh(std::function<bool(Model&)> refresh)
{
    refreshers().append(std::move(refresh));
}

bool Pages::refreshAnywhere(Model& model)
{
    for (const auto& refresh : std::as_const(refreshers()))
        if (refresh(model))
            return true;
    return false;
}

// --- base commands ----------------------------------------------------------------

void Commands::add(BaseCommand command)
{
    Plugins::reserve(command.row[0]);
    for (const QString& word : std::as_const(command.aliases))
        alias(word, command.row[0]);
    QList<BaseCommand>& table = commandTable();
    // upper_bound puts a command behind those with an equal position: with 140, 150 and 160
    // present, another 150 lands just before 160, so ties keep registration order.
    const auto place = std::upper_bound(table.begin(), table.end(), command.position,
        [](int position, const BaseCommand& other) { return position < other.position; });
    table.insert(place, std::move(command));
}

const QList<BaseCommand>& Commands::base()
{
    return commandTable();
}

void Commands::alias(const QString& word, const QString& route)
{
    aliasTable().insert(word, route);
}

std::optional<QString> Commands::aliasOf(const QString& word)
{
    const auto& table = aliasTable();
    auto it = table.constFind(word);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// --- start page lines -------------------------------------------------------------

void StartLines::suggest(const QString& name, Suggestion suggestion)
{
    for (auto& [slot, work] : suggestions())
        if (slot == name) {
            work = std::move(suggestion);
            return;
        }
    // A misspelled name stops the program, as there is no slot that would ever run the suggestion.
    qFatal("Unknown start-page suggestion \"%s\"", qPrintable(name));
}

std::optional<QList<Row>> StartLines::suggestion(Model& model, const QString& query)
{
    // An empty list still counts as an answer and ends the search; only nullopt passes the query
    // to the next slot.
    for (const auto& [slot, work] : suggestions())
        if (work)
            if (std::optional<QList<Row>> rows = work(model, query))
                return rows;
    return std::nullopt;
}

void StartLines::prefix(const QString& word, std::function<QList<Row>(Model&, const QString&)> rows)
{
    startTables().prefixes.insert(word, std::move(rows));
}

std::optional<QList<Row>> StartLines::prefixed(Model& model, const QString& query)
{
    if (!query.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // For "/start fire" the blank is at 6, so the word is "start" (5 characters from 1) and the
    // rest is "fire". Without a blank the query is left to runCommand.
    const qsizetype blank = query.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return std::nullopt;
    // The word is lowered before the look-up, so prefixes have to be registered in lower case; the
    // rest keeps its case.
    const QString word = query.mid(1, blank - 1).toLower();
    const auto& prefixes = startTables().prefixes;
    auto it = prefixes.constFind(word);
    if (it == prefixes.constEnd())
        return std::nullopt;
    return (*it)(model, query.mid(blank + 1));
}

void StartLines::command(const QString& word, std::function<bool(Model&)> run)
{
    startTables().commands.insert(word, std::move(run));
}

// The whole text after the slash must match a key, so a trailing blank already misses. A command
// that is found can still return false to decline.
bool StartLines::runCommand(Model& model, const QString& query)
{
    const QString text = query.toLower();
    if (!text.startsWith(QLatin1Char('/')))
        return false;
    const auto& commands = startTables().commands;
    auto it = commands.constFind(text.mid(1));
    return it != commands.constEnd() && (*it)(model);
}

// --- links ------------------------------------------------------------------------

void Links::provide(const QString& place, Link link)
{
    linkTable().insert(place, std::move(link));
}

const Link* Links::find(const QString& place)
{
    const auto& table = linkTable();
    auto it = table.constFind(place);
    return it == table.constEnd() ? nullptr : &*it;
}

bool Links::open(const QString& place, Model& model)
{
    const Link* link = find(place);
    if (!link || !link->open)
        return false;
    link->open(model);
    return true;
}

// A link without an open function stays hidden even if its own check says yes; without that check
// it shows. For on, by contrast, a missing function means no.
bool Links::shown(const QString& place, const Model& model)
{
    const Link* link = find(place);
    return link && link->open && (!link->shown || link->shown(model));
}

int Links::badge(const QString& place, const Model& model)
{
    const Link* link = find(place);
    return link && link->badge ? link->badge(model) : 0;
}

bool Links::on(const QString& place, const Model& model)
{
    const Link* link = find(place);
    return link && link->on && link->on(model);
}
