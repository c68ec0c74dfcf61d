#include "panel/AppCatalog.h"

#include "base/Globals.h"
#include "base/TextFold.h"
#include "base/XdgFolders.h"

#include "panel/SubstringIndex.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace {
constexpr qint64 maxDescriptionBytes = 1 << 20; // an Info.plist, strings or .desktop file
constexpr qsizetype matchLimit = 80;

bool endsWithApp(const QString& name)
{
    return name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive);
}

bool isDesktopFile(const QString& name)
{
    return name.endsWith(QLatin1String(".desktop"));
}

// Folders the file manager shows as one item; their contents are never walked.
bool isPackage(const QString& name)
{
    static const QStringList extensions = { "bundle", "framework", "plugin", "kext", "appex", "xpc", "prefPane" };
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 && extensions.contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

QByteArray readBounded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A read of the bound itself would hold that much for every small file.
    const qint64 size = file.size();
    return file.read(size > 0 ? std::min(size, maxDescriptionBytes) : maxDescriptionBytes);
}

// ---- locale --------------------------------------------------------------

// The message locale as POSIX names it (lang_COUNTRY.ENCODING@MODIFIER).
QString messageLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return QString::fromLocal8Bit(value);
    }
    return QLocale().name();
}

// The locale keys a ".desktop" file may use for this locale, best first:
// lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
QStringList desktopLocaleKeys()
{
    QString locale = messageLocale();
    QString modifier;
    if (const qsizetype at = locale.indexOf('@'); at >= 0) {
        modifier = locale.mid(at + 1);
        locale.truncate(at);
    }
    if (const qsizetype dot = locale.indexOf('.'); dot >= 0)
        locale.truncate(dot);
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return {};
    QString lang = locale, country;
    if (const qsizetype underscore = locale.indexOf('_'); underscore >= 0) {
        lang = locale.left(underscore);
        country = locale.mid(underscore + 1);
    }
    QStringList keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << lang + '_' + country + '@' + modifier;
    if (!country.isEmpty())
        keys << lang + '_' + country;
    if (!modifier.isEmpty())
        keys << lang + '@' + modifier;
    keys << lang;
    return keys;
}

// ---- .desktop entries ----------------------------------------------------

QString unescapeDesktopValue(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != '\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += next;
            break;
        }
    }
    return out;
}

struct DesktopEntry {
    bool usable = false; // an application meant to be shown
    QString localizedName;
    QString name;
};

// Reads the "[Desktop Entry]" group: of each key its first value counts. Hidden
// entries (deleted by the user) and entries marked NoDisplay are not
// applications the user launches. Only the keys asked for are kept.
DesktopEntry readDesktopEntry(const QString& path)
{
    const QString text = QString::fromUtf8(readBounded(path));
    const QStringList locales = desktopLocaleKeys();
    std::optional<QString> type, hidden, noDisplay, name;
    std::vector<std::optional<QString>> localized(std::size_t(locales.size()));
    bool inGroup = false;
    for (QStringView line : QStringView(text).split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        const auto take = [&line, eq](std::optional<QString>& value) {
            if (!value)
                value = unescapeDesktopValue(line.mid(eq + 1).trimmed());
        };
        if (key == QLatin1String("Type"))
            take(type);
        else if (key == QLatin1String("Hidden"))
            take(hidden);
        else if (key == QLatin1String("NoDisplay"))
            take(noDisplay);
        else if (key == QLatin1String("Name"))
            take(name);
        else if (key.startsWith(QLatin1String("Name[")) && key.endsWith(']'))
            for (qsizetype i = 0; i < locales.size(); ++i)
                if (key.sliced(5, key.size() - 6) == locales[i])
                    take(localized[std::size_t(i)]);
    }
    DesktopEntry result;
    result.usable
        = type == QLatin1String("Application") && hidden != QLatin1String("true") && noDisplay != QLatin1String("true");
    result.name = name.value_or(QString());
    for (const std::optional<QString>& value : localized)
        if (value) {
            result.localizedName = *value;
            break;
        }
    return result;
}

// ---- .app bundles ----------------------------------------------------------

