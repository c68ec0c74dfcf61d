#include "plugins/Plugins.h"

#include "base/BoundedFile.h"
#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "base/TextFold.h"
#include "base/UniqueFd.h"
#include "plugins/PluginPrefs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 manifestLimit = 65536;
constexpr qint64 moduleLimit = 524288;
constexpr qint64 tableLimit = 1 << 20;

const QString notRegular = QStringLiteral("Datei zu groß oder kein reguläres Dokument");
const QString invalidManifest = QStringLiteral("ID doppelt oder Manifest ungültig");
const QString undecodableName = QStringLiteral("Ordnername ist kein gültiges UTF-8. Bitte den Ordner umbenennen.");

// Names compare by their characters' code points, so upper case sorts before lower case.
bool codePointLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x == y)
            continue;
        // A surrogate stands for a code point above every BMP character.
        const bool xs = QChar::isSurrogate(x), ys = QChar::isSurrogate(y);
        if (xs != ys)
            return ys;
        return x < y;
    }
    return a.size() < b.size();
}

// The name as it reads: each byte that is not part of a UTF-8 character is
// written as "\xNN", so the user can tell which folder is meant.
QString readableName(const QByteArray& raw)
{
    QString shown;
    qsizetype i = 0;
    while (i < raw.size()) {
        const uchar lead = uchar(raw.at(i));
        const qsizetype length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6             ? 2
            : (lead >> 4) == 0xE             ? 3
            : (lead >> 3) == 0x1E            ? 4
                                             : 0;
        if (length > 0 && i + length <= raw.size()) {
            // Overlong forms and surrogates do not survive the round trip.
            const QByteArray sequence = raw.mid(i, length);
            const QString character = QString::fromUtf8(sequence);
            if (character.toUtf8() == sequence) {
                shown += character;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        ++i;
    }
    return shown;
}

// The entries of a folder (no "." and ".."), in the order the file system gives them.
// A name whose bytes do not come back from its text gets no path: a path built from
// the text would name another file, or none.
std::optional<QString> listFolder(const QString& path, bool hidden, QList<Plugins::Entry>& out)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return systemText(errno);
    const QString prefix = path + QLatin1Char('/');
    errno = 0;
    while (dirent* item = ::readdir(dir)) {
        const char* raw = item->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        if (!hidden && raw[0] == '.')
            continue;
        const QByteArray bytes(raw);
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) == bytes)
            out.append({ name, prefix + name });
        else
            out.append({ readableName(bytes), QString() });
    }
    const int failure = errno;
    ::closedir(dir);
    if (failure != 0)
        return systemText(failure);
    return std::nullopt;
}

// Whether text matches "^[a-z][a-z0-9-]{1,39}$" as a whole, the pattern of ids and
// commands. Written out, because it runs on every thread of a reload, and costs
// nothing next to a regular expression's match.
bool idLike(QStringView text)
{
    if (text.size() < 2 || text.size() > 40 || text.front() < u'a' || text.front() > u'z')
        return false;
    return std::all_of(text.begin() + 1, text.end(),
        [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'; });
}

bool linkAllowed(const QString& text)
{
    // The scheme must be exactly "https" as written; QUrl would fold "HTTPS".
    if (!text.startsWith(QLatin1String("https:")))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userName().isEmpty()
        && url.password().isEmpty() && !url.userInfo().contains(QLatin1Char(':'));
}

bool linksMatch(const PluginInfo& info)
{
    if (!info.links)
        return false;
    const QStringList keys = info.links->keys();
    if (QSet<QString>(keys.begin(), keys.end()) != QSet<QString>(info.commands.begin(), info.commands.end()))
        return false;
    for (const QString& value : *info.links)
        if (!linkAllowed(value))
            return false;
    return true;
}

bool isFirstParty(const QString& id)
{
    return Plugins::firstParty().contains(id);
}
bool isBuiltIn(const QString& id)
{
    return Plugins::native().contains(id);
}

} // namespace

// ---- Static tables ----------------------------------------------------------

namespace {
QStringList& nativeTable()
{
    static QStringList ids;
    return ids;
}
} // namespace

const QStringList& Plugins::native()
{
    return nativeTable();
}

void Plugins::addNative(const QString& id)
{
    if (!nativeTable().contains(id))
        nativeTable().append(id);
}

const QStringList& Plugins::firstParty()
{
    static const QStringList ids { QStringLiteral("dock"), QStringLiteral("slack"), QStringLiteral("quarn") };
    return ids;
}

namespace {
QHash<QString, QStringList>& routeTable()
{
    static QHash<QString, QStringList> table;
    return table;
}
QStringList& reservedRoutes()
{
    static QStringList names;
    return names;
}
} // namespace

const QHash<QString, QStringList>& Plugins::routes()
{
    return routeTable();
}

void Plugins::provideRoute(const QString& plugin, const QString& route)
{
    QStringList& list = routeTable()[plugin];
    if (!list.contains(route))
        list.append(route);
}

const QHash<QString, QStringList>& Plugins::methods()
{
    static const QHash<QString, QStringList> table {
        { QStringLiteral("slack"),
            { QStringLiteral("channels"), QStringLiteral("sendSlack"), QStringLiteral("slackCheck") } },
        { QStringLiteral("quarn"),
            { QStringLiteral("list"), QStringLiteral("send"), QStringLiteral("read"), QStringLiteral("focus"),
                QStringLiteral("peek"), QStringLiteral("codexQuota"), QStringLiteral("profiles") } },
    };
    return table;
}

const QStringList& Plugins::reserved()
{
    return reservedRoutes();
}

void Plugins::reserve(const QString& route)
{
    if (!reservedRoutes().contains(route))
        reservedRoutes().append(route);
}

namespace {
std::optional<QString> lookUp(const QHash<QString, QStringList>& table, const QString& name)
{
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it.value().contains(name))
            return it.key();
    return std::nullopt;
}
} // namespace

