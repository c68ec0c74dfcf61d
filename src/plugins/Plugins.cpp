#include "plugins/Plugins.h"

#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/LaunchOptions.h"
#include "base/TextFold.h"
#include "base/UniqueFd.h"
#include "plugins/PluginPrefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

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

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::generic_category().message(code).c_str());
}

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

// The entries of a folder (no "." and ".."), in the order the file system gives them.
std::optional<QString> listFolder(const QString& path, bool hidden, QList<Plugins::Entry>& out)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return systemError(errno);
    const QString prefix = path + QLatin1Char('/');
    errno = 0;
    while (dirent* item = ::readdir(dir)) {
        const char* raw = item->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        if (!hidden && raw[0] == '.')
            continue;
        const QString name = QFile::decodeName(raw);
        out.append({ name, prefix + name });
    }
    const int failure = errno;
    ::closedir(dir);
    if (failure != 0)
        return systemError(failure);
    return std::nullopt;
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

const QStringList& Plugins::native()
{
    static const QStringList ids {
        QStringLiteral("canvas"),
        QStringLiteral("tiling"),
        QStringLiteral("email"),
        QStringLiteral("voice"),
        QStringLiteral("fans"),
        QStringLiteral("cleaner"),
        QStringLiteral("clipboard"),
        QStringLiteral("browser"),
        QStringLiteral("capture"),
        QStringLiteral("monitor"),
        QStringLiteral("palette"),
        QStringLiteral("rewrite"),
        QStringLiteral("files"),
        QStringLiteral("awake"),
        QStringLiteral("calculator"),
        QStringLiteral("audio"),
    };
    return ids;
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
    // One open, then every test on the open descriptor: a symbolic link is refused
    // by the open itself, a FIFO or device cannot block it, and a file swapped in
    // after a check is not the one that gets read.
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP)
            throw Failure(notRegular);
        throw Failure(systemError(errno));
    }
    const UniqueFd guard(fd);

    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw Failure(systemError(errno));
    if (!S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > limit)
        throw Failure(notRegular);

    // At most limit + 1 bytes: one byte more tells that the file grew meanwhile.
    const qint64 wanted = limit + 1;
    QByteArray bytes;
    bytes.resize(std::min<qint64>(wanted, qint64(info.st_size) + 1));
    qint64 total = 0;
    while (total < wanted) {
        if (total == bytes.size())
            bytes.resize(std::min<qint64>(wanted, std::max<qint64>(bytes.size() * 2, 4096)));
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Failure(systemError(errno));
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > limit)
        throw Failure(QStringLiteral("Datei zu groß"));
    bytes.truncate(total);
    return bytes;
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

const PluginInfo* Plugins::commandFor(const QString& route) const
{
    auto it = commands_.constFind(route);
    return it == commands_.constEnd() ? nullptr : &*it;
}

std::optional<QUrl> Plugins::link(const QString& route) const
{
    auto it = links_.constFind(route);
    if (it == links_.constEnd())
        return std::nullopt;
    return *it;
}

Plugins::Tables Plugins::tablesForTesting() const
{
    Tables tables;
    {
        QMutexLocker locker(&lock_);
        tables.active = active_;
    }
    tables.commands = commands_;
    tables.links = links_;
    tables.actions = actions_;
    tables.installed = installed_;
    tables.issues = issues_;
    return tables;
}

void Plugins::setTablesForTesting(Tables tables)
{
    {
        QMutexLocker locker(&lock_);
        active_.swap(tables.active);
    }
    commands_ = std::move(tables.commands);
    links_ = std::move(tables.links);
    actions_ = std::move(tables.actions);
    installed_ = std::move(tables.installed);
    issues_ = std::move(tables.issues);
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

QHash<QString, QString> Plugins::integrity() const
{
    const QString path = modulesTable.isEmpty() ? resourcePath(QStringLiteral("Modules.plist")) : modulesTable;
    try {
        return parseTable(read(path, tableLimit));
    } catch (const Failure&) {
        return {};
    }
}

Plugins::Scan Plugins::scan() const
{
    Scan result;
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
        [](const Entry& a, const Entry& b) { return codePointLess(a.name, b.name); });
    return result;
}

std::optional<PluginInfo> Plugins::check(const Entry& entry, const Check& context)
{
    // 1. Only folders named *.delvane are plug-ins; anything else is not our business.
    if (!entry.name.endsWith(QLatin1String(".delvane")) || entry.name.size() <= 8)
        return std::nullopt;

    // 2. A real directory, never a symbolic link to one.
    struct stat info;
    if (::lstat(QFile::encodeName(entry.path).constData(), &info) != 0)
        throw Failure(systemError(errno));
    if (!S_ISDIR(info.st_mode))
        throw Failure(QStringLiteral("Ordner erwartet"));

    // 3. + 4.
    const QByteArray manifest = read(entry.path + QStringLiteral("/plugin.json"), manifestLimit);
    PluginInfo plugin = PluginInfo::decode(manifest);

    // 5.
    const auto matches = [&](const QString& text) { return context.pattern.match(text).hasMatch(); };
    bool valid = (plugin.api == 1 || plugin.api == 2) && matches(plugin.id) && plugin.id != QLatin1String("chat")
        && !plugin.name.isEmpty() && graphemesWithin(plugin.name, 64) && !context.seen.contains(plugin.id)
        && !plugin.commands.isEmpty() && plugin.commands.size() <= 30
        && QSet<QString>(plugin.commands.begin(), plugin.commands.end()).size() == plugin.commands.size()
        && std::all_of(plugin.commands.begin(), plugin.commands.end(), matches)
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
            module = read(entry.path
                    + (plugin.id == QLatin1String("dock") ? QStringLiteral("/layout.json")
                                                          : QStringLiteral("/main.mjs")),
                moduleLimit);
        const QString expected = context.table.value(plugin.id);
        if (plugin.api != 1 || context.table.isEmpty() || expected.isEmpty()
            || expected != PluginInfo::digest(manifest + module) || plugin.links)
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
    return plugin;
}