// The string values of the top dictionary of an XML property list.
QHash<QString, QString> readPlistStrings(const QByteArray& data)
{
    QHash<QString, QString> values;
    QXmlStreamReader xml(data);
    int depth = 0;
    QString key;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("dict") || name == QLatin1String("array")) {
                ++depth;
                key.clear();
            } else if (depth == 1 && name == QLatin1String("key")) {
                key = xml.readElementText();
            } else if (depth == 1 && name == QLatin1String("string")) {
                const QString value = xml.readElementText();
                if (!key.isEmpty())
                    values.insert(key, value);
                key.clear();
            } else if (depth == 1) {
                key.clear(); // a value of another type
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name == QLatin1String("dict") || name == QLatin1String("array"))
                --depth;
        }
    }
    return values;
}

// A ".strings" file: "key" = "value"; with comments. UTF-16 with a byte-order
// mark or UTF-8.
QHash<QString, QString> readStrings(const QByteArray& data)
{
    QString text;
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(QStringDecoder::Utf16);
        text = decoder(data);
    } else {
        text = QString::fromUtf8(data);
    }
    QHash<QString, QString> values;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n) {
            if (text.at(i).isSpace()) {
                ++i;
            } else if (text.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
                i = end < 0 ? n : end + 2;
            } else if (text.mid(i, 2) == QLatin1String("//")) {
                const qsizetype end = text.indexOf('\n', i);
                i = end < 0 ? n : end + 1;
            } else {
                break;
            }
        }
    };
    auto token = [&]() -> std::optional<QString> {
        skipSpace();
        if (i >= n)
            return std::nullopt;
        QString out;
        if (text.at(i) == '"') {
            ++i;
            while (i < n && text.at(i) != '"') {
                QChar c = text.at(i++);
                if (c == '\\' && i < n) {
                    c = text.at(i++);
                    if (c == 'n')
                        c = '\n';
                    else if (c == 't')
                        c = '\t';
                    else if ((c == 'U' || c == 'u') && i + 4 <= n) {
                        bool ok = false;
                        const ushort code = text.mid(i, 4).toUShort(&ok, 16);
                        if (ok) {
                            c = QChar(code);
                            i += 4;
                        }
                    }
                }
                out += c;
            }
            if (i >= n)
                return std::nullopt;
            ++i;
            return out;
        }
        while (i < n && (text.at(i).isLetterOrNumber() || text.at(i) == '_' || text.at(i) == '.'))
            out += text.at(i++);
        if (out.isEmpty())
            return std::nullopt;
        return out;
    };
    while (i < n) {
        const auto key = token();
        skipSpace();
        if (!key || i >= n || text.at(i) != '=')
            break;
        ++i;
        const auto value = token();
        skipSpace();
        if (!value || i >= n || text.at(i) != ';')
            break;
        ++i;
        values.insert(*key, *value);
    }
    return values;
}

// The ".lproj" folder of a bundle that fits the user's languages best, else the
// bundle's development region, else English.
QString localizationFolder(const QString& resources, const QString& developmentRegion)
{
    const QStringList available = QDir(resources).entryList({ QStringLiteral("*.lproj") }, QDir::Dirs);
    if (available.isEmpty())
        return {};
    auto find = [&](const QString& language) -> QString {
        for (const QString& folder : available) {
            const QString name = folder.chopped(6);
            if (name.compare(language, Qt::CaseInsensitive) == 0)
                return folder;
        }
        return {};
    };
    static const QHash<QString, QString> legacy = { { "de", "German" }, { "en", "English" }, { "fr", "French" },
        { "es", "Spanish" }, { "it", "Italian" }, { "ja", "Japanese" }, { "nl", "Dutch" } };
    QStringList wanted;
    for (QString language : QLocale().uiLanguages()) {
        language.replace('-', '_');
        wanted << language;
        const QString base = language.section('_', 0, 0);
        wanted << base;
        if (legacy.contains(base))
            wanted << legacy.value(base);
    }
    if (!developmentRegion.isEmpty())
        wanted << developmentRegion << developmentRegion.section('_', 0, 0);
    wanted << QStringLiteral("en") << QStringLiteral("English") << QStringLiteral("Base");
    for (const QString& language : wanted)
        if (QString folder = find(language); !folder.isEmpty())
            return folder;
    return {};
}

struct BundleNames {
    QString displayName;
    QString bundleName;
};