std::optional<QString> Plugins::provider(const QString& route)
{
    return lookUp(routes(), route);
}
std::optional<QString> Plugins::methodProvider(const QString& method)
{
    return lookUp(methods(), method);
}

// ---- Byte-limited reader ----------------------------------------------------

QByteArray Plugins::read(const QString& path, qint64 limit)
{
    BoundedFile file = BoundedFile::read(path, limit);
    using Problem = BoundedFile::Problem;
    switch (file.problem) {
    case Problem::None:
        return std::move(file.bytes);
    case Problem::Missing:
    case Problem::System:
        throw Failure(systemText(file.error));
    case Problem::Grew:
        throw Failure(QStringLiteral("Datei zu groß"));
    case Problem::Link:
    case Problem::NotRegular:
    case Problem::TooLarge:
        break;
    }
    throw Failure(notRegular);
}

// ---- Construction -----------------------------------------------------------

namespace {
// Revisions are unique in the process, so no two registries, nor two states of one,
// ever share one.
quint64 nextRevision()
{
    static std::atomic<quint64> counter { 0 };
    return ++counter;
}
} // namespace

Plugins::Plugins(std::optional<QString> folderPath, std::shared_ptr<Defaults> store)
    : folder(folderPath.value_or(supportFolder() + "/Plugins"))
    , revision_(nextRevision())
    , store_(std::move(store))
{
}

Plugins::~Plugins()
{
    if (scratchSuite_.isEmpty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(folder).toStdString(), ignored);
    store_.reset();
}