void Plugins::validate(const Scan& scan, const QHash<QString, QString>& table)
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9-]{1,39}")));
    QList<PluginInfo> accepted;
    QStringList problems;
    QSet<QString> seen;
    const Check context { pattern, table, seen };
    for (const Entry& entry : scan.entries) {
        try {
            if (std::optional<PluginInfo> plugin = check(entry, context)) {
                seen.insert(plugin->id);
                accepted.append(std::move(*plugin));
            }
        } catch (const std::exception& error) {
            problems << entry.name + QStringLiteral(" · ") + errorText(error);
        }
    }
    installed_ = std::move(accepted);
    issues_ = std::move(problems);
}

void Plugins::reload()
{
    const QSet<QString> off = disabled();
    const QHash<QString, QString> table = integrity();
    const Scan found = scan();
    if (found.failure) {
        installed_.clear();
        issues_ = QStringList { *found.failure };
    } else {
        validate(found, table);
    }
    activate(off);
}

void Plugins::activate(const QSet<QString>& off)
{
    QList<const PluginInfo*> enabledList;
    QHash<QString, PluginInfo> next;
    for (const PluginInfo& plugin : installed_)
        if (!off.contains(plugin.id)) {
            enabledList.append(&plugin);
            next.insert(plugin.id, plugin);
        }
    {
        QMutexLocker locker(&lock_);
        active_.swap(next);
    }
    // `next` now holds the old set and is freed after the lock is released.

    actions_.clear();
    commands_.clear();
    links_.clear();
    revision_ = nextRevision();

    // Clashes count over every installed plug-in, switched off or not, so a key
    // does not change when another plug-in is switched.
    QHash<QString, int> counts;
    QSet<QString> builtInCommands;
    for (const PluginInfo& plugin : installed_) {
        for (const QString& command : plugin.commands)
            ++counts[command];
        if (isBuiltIn(plugin.id))
            for (const QString& command : plugin.commands)
                builtInCommands.insert(command);
    }
    const QStringList& names = reserved();

    for (const PluginInfo* plugin : enabledList) {
        if (isFirstParty(plugin->id))
            continue;
        const bool builtIn = isBuiltIn(plugin->id);
        for (const QString& command : plugin->commands) {
            const bool clash
                = names.contains(command) || builtInCommands.contains(command) || counts.value(command) >= 2;
            const QString key = (builtIn || !clash) ? command : plugin->id + QLatin1Char(':') + command;
            commands_.insert(key, *plugin);
            if (plugin->links && !plugin->links->isEmpty() && plugin->links->contains(command)) {
                const QUrl url(plugin->links->value(command), QUrl::StrictMode);
                if (url.isValid())
                    links_.insert(key, url);
                else
                    links_.remove(key);
            }
            const QString icon = plugin->icon.value_or(QStringLiteral("puzzlepiece.extension"));
            const QString title
                = plugin->commands.size() >= 2 ? plugin->name + QStringLiteral(" · ") + command : plugin->name;
            QString subtitle;
            if (plugin->summary)
                subtitle = *plugin->summary;
            else if (auto it = links_.constFind(key); it != links_.constEnd() && !it->host().isEmpty())
                subtitle = it->host();
            else
                subtitle = QStringLiteral("Lokales Plugin");
            actions_.append(CommandRow { key, icon, title, subtitle });
        }
    }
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
    const bool known
        = std::any_of(installed_.begin(), installed_.end(), [&](const PluginInfo& p) { return p.id == id; });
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

void Plugins::install(const PluginInfo& entry) const
{
    const std::optional<QString> catalog = catalogURL();
    if (!entry.dir || !catalog || QFileInfo(QDir::cleanPath(*entry.dir)).absolutePath() != QDir::cleanPath(*catalog))
        throw Failure(QStringLiteral("Kein Katalogeintrag"));

    const QString root = QFileInfo(folder).absoluteFilePath();
    std::error_code error;
    if (std::filesystem::create_directories(QFile::encodeName(root).toStdString(), error))
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (error)
        throw Failure(QString::fromLocal8Bit(error.message().c_str()));

    // An existing folder of the same name is never merged into or replaced.
    const QString source = QDir::cleanPath(*entry.dir);
    const QString target = root + QLatin1Char('/') + QFileInfo(source).fileName();
    struct stat info;
    if (::lstat(QFile::encodeName(source).constData(), &info) != 0)
        throw Failure(systemError(errno));
    if (!S_ISDIR(info.st_mode))
        throw Failure(systemError(ENOTDIR));
    if (::mkdir(QFile::encodeName(target).constData(), 0755) != 0)
        throw Failure(systemError(errno));
    std::filesystem::copy(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error)
        throw Failure(QString::fromLocal8Bit(error.message().c_str()));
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