// The bundle's information dictionary with its localized strings laid over it.
BundleNames readBundleNames(const QString& bundle)
{
    BundleNames names;
    const QByteArray plist = readBounded(bundle + "/Contents/Info.plist");
    if (plist.isEmpty() || plist.startsWith("bplist"))
        return names;
    QHash<QString, QString> info = readPlistStrings(plist);
    const QString resources = bundle + "/Contents/Resources";
    const QString folder = localizationFolder(resources, info.value(QStringLiteral("CFBundleDevelopmentRegion")));
    if (!folder.isEmpty()) {
        const QByteArray strings = readBounded(resources + '/' + folder + "/InfoPlist.strings");
        if (!strings.startsWith("bplist")) {
            const auto localized = readStrings(strings);
            for (auto it = localized.begin(); it != localized.end(); ++it)
                info.insert(it.key(), it.value());
        }
    }
    names.displayName = info.value(QStringLiteral("CFBundleDisplayName"));
    names.bundleName = info.value(QStringLiteral("CFBundleName"));
    return names;
}

QString withoutExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

// The entry of an application from its name candidates, best first; the file
// name without its extension comes last.
AppEntry appEntryFrom(const QString& bundle, const QString& fileName, QStringList candidates)
{
    AppEntry app;
    candidates << withoutExtension(fileName);
    QStringList usable;
    for (const QString& candidate : std::as_const(candidates)) {
        const QString cleaned = cleanName(candidate);
        if (!cleaned.isEmpty() && !cleaned.startsWith(QLatin1String("$(")))
            usable << cleaned;
    }
    const QString name = usable.isEmpty() ? withoutExtension(fileName) : usable.first();
    app.entry = makeEntry(name, bundle);
    for (const QString& candidate : std::as_const(usable)) {
        const QString key = foldText(candidate);
        // The folded name is mostly the lower-cased one: then both share one text.
        if (!app.keys.contains(key))
            app.keys << (key == app.entry.lower ? app.entry.lower : key);
    }
    app.keys.squeeze();
    return app;
}

QString withoutTrailingSlashes(const QString& path)
{
    QString bundle = path;
    while (bundle.size() > 1 && bundle.endsWith('/'))
        bundle.chop(1);
    return bundle;
}

AppEntry desktopAppEntry(const QString& bundle, const DesktopEntry& desktop)
{
    return appEntryFrom(bundle, bundle.section('/', -1), { desktop.localizedName, desktop.name });
}

// ---- walking ---------------------------------------------------------------

struct Item {
    QString name;
    bool directory;
};

// The entries of one folder from the listing alone (no attributes unless the file
// system leaves the type open), sorted by name so that the walk is repeatable.
QList<Item> listFolder(const QString& folder)
{
    QList<Item> items;
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return items;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue; // hidden, and the "." and ".." entries
        // A name that is not UTF-8 has no text that names it (decoding would name
        // another file); such entries are passed over.
        if (!QByteArrayView(name).isValidUtf8())
            continue;
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            const QByteArray full = native + '/' + name;
            directory = ::lstat(full.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        items.append({ QFile::decodeName(name), directory });
    }
    ::closedir(dir);
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    return items;
}

struct Walk {
    QList<AppEntry>* apps;
    QSet<QString>* desktopIds; // set for XDG folders: the first entry of an id wins
    QString root;
};

// A path at its own size: the catalogue keeps ten thousand of them, and a string
// grown by appending keeps room to grow further.
QString childPath(const QString& folder, const QString& name)
{
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(QLatin1Char('/')).append(name);
    return path;
}

void walkFolder(const Walk& walk, const QString& folder, int level)
{
    for (const Item& item : listFolder(folder)) {
        const QString path = childPath(folder, item.name);
        if (isAppBundle(item.name)) {
            if (isDesktopFile(item.name)) {
                if (walk.desktopIds) {
                    QString id = path.mid(walk.root.size() + 1);
                    id.replace('/', '-');
                    if (walk.desktopIds->contains(id))
                        continue;
                    walk.desktopIds->insert(id);
                }
                if (item.directory)
                    continue;
                // Read once: whether it is shown, and its names.
                const DesktopEntry desktop = readDesktopEntry(path);
                if (desktop.usable)
                    walk.apps->append(desktopAppEntry(path, desktop));
                continue;
            }
            walk.apps->append(AppEntry(path));
            continue;
        }
        if (item.directory && level <= 2 && !isPackage(item.name))
            walkFolder(walk, path, level + 1);
    }
}