std::unique_ptr<Plugins> Plugins::scratch()
{
    const QString name
        = QStringLiteral("local.delvane.handlers.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The suite's file lives inside the throw-away folder (a plain file there is no
    // plug-in), so whatever way the run ends, nothing is left among the user's settings.
    const QString folder = QDir::tempPath() + "/" + name;
    auto registry = std::make_unique<Plugins>(folder, std::make_shared<Defaults>(folder + "/" + name + ".json"));
    registry->scratchSuite_ = name;
    return registry;
}

bool Plugins::wantsScratch(const QStringList& arguments)
{
    return LaunchOptions::parse(arguments).wantsScratch();
}

Defaults& Plugins::store() const
{
    return store_ ? *store_ : pref();
}

// ---- Gates ------------------------------------------------------------------

bool Plugins::enabled(const QString& id) const
{
    QMutexLocker locker(&lock_);
    return active_.contains(id);
}

QSet<QString> Plugins::activeIDs() const
{
    QMutexLocker locker(&lock_);
    const QList<QString> ids = active_.keys();
    return QSet<QString>(ids.begin(), ids.end());
}

std::optional<QByteArray> Plugins::module(const QString& id) const
{
    QMutexLocker locker(&lock_);
    auto it = active_.constFind(id);
    if (it == active_.constEnd())
        return std::nullopt;
    return it->source;
}

std::optional<std::uint32_t> Plugins::liveRow(const QString& route) const
{
    const auto it = catalogue_->rowOf.constFind(route);
    if (it == catalogue_->rowOf.constEnd())
        return std::nullopt;
    // No activation yet (after a bare validation), nothing is live.
    const std::uint32_t owner = catalogue_->owner[*it];
    if (owner >= live_.size() || !live_[owner])
        return std::nullopt;
    return *it;
}

const PluginInfo* Plugins::commandFor(const QString& route) const
{
    if (held_) {
        auto it = commands_.constFind(route);
        return it == commands_.constEnd() ? nullptr : *it;
    }
    const std::optional<std::uint32_t> row = liveRow(route);
    return row ? &installed_.at(catalogue_->owners[catalogue_->owner[*row]].installed) : nullptr;
}

std::optional<QUrl> Plugins::link(const QString& route) const
{
    // Parsed when asked for: a table of parsed URLs costs more than all the
    // manifests' texts together, and one command is opened at a time.
    const std::optional<std::uint32_t> row = liveRow(route);
    if (!row || catalogue_->links[*row].isNull())
        return std::nullopt;
    const QUrl url(catalogue_->links[*row], QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

Plugins::Tables Plugins::tablesForTesting() const
{
    Tables tables;
    {
        QMutexLocker locker(&lock_);
        tables.active = active_;
    }
    if (held_) {
        for (auto it = commands_.constBegin(); it != commands_.constEnd(); ++it)
            tables.commands.insert(it.key(), **it);
    }
    for (qsizetype r = 0; r < catalogue_->rows.size(); ++r) {
        const QString& route = catalogue_->rows[r][0];
        if (!held_)
            if (const PluginInfo* plugin = commandFor(route))
                tables.commands.insert(route, *plugin);
        if (std::optional<QUrl> url = link(route))
            tables.links.insert(route, *url);
    }
    tables.actions = actions();
    tables.installed = installed_;
    tables.issues = issues_;
    return tables;
}

void Plugins::setTablesForTesting(Tables tables)
{
    // Tables set by hand overtake a scan still under way.
    ++generation_;
    {
        QMutexLocker locker(&lock_);
        active_.swap(tables.active);
    }
    installed_ = std::move(tables.installed);
    issues_ = std::move(tables.issues);
    actions_ = std::move(tables.actions);
    actionsMade_ = true;
    commands_.clear();
    held_ = std::make_unique<std::vector<PluginInfo>>();
    held_->reserve(size_t(tables.commands.size()));
    for (auto it = tables.commands.constBegin(); it != tables.commands.constEnd(); ++it) {
        held_->push_back(*it);
        commands_.insert(it.key(), &held_->back());
    }
    // The catalogue of such tables is their command table, every row live; a row
    // belongs to the plug-in its key names.
    auto catalogue = std::make_shared<CommandCatalogue>();
    catalogue->rows = actions_;
    QHash<QString, std::uint32_t> owners;
    for (const CommandRow& row : std::as_const(actions_)) {
        const PluginInfo* plugin = commandFor(row[0]);
        const QString id = plugin ? plugin->id : QString();
        auto it = owners.constFind(id);
        if (it == owners.constEnd()) {
            it = owners.insert(id, std::uint32_t(catalogue->owners.size()));
            catalogue->owners.append(
                { id, plugin ? plugin->name : QString(), plugin ? plugin->keywords : std::nullopt, -1 });
        }
        catalogue->owner.push_back(*it);
        const auto link = tables.links.constFind(row[0]);
        catalogue->links.append(link == tables.links.constEnd() ? QString() : link->toString(QUrl::FullyEncoded));
        catalogue->rowOf.insert(row[0], std::uint32_t(catalogue->owner.size() - 1));
    }
    live_.assign(size_t(catalogue->owners.size()), true);
    companion_.reset();
    catalogue_ = std::move(catalogue);
    revision_ = nextRevision();
}

// ---- Reload -----------------------------------------------------------------

QSet<QString> Plugins::disabled() const
{
    const QStringList ids = PluginPrefs::disabledPlugins.value(store());
    return QSet<QString>(ids.begin(), ids.end());
}

QHash<QString, QString> Plugins::parseTable(const QByteArray& plist)
{
    // A property-list dictionary of texts: <plist><dict>(<key/><string/>)*</dict></plist>.
    // Anything else counts as no table at all.
    QXmlStreamReader xml(plist);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return {};
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return {};
    QHash<QString, QString> table;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key"))
            return {};
        const QString key = xml.readElementText();
        if (xml.hasError() || !xml.readNextStartElement() || xml.name() != QLatin1String("string"))
            return {};
        const QString value = xml.readElementText();
        if (xml.hasError())
            return {};
        table.insert(key, value);
    }
    if (xml.hasError())
        return {};
    // Nothing may follow the dictionary inside the plist.
    if (xml.readNextStartElement())
        return {};
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return {};
    return table;
}

QString Plugins::tablePath() const
{
    return modulesTable.isEmpty() ? resourcePath(QStringLiteral("Modules.plist")) : modulesTable;
}

namespace {

QHash<QString, QString> readTable(const QString& path)
{
    try {
        return Plugins::parseTable(Plugins::read(path, tableLimit));
    } catch (const Failure&) {
        return {};
    }
}

Plugins::Scan scanFolder(const QString& folder)
{
    Plugins::Scan result;
    const QString root = QFileInfo(folder).absoluteFilePath();
    std::error_code error;
    const std::filesystem::path native(QFile::encodeName(root).toStdString());
    if (std::filesystem::create_directories(native, error))
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (error) {
        result.failure = QString::fromLocal8Bit(error.message().c_str());
        return result;
    }
    if (auto failure = listFolder(root, false, result.entries)) {
        result.entries.clear();
        result.failure = failure;
        return result;
    }
    std::stable_sort(result.entries.begin(), result.entries.end(),
        [](const Plugins::Entry& a, const Plugins::Entry& b) { return codePointLess(a.name, b.name); });
    return result;
}

// SHA-256 of manifest and module one after the other, without joining them first.
QString integrityDigest(const QByteArray& manifest, const QByteArray& module)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(manifest);
    hash.addData(module);
    return QString::fromLatin1(hash.result().toHex());
}

// What the checks of one folder came to. The test for an id seen before depends
// on the folders in front of it, so it is left to the merge; everything else is
// decided folder by folder, on any thread.
struct Verdict {
    enum class Kind {
        Skipped, // not a plug-in folder: no issue
        Rejected, // failed before its id was known to be well formed
        Named, // passed every test before the duplicate test; `plugin` unless `failure`
    };
    Kind kind = Kind::Skipped;
    QString id;
    std::optional<PluginInfo> plugin;
    QString failure;
};

// Steps 2 to 9 of validation for one folder entry, in their order.
void examineInto(Verdict& verdict, const Plugins::Entry& entry, const QHash<QString, QString>& table)
{
    // 2. A real directory, never a symbolic link to one; and a name that the file
    // system gives back from its text, or nothing of the folder can be read.
    if (entry.path.isEmpty())
        throw Failure(undecodableName);
    struct stat info;
    if (::lstat(QFile::encodeName(entry.path).constData(), &info) != 0)
        throw Failure(systemText(errno));
    if (!S_ISDIR(info.st_mode))
        throw Failure(QStringLiteral("Ordner erwartet"));

    // 3. + 4.
    const QByteArray manifest = Plugins::read(entry.path + QStringLiteral("/plugin.json"), manifestLimit);
    PluginInfo plugin = PluginInfo::decode(manifest);

    // 5. The tests up to the id's own: api, id, name.
    if ((plugin.api != 1 && plugin.api != 2) || !idLike(plugin.id) || plugin.id == QLatin1String("chat")
        || plugin.name.isEmpty() || !graphemesWithin(plugin.name, 64))
        throw Failure(invalidManifest);
    verdict.kind = Verdict::Kind::Named;
    verdict.id = plugin.id;

    // The rest of 5. Whether the id was seen before is for the merge to tell.
    const bool valid = !plugin.commands.isEmpty() && plugin.commands.size() <= 30
        && QSet<QString>(plugin.commands.begin(), plugin.commands.end()).size() == plugin.commands.size()
        && std::all_of(plugin.commands.begin(), plugin.commands.end(), idLike)
        && (!plugin.icon || graphemesWithin(*plugin.icon, 79))
        && (!plugin.keywords || graphemesWithin(*plugin.keywords, 499))
        && (!plugin.summary || graphemesWithin(*plugin.summary, 255));
    if (!valid)
        throw Failure(invalidManifest);

    // 6.
    if (plugin.widgetCommand && (plugin.api != 2 || !plugin.commands.contains(*plugin.widgetCommand)))
        throw Failure(QStringLiteral("Widget benötigt einen eigenen API-2-Befehl."));

    // 7.
    PluginSetting::validate(plugin);

    // 8.
    plugin.dir = entry.path;
    if (isBuiltIn(plugin.id) || isFirstParty(plugin.id)) {
        QByteArray module;
        if (isFirstParty(plugin.id))
            module = Plugins::read(entry.path
                    + (plugin.id == QLatin1String("dock") ? QStringLiteral("/layout.json")
                                                          : QStringLiteral("/main.mjs")),
                moduleLimit);
        const QString expected = table.value(plugin.id);
        if (plugin.api != 1 || table.isEmpty() || expected.isEmpty() || plugin.links
            || expected != integrityDigest(manifest, module))
            throw Failure(QStringLiteral("Version passt nicht zu Delvane. Original-Plugin verwenden."));
        plugin.source = module;
    } else if (plugin.api == 2) {
        struct stat script;
        if (plugin.links
            || ::stat(QFile::encodeName(entry.path + QStringLiteral("/main.js")).constData(), &script) != 0)
            throw Failure(QStringLiteral("main.js fehlt oder links gesetzt"));
    } else if (!linksMatch(plugin)) {
        throw Failure(QStringLiteral("Nur HTTPS-Links erlaubt"));
    }

    // 9.
    plugin.revision = PluginInfo::digest(manifest);
    verdict.plugin = std::move(plugin);
}

Verdict examine(const Plugins::Entry& entry, const QHash<QString, QString>& table)
{
    Verdict verdict;
    // 1. Only folders named *.delvane are plug-ins; anything else is not our business.
    if (!entry.name.endsWith(QLatin1String(".delvane")) || entry.name.size() <= 8)
        return verdict;
    verdict.kind = Verdict::Kind::Rejected;
    try {
        examineInto(verdict, entry, table);
    } catch (const std::exception& error) {
        verdict.failure = errorText(error);
    } catch (...) {
        // Nothing may leave a worker thread; an unknown throw still rejects the folder.
        verdict.failure = QStringLiteral("Unbekannter Fehler");
    }
    return verdict;
}

// Runs work(i) for every i below count on up to eight threads, the calling one
// among them, with at least `least` items for each thread, and returns when every
// call has returned. work must not throw.
template <class Work> void inParallel(qsizetype count, qsizetype least, const Work& work)
{
    const qsizetype cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype threads = std::clamp<qsizetype>(count / least, 1, std::min<qsizetype>(cores, 8));
    std::atomic<qsizetype> next { 0 };
    const auto loop = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (qsizetype t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(loop);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones running finish the work
        }
    }
    loop();
} // the helpers join here

struct Validation {
    QList<PluginInfo> installed;
    QStringList issues;
};

Validation validated(const Plugins::Scan& scan, const QHash<QString, QString>& table)
{
    const qsizetype count = scan.entries.size();
    std::vector<Verdict> verdicts(static_cast<size_t>(count));
    // Below a few dozen folders a thread costs more than it saves.
    inParallel(count, 32, [&](qsizetype i) { verdicts[size_t(i)] = examine(scan.entries[i], table); });

    // In name order: of two folders with one id, the first accepted one keeps it.
    Validation result;
    qsizetype accepted = 0;
    for (const Verdict& verdict : verdicts)
        accepted += verdict.plugin ? 1 : 0;
    result.installed.reserve(accepted);
    QSet<QString> seen;
    seen.reserve(accepted);
    for (qsizetype i = 0; i < count; ++i) {
        Verdict& verdict = verdicts[size_t(i)];
        const QString& name = scan.entries[i].name;
        switch (verdict.kind) {
        case Verdict::Kind::Skipped:
            break;
        case Verdict::Kind::Rejected:
            result.issues << name + QStringLiteral(" · ") + verdict.failure;
            break;
        case Verdict::Kind::Named:
            if (seen.contains(verdict.id)) {
                result.issues << name + QStringLiteral(" · ") + invalidManifest;
            } else if (verdict.plugin) {
                seen.insert(verdict.id);
                result.installed.append(std::move(*verdict.plugin));
            } else {
                result.issues << name + QStringLiteral(" · ") + verdict.failure;
            }
            break;
        }
        // What is moved or reported goes now, not at the end.
        verdict = Verdict();
    }
    return result;
}

// Every command of the installed plug-ins but the first-party ones, keyed as the
// command table keys it.
std::shared_ptr<const CommandCatalogue> catalogueOf(const QList<PluginInfo>& installed, const QStringList& reserved)
{
    // Clashes count over every installed plug-in, switched off or not, so a key
    // does not change when another plug-in is switched. A reserved name or a
    // command of a built-in plug-in counts as two at once: one look-up per
    // command then tells every kind of clash.
    qsizetype allCommands = 0;
    for (const PluginInfo& plugin : installed)
        allCommands += plugin.commands.size();
    QHash<QString, int> counts;
    counts.reserve(allCommands + reserved.size());
    for (const QString& name : reserved)
        counts[name] = 2;
    for (const PluginInfo& plugin : installed) {
        const int weight = isBuiltIn(plugin.id) ? 2 : 1;
        for (const QString& command : plugin.commands)
            counts[command] += weight;
    }

    auto catalogue = std::make_shared<CommandCatalogue>();
    catalogue->rows.reserve(allCommands);
    catalogue->rowOf.reserve(allCommands);
    catalogue->owner.reserve(size_t(allCommands));
    catalogue->links.reserve(allCommands);
    // One text each, shared by every row that uses it.
    const QString defaultIcon = QStringLiteral("puzzlepiece.extension");
    const QString localPlugin = QStringLiteral("Lokales Plugin");
    const QString dot = QStringLiteral(" · ");
    for (qsizetype index = 0; index < installed.size(); ++index) {
        const PluginInfo& plugin = installed.at(index);
        // First-party plug-ins provide routes and methods, never commands.
        if (isFirstParty(plugin.id))
            continue;
        const auto owner = std::uint32_t(catalogue->owners.size());
        catalogue->owners.append({ plugin.id, plugin.name, plugin.keywords, index });
        const bool builtIn = isBuiltIn(plugin.id);
        const QString icon = plugin.icon.value_or(defaultIcon);
        const bool several = plugin.commands.size() >= 2;
        const bool linked = plugin.links && !plugin.links->isEmpty();
        for (const QString& command : plugin.commands) {
            const bool prefixed = !builtIn && counts.value(command) >= 2;
            const QString key = prefixed ? plugin.id + QLatin1Char(':') + command : command;
            QString link;
            if (linked)
                if (auto it = plugin.links->constFind(command); it != plugin.links->constEnd())
                    link = *it;
            QString subtitle;
            if (plugin.summary) {
                subtitle = *plugin.summary;
            } else if (!link.isNull()) {
                const QUrl url(link, QUrl::StrictMode);
                subtitle = url.isValid() && !url.host().isEmpty() ? url.host() : localPlugin;
            } else {
                subtitle = localPlugin;
            }
            catalogue->rowOf.insert(key, std::uint32_t(catalogue->rows.size()));
            catalogue->rows.append(
                CommandRow { key, icon, several ? plugin.name + dot + command : plugin.name, subtitle });
            catalogue->owner.push_back(owner);
            catalogue->links.append(link);
        }
    }
    return catalogue;
}

// The tables of the enabled plug-ins: which plug-ins are active, which of the
// catalogue's rows are live, and those rows. Commands and links are looked up in
// the catalogue (commandFor, link), so a switch builds no table of them.
Plugins::Activation activation(
    const QList<PluginInfo>& installed, const QSet<QString>& off, const CommandCatalogue& catalogue)
{
    Plugins::Activation tables;
    for (const PluginInfo& plugin : installed)
        if (!off.contains(plugin.id))
            tables.active.insert(plugin.id, plugin);
    tables.live.resize(size_t(catalogue.owners.size()));
    for (qsizetype o = 0; o < catalogue.owners.size(); ++o)
        tables.live[size_t(o)] = !off.contains(catalogue.owners[o].id);
    return tables;
}

// Hands what the main thread let go of to the pool, which frees it there: tens of
// thousands of manifests' texts and rows take longer to free than a frame lasts.
template <class... Held> void freeElsewhere(Held&&... held)
{
    auto box = std::make_shared<std::tuple<std::decay_t<Held>...>>(std::move(held)...);
    if (!QCoreApplication::instance())
        return; // no pool without the application: freed here
    background([box]() mutable { box.reset(); });
}

} // namespace