QStringList xdgApplicationFolders()
{
    return Xdg::dataFolders(QStringLiteral("applications"));
}

QStringList splitTerms(const QString& text)
{
    QStringList terms;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            terms << text.mid(start, i - start);
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return terms;
}
} // namespace

AppEntry::AppEntry(const QString& path)
{
    const QString bundle = withoutTrailingSlashes(path);
    const QString fileName = bundle.section('/', -1);
    if (isDesktopFile(fileName)) {
        *this = desktopAppEntry(bundle, readDesktopEntry(bundle));
        return;
    }
    const BundleNames names = readBundleNames(bundle);
    *this = appEntryFrom(bundle, fileName,
        { names.displayName, names.bundleName, endsWithApp(fileName) ? fileName.chopped(4) : fileName });
}

bool isAppBundle(const QString& path)
{
    QString name = path;
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    name = name.section('/', -1);
    if (name.startsWith('.'))
        return false;
    return endsWithApp(name) || isDesktopFile(name);
}

QStringList applicationRoots()
{
    QStringList roots
        = { QStringLiteral("/Applications"), QStringLiteral("/System/Applications"), home() + "/Applications" };
    roots << xdgApplicationFolders();
    return roots;
}

QList<AppEntry> applicationCatalog()
{
    return applicationCatalog(applicationRoots());
}

QList<AppEntry> applicationCatalog(const QStringList& roots)
{
    QList<AppEntry> apps;
    QSet<QString> desktopIds;
    const QStringList xdg = xdgApplicationFolders();
    for (const QString& root : roots) {
        // The XDG folders hold desktop ids: an entry in an earlier folder (the user's
        // own) overrides, or hides, the one of the same id in a later folder.
        const bool isXdg = xdg.contains(root);
        walkFolder(Walk { &apps, isXdg ? &desktopIds : nullptr, root }, root, 1);
    }
    apps.squeeze();

    // The "C" locale has no collation rules (and no numeric mode): sort as English then.
    const QLocale locale
        = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(),
        [&](const AppEntry& a, const AppEntry& b) { return collator.compare(a.entry.name, b.entry.name) < 0; });
    return apps;
}

namespace {
// The keys of one catalogue, indexed for typing: any part of a key, and whole keys.
// A query then costs a few binary searches and the keys that match, whatever the
// number of applications. The index keeps a copy of the list it was built for:
// the list's storage names the catalogue, and a change to the caller's list moves
// it to storage of its own.
class AppIndex {
public:
    explicit AppIndex(const QList<AppEntry>& apps)
        : apps_(apps)
    {
        QStringList keys;
        for (qsizetype a = 0; a < apps.size(); ++a)
            for (const QString& key : apps[a].keys) {
                keys << key;
                appOf_.push_back(std::uint32_t(a));
            }
        appOf_.shrink_to_fit();
        keys_ = SubstringIndex(keys);
        rankSingles(apps);
    }

    bool serves(const QList<AppEntry>& apps) const
    {
        return apps.size() == apps_.size() && apps.constData() == apps_.constData();
    }

    QList<Entry> find(const QString& q, const QStringList& terms) const
    {
        QList<Entry> result;
        // Every search begins with one letter, and one letter is in most keys: its
        // answer was ranked with the index.
        if (q.size() == 1 && terms.size() == 1)
            if (auto single = singles_.find(q.front().unicode()); single != singles_.end()) {
                result.reserve(qsizetype(single->second.size()));
                for (std::uint32_t app : single->second)
                    result << apps_[app].entry;
                return result;
            }
        QList<QStringView> pieces;
        for (const QString& term : terms)
            pieces.append(term);

        // Keys come app by app in catalogue order, so the apps of the matching keys
        // do too: each app's keys are looked at together. A key equal to the whole
        // query holds every term, so it is among them.
        std::vector<std::uint32_t> exact, prefix, contains;
        const std::vector<std::uint32_t> keys = keys_.containingAll(pieces);
        for (std::size_t k = 0; k < keys.size();) {
            const std::uint32_t app = appOf_[keys[k]];
            bool starts = false, equal = false;
            for (; k < keys.size() && appOf_[keys[k]] == app; ++k) {
                const QStringView key = keys_.text(keys[k]);
                starts = starts || key.startsWith(pieces.first());
                equal = equal || key == q;
            }
            (equal ? exact : starts ? prefix : contains).push_back(app);
        }
        const std::vector<std::uint32_t>* groups[] = { &exact, &prefix, &contains };
        for (const std::vector<std::uint32_t>* group : groups)
            for (std::uint32_t app : *group) {
                if (result.size() >= matchLimit)
                    return result;
                result << apps_[app].entry;
            }
        return result;
    }

private:
    // The answers to the one-letter queries that match many applications, in one
    // pass over the keys: per application and letter, whether a key is the letter
    // itself, begins with it or holds it; the groups in catalogue order, as find()
    // ranks them. A letter of fewer applications is left to the index (it is quick).
    void rankSingles(const QList<AppEntry>& apps)
    {
        struct Groups {
            std::vector<std::uint32_t> exact, prefix, contains;
            qsizetype count = 0;
        };
        std::unordered_map<char16_t, Groups> groups;
        enum : int { Holds = 1, Starts = 2, Equal = 4 };
        std::vector<std::pair<char16_t, int>> seen;
        for (qsizetype a = 0; a < apps.size(); ++a) {
            seen.clear();
            for (const QString& key : apps[a].keys)
                for (qsizetype i = 0; i < key.size(); ++i) {
                    const char16_t unit = key[i].unicode();
                    if (QChar::isSurrogate(unit))
                        continue;
                    int flags = Holds;
                    if (i == 0)
                        flags |= key.size() == 1 ? Equal | Starts : Starts;
                    seen.emplace_back(unit, flags);
                }
            std::sort(seen.begin(), seen.end());
            for (std::size_t i = 0; i < seen.size();) {
                const char16_t unit = seen[i].first;
                int flags = 0;
                for (; i < seen.size() && seen[i].first == unit; ++i)
                    flags |= seen[i].second;
                Groups& group = groups[unit];
                std::vector<std::uint32_t>& into = flags & Equal ? group.exact
                    : flags & Starts                             ? group.prefix
                                                                 : group.contains;
                if (qsizetype(into.size()) < matchLimit)
                    into.push_back(std::uint32_t(a));
                ++group.count;
            }
        }
        for (auto& [unit, group] : groups) {
            if (group.count < singleLimit)
                continue;
            std::vector<std::uint32_t> ranked;
            for (const std::vector<std::uint32_t>* part : { &group.exact, &group.prefix, &group.contains })
                for (std::uint32_t app : *part)
                    if (qsizetype(ranked.size()) < matchLimit)
                        ranked.push_back(app);
            singles_.emplace(unit, std::move(ranked));
        }
    }

    // Letters in fewer applications than this are matched through the index.
    static constexpr qsizetype singleLimit = 128;

    QList<AppEntry> apps_;
    SubstringIndex keys_;
    std::vector<std::uint32_t> appOf_; // per key
    std::unordered_map<char16_t, std::vector<std::uint32_t>> singles_;
};

// The index of the last catalogue matched; matching may run on any thread. The
// model matches one catalogue at a time: when a rebuild replaces it, the
// replaced one (ten thousand entries and their index) is let go.
std::shared_ptr<const AppIndex> indexFor(const QList<AppEntry>& apps)
{
    static std::mutex mutex;
    static std::shared_ptr<const AppIndex> kept;
    {
        std::lock_guard lock(mutex);
        if (kept && kept->serves(apps))
            return kept;
    }
    auto index = std::make_shared<const AppIndex>(apps);
    std::lock_guard lock(mutex);
    kept = index;
    return index;
}
} // namespace

void prepareMatches(const QList<AppEntry>& apps)
{
    if (!apps.isEmpty())
        indexFor(apps);
}

QList<Entry> matches(const QList<AppEntry>& apps, const QString& query)
{
    const QString q = foldText(cleanName(query));
    const QStringList terms = splitTerms(q);
    if (terms.isEmpty()) {
        QList<Entry> first;
        for (qsizetype i = 0; i < std::min(apps.size(), matchLimit); ++i)
            first << apps[i].entry;
        return first;
    }
    if (apps.isEmpty())
        return {};
    return indexFor(apps)->find(q, terms);
}