// What a rescan hands to the main thread: everything a reload replaces.
struct Plugins::Rescan {
    QList<PluginInfo> installed;
    QStringList issues;
    QSet<QString> off; // the switches the activation was built with
    std::shared_ptr<const CommandCatalogue> catalogue;
    Companion companion; // made with `catalogue` off the main thread, or none
    Activation tables; // points into `installed`; moving the list keeps its elements in place
};

namespace {
Plugins::CompanionMaker& companionMaker()
{
    static Plugins::CompanionMaker maker;
    return maker;
}

// The companion of a catalogue a background thread just made.
Plugins::Companion companionOf(const std::shared_ptr<const CommandCatalogue>& catalogue)
{
    const Plugins::CompanionMaker& maker = companionMaker();
    return maker ? maker(catalogue) : nullptr;
}
} // namespace

void Plugins::makeWithCatalogue(CompanionMaker maker)
{
    companionMaker() = std::move(maker);
}

QHash<QString, QString> Plugins::integrity() const
{
    return readTable(tablePath());
}

Plugins::Scan Plugins::scan() const
{
    return scanFolder(folder);
}

void Plugins::validate(const Scan& scan, const QHash<QString, QString>& table)
{
    Validation result = validated(scan, table);
    // The command table points into the list that goes now; activate fills it again.
    commands_.clear();
    actions_.clear();
    actionsMade_ = true;
    held_.reset();
    installed_ = std::move(result.installed);
    issues_ = std::move(result.issues);
    freeElsewhere(std::exchange(companion_, nullptr));
    catalogue_ = catalogueOf(installed_, reserved());
    live_.clear();
}

Plugins::Rescan Plugins::rescan(
    const QString& folder, const QString& table, QSet<QString> off, const QStringList& reserved)
{
    Rescan result;
    result.off = std::move(off);
    const QHash<QString, QString> digests = readTable(table);
    const Scan found = scanFolder(folder);
    if (found.failure) {
        result.issues = QStringList { *found.failure };
    } else {
        Validation checked = validated(found, digests);
        result.installed = std::move(checked.installed);
        result.issues = std::move(checked.issues);
    }
    result.catalogue = catalogueOf(result.installed, reserved);
    result.tables = activation(result.installed, result.off, *result.catalogue);
    return result;
}

void Plugins::apply(Rescan&& result)
{
    // The old list goes last: until the tables are replaced they point into it.
    QList<PluginInfo> old = std::exchange(installed_, std::move(result.installed));
    issues_ = std::move(result.issues);
    std::shared_ptr<const CommandCatalogue> oldCatalogue = std::exchange(catalogue_, std::move(result.catalogue));
    Companion oldCompanion = std::exchange(companion_, std::move(result.companion));
    // A switch made while the folder was being read wins over the set the scan
    // started with.
    const QSet<QString> off = disabled();
    if (off == result.off)
        replaceTables(std::move(result.tables));
    else
        activate(off);
    freeElsewhere(std::move(old), std::move(oldCompanion), std::move(oldCatalogue));
}

void Plugins::replaceTables(Activation&& tables)
{
    {
        QMutexLocker locker(&lock_);
        active_.swap(tables.active);
    }
    // `tables` now holds the old set, freed after the lock is released.
    live_ = std::move(tables.live);
    freeElsewhere(std::move(tables.active), std::exchange(actions_, {}));
    actionsMade_ = false;
    commands_.clear();
    held_.reset();
    revision_ = nextRevision();
}

const QList<CommandRow>& Plugins::actions() const
{
    if (actionsMade_)
        return actions_;
    actionsMade_ = true;
    const CommandCatalogue& catalogue = *catalogue_;
    const bool all = live_.size() == size_t(catalogue.owners.size())
        && std::all_of(live_.begin(), live_.end(), [](bool live) { return live; });
    if (all) {
        actions_ = catalogue.rows; // all of them: shared, not copied
        return actions_;
    }
    actions_.reserve(catalogue.rows.size());
    for (qsizetype r = 0; r < catalogue.rows.size(); ++r) {
        const std::uint32_t owner = catalogue.owner[size_t(r)];
        if (owner < live_.size() && live_[owner])
            actions_.append(catalogue.rows[r]);
    }
    return actions_;
}

namespace {
// Below this many commands in all, an installed copy is taken into the tables
// where it is installed (a millisecond or two); above, off the main thread.
constexpr qsizetype adoptedAtOnce = 4000;

// The folder's name of an installed plug-in: the last part of its path.
QStringView folderName(const PluginInfo& plugin)
{
    if (!plugin.dir)
        return {};
    const QStringView path(*plugin.dir);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
} // namespace

Plugins::Rescan Plugins::added(const QList<PluginInfo>& installed, PluginInfo plugin, QStringList issues,
    QSet<QString> off, const QStringList& reserved)
{
    // The list is in the order of the folders' names, as the scan gives them.
    const QString name = folderName(plugin).toString();
    const auto at = std::partition_point(installed.cbegin(), installed.cend(),
        [&](const PluginInfo& p) { return codePointLess(folderName(p).toString(), name); });
    Rescan result;
    result.installed.reserve(installed.size() + 1);
    std::copy(installed.cbegin(), at, std::back_inserter(result.installed));
    result.installed.append(std::move(plugin));
    std::copy(at, installed.cend(), std::back_inserter(result.installed));
    result.issues = std::move(issues);
    result.off = std::move(off);
    result.catalogue = catalogueOf(result.installed, reserved);
    result.tables = activation(result.installed, result.off, *result.catalogue);
    return result;
}

void Plugins::adopt(PluginInfo plugin, std::function<void()> done)
{
    if (pending_) {
        // The tables under way may or may not hold the copy: the folder has it.
        reloadInBackground(std::move(done));
        return;
    }
    if (held_) {
        // Tables a test set have no folder behind them to keep.
        reload();
        if (done)
            done();
        return;
    }
    const qsizetype commands = catalogue_->rows.size() + plugin.commands.size();
    if (commands <= adoptedAtOnce || !QCoreApplication::instance()) {
        ++generation_;
        apply(added(installed_, std::move(plugin), issues_, disabled(), reserved()));
        if (done)
            done();
        return;
    }
    const quint64 generation = ++generation_;
    pending_ = generation;
    // The lists are shared with the worker, never changed: the main thread only
    // ever replaces them whole.
    background([this, alive = std::weak_ptr<int>(alive_), generation, installed = installed_, issues = issues_,
                   plugin = std::move(plugin), off = disabled(), names = reserved(), done = std::move(done)]() mutable {
        auto result
            = std::make_shared<Rescan>(added(installed, std::move(plugin), std::move(issues), std::move(off), names));
        result->companion = companionOf(result->catalogue);
        // The old list's last reference may be this one: it goes here, not on the main thread.
        installed = {};
        onMain([this, alive, generation, result, done] {
            if (alive.expired())
                return;
            if (pending_ == generation)
                pending_.reset();
            if (generation == generation_)
                apply(std::move(*result));
            if (done)
                done();
        });
    });
}

void Plugins::reload()
{
    ++generation_;
    apply(rescan(folder, tablePath(), disabled(), reserved()));
}

void Plugins::reloadInBackground(std::function<void()> done)
{
    if (!QCoreApplication::instance()) {
        // No event loop to hand a result back to.
        reload();
        if (done)
            done();
        return;
    }
    const quint64 generation = ++generation_;
    pending_ = generation;
    // Everything the scan needs is read here, on the main thread; the work itself
    // touches nothing of the registry.
    background([this, alive = std::weak_ptr<int>(alive_), generation, folder = folder, table = tablePath(),
                   off = disabled(), names = reserved(), done = std::move(done)] {
        auto result = std::make_shared<Rescan>(rescan(folder, table, off, names));
        result->companion = companionOf(result->catalogue);
        onMain([this, alive, generation, result, done] {
            if (alive.expired())
                return;
            if (pending_ == generation)
                pending_.reset();
            if (generation == generation_)
                apply(std::move(*result));
            if (done)
                done();
        });
    });
}

void Plugins::activate(const QSet<QString>& off)
{
    replaceTables(activation(installed_, off, *catalogue_));
}

void Plugins::toggle(const QString& id, bool on)
{
    QSet<QString> off = disabled();
    if (on)
        off.remove(id);
    else
        off.insert(id);
    QStringList list(off.begin(), off.end());
    list.sort();
    PluginPrefs::disabledPlugins.set(store(), list);
    // Read through const iterators only: the command table points into this list,
    // and a non-const access to a shared list would move its elements.
    const bool known
        = std::any_of(installed_.cbegin(), installed_.cend(), [&](const PluginInfo& p) { return p.id == id; });
    if (known)
        activate(off);
    else
        reload();
}

// ---- Catalogue --------------------------------------------------------------

std::optional<QString> Plugins::catalogURL() const
{
    if (!catalogFolder.isEmpty())
        return QFileInfo(catalogFolder).absoluteFilePath();
    if (!QFileInfo(resourceFolder()).isDir())
        return std::nullopt;
    return QFileInfo(resourcePath(QStringLiteral("Catalog"))).absoluteFilePath();
}

QList<PluginInfo> Plugins::available() const
{
    const std::optional<QString> catalog = catalogURL();
    if (!catalog)
        return {};
    QList<Entry> entries;
    if (listFolder(*catalog, true, entries))
        return {};
    QSet<QString> taken;
    for (const PluginInfo& plugin : installed_)
        taken.insert(plugin.id);
    QList<PluginInfo> offered;
    for (const Entry& entry : entries) {
        try {
            PluginInfo info = PluginInfo::decode(read(entry.path + QStringLiteral("/plugin.json"), manifestLimit));
            if (taken.contains(info.id))
                continue;
            info.dir = entry.path;
            offered.append(std::move(info));
        } catch (const Failure&) {
            // An unreadable entry is simply not offered.
        }
    }
    std::stable_sort(offered.begin(), offered.end(),
        [](const PluginInfo& a, const PluginInfo& b) { return codePointLess(a.name, b.name); });
    return offered;
}

namespace {
// The system's reasons for a failed copy, in the user's words.
QString installError(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Keine Berechtigung für den Plugin-Ordner.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr.");
    case EROFS:
        return QStringLiteral("Der Plugin-Ordner liegt auf einem schreibgeschützten Datenträger.");
    case ENOENT:
        return QStringLiteral("Der Katalogeintrag ist nicht mehr da.");
    case ENOTDIR:
        return QStringLiteral("Der Plugin-Ordner ist kein Ordner.");
    default:
        return QStringLiteral("Das Plugin ließ sich nicht kopieren (Fehler %1).").arg(code);
    }
}

// The copy that was made, removed again unless it is kept.
class CopyGuard {
public:
    explicit CopyGuard(std::filesystem::path target)
        : target_(std::move(target))
    {
    }
    ~CopyGuard()
    {
        if (!kept_) {
            std::error_code ignored;
            std::filesystem::remove_all(target_, ignored);
        }
    }
    CopyGuard(const CopyGuard&) = delete;
    CopyGuard& operator=(const CopyGuard&) = delete;
    void keep() { kept_ = true; }

private:
    std::filesystem::path target_;
    bool kept_ = false;
};
} // namespace

PluginInfo Plugins::install(const PluginInfo& entry) const
{
    const std::optional<QString> catalog = catalogURL();
    if (!entry.dir || !catalog || QFileInfo(QDir::cleanPath(*entry.dir)).absolutePath() != QDir::cleanPath(*catalog))
        throw Failure(QStringLiteral("Kein Katalogeintrag"));

    const QString root = QFileInfo(folder).absoluteFilePath();
    std::error_code error;
    if (std::filesystem::create_directories(QFile::encodeName(root).toStdString(), error))
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (error)
        throw Failure(installError(error.value()));

    // An existing folder of the same name is never merged into or replaced.
    const QString source = QDir::cleanPath(*entry.dir);
    const QString name = QFileInfo(source).fileName();
    const QString target = root + QLatin1Char('/') + name;
    struct stat info;
    if (::lstat(QFile::encodeName(source).constData(), &info) != 0)
        throw Failure(installError(errno));
    if (!S_ISDIR(info.st_mode))
        throw Failure(installError(ENOTDIR));
    if (::mkdir(QFile::encodeName(target).constData(), 0755) != 0) {
        if (errno == EEXIST)
            throw Failure(QStringLiteral("Im Plugin-Ordner gibt es schon einen Ordner „%1“.").arg(name));
        throw Failure(installError(errno));
    }
    CopyGuard copy(QFile::encodeName(target).toStdString());
    std::filesystem::copy(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error)
        throw Failure(installError(error.value()));

    // The copy is checked as the next reload will check it: a copy that reload
    // would refuse is taken away again, so that it does not block a later install.
    const Verdict verdict = examine(Entry { name, target }, integrity());
    if (verdict.kind == Verdict::Kind::Skipped)
        throw InstallRefused(
            QStringLiteral("„%1“ wurde nicht installiert: Der Ordner ist kein Delvane-Plugin.").arg(entry.name));
    if (!verdict.plugin)
        throw InstallRefused(QStringLiteral("„%1“ wurde nicht installiert: %2").arg(entry.name, verdict.failure));
    for (const PluginInfo& plugin : installed_)
        if (plugin.id == verdict.id)
            throw InstallRefused(QStringLiteral("„%1“ wurde nicht installiert: %2").arg(entry.name, invalidManifest));
    copy.keep();
    return std::move(*verdict.plugin);
}

// ---- The program's registry -------------------------------------------------

Plugins& plugins()
{
    // In the self-check modes nothing of the user's plug-ins or settings is
    // touched: the registry lives on a throw-away folder and suite, removed at exit.
    static const std::unique_ptr<Plugins> registry
        = launchOptions().wantsScratch() ? Plugins::scratch() : std::make_unique<Plugins>();
    return *registry;
}
