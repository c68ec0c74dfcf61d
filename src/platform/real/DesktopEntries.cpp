#include "platform/real/DesktopEntries.h"

#include "base/XdgFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
QStringList applicationFolders()
{
    return Xdg::dataFolders(QStringLiteral("applications"));
}

// One mimeapps.list: per type, the default applications and the added and
// removed associations, each a list of desktop ids.
struct MimeAppsList {
    QHash<QString, QStringList> defaults, added, removed;
};

MimeAppsList readMimeApps(const QString& path)
{
    MimeAppsList list;
    QFile file(path);
    if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
        return list;
    QHash<QString, QStringList>* group = nullptr;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            group = line == QLatin1String("[Default Applications]") ? &list.defaults
                : line == QLatin1String("[Added Associations]")     ? &list.added
                : line == QLatin1String("[Removed Associations]")   ? &list.removed
                                                                    : nullptr;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!group || eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList& ids = (*group)[line.left(eq).trimmed()];
        ids += line.mid(eq + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return list;
}

QStringList currentDesktops()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The desktop ids an xdg-terminals.list names, in its order: one per line,
// "#" comments, an action after a colon left off, lines that exclude ("-")
// skipped.
QStringList readTerminalList(const QString& path)
{
    QStringList ids;
    QFile file(path);
    if (file.size() > (1 << 16) || !file.open(QIODevice::ReadOnly))
        return ids;
    while (!file.atEnd() && ids.size() < 256) {
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('-')))
            continue;
        if (line.startsWith(QLatin1Char('+')))
            line = line.mid(1).trimmed();
        line = line.section(QLatin1Char(':'), 0, 0).trimmed();
        if (line.endsWith(QLatin1String(".desktop")) && !line.contains(QLatin1Char('/')))
            ids.append(line);
    }
    return ids;
}

// The mimeapps.list files in the order they count: the user's configuration, the
// system's, then the data folders; in each folder the current desktop's own list
// comes before the common one.
std::vector<MimeAppsList> mimeAppsLists()
{
    const QStringList folders = Xdg::configFolders() + applicationFolders();
    const QStringList desktops = currentDesktops();
    std::vector<MimeAppsList> lists;
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& desktop : desktops)
            lists.push_back(readMimeApps(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list")));
        lists.push_back(readMimeApps(folder + QStringLiteral("/mimeapps.list")));
    }
    return lists;
}

// One word of an Exec line; `quoted` marks the characters that stood inside
// quotes, where a percent sign is no field code.
struct Word {
    QString text;
    QList<bool> quoted;
    bool hadQuotes = false;
};

// Splits an Exec value into words as the desktops' own parsers do (GLib's, KDE's):
// double quotes group, and inside them a backslash escapes a double quote, a
// backquote, a dollar sign or a backslash; single quotes group and keep every
// character as it is; outside quotes a backslash takes the next character as it
// is. Quoted and unquoted parts that touch make one word. Empty when a quote is
// left open or the line ends in a lone backslash.
std::optional<QList<Word>> words(const QString& exec)
{
    QList<Word> result;
    Word current;
    bool inWord = false;
    enum class Quote { None, Double, Single } quote = Quote::None;
    auto add = [&current, &inWord](QChar ch, bool inQuotes) {
        current.text += ch;
        current.quoted.append(inQuotes);
        inWord = true;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar ch = exec[i];
        if (quote == Quote::Double) {
            static const QString escapable = QStringLiteral("\"`$\\");
            if (ch == QLatin1Char('\\') && i + 1 < exec.size() && escapable.contains(exec[i + 1]))
                add(exec[++i], true);
            else if (ch == QLatin1Char('"'))
                quote = Quote::None;
            else
                add(ch, true);
        } else if (quote == Quote::Single) {
            if (ch == QLatin1Char('\''))
                quote = Quote::None;
            else
                add(ch, true);
        } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            quote = ch == QLatin1Char('"') ? Quote::Double : Quote::Single;
            inWord = current.hadQuotes = true;
        } else if (ch == QLatin1Char('\\')) {
            if (i + 1 >= exec.size())
                return std::nullopt;
            add(exec[++i], true);
        } else if (ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\n')) {
            if (inWord)
                result.append(current);
            current = Word();
            inWord = false;
        } else {
            add(ch, false);
        }
    }
    if (quote != Quote::None)
        return std::nullopt;
    if (inWord)
        result.append(current);
    return result;
}

// The escapes of a desktop entry's string values; any other backslash stays for
// the Exec line's own quoting.
QString unescapeValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value[i];
        if (ch != QLatin1Char('\\') || i + 1 >= value.size()) {
            result += ch;
            continue;
        }
        const QChar next = value[i + 1];
        if (next == QLatin1Char('s'))
            result += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            result += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            result += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            result += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            result += QLatin1Char('\\');
        else {
            result += ch;
            continue;
        }
        ++i;
    }
    return result;
}

// What a program that takes file names gets for one argument: a local file URL
// becomes its path; any other address is nothing it could open.
std::optional<QString> asFileName(const QString& argument)
{
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        if (url.isLocalFile())
            return url.toLocalFile();
        return std::nullopt;
    }
    if (QUrl(argument).scheme().size() > 1 && argument.contains(QLatin1String("://")))
        return std::nullopt;
    return argument;
}

bool isFileCode(QChar code)
{
    return code == QLatin1Char('f') || code == QLatin1Char('u') || code == QLatin1Char('F') || code == QLatin1Char('U');
}

bool standalone(const Word& word, const char* code)
{
    return word.text == QLatin1String(code) && !word.quoted.value(0) && !word.quoted.value(1);
}
} // namespace

std::optional<DesktopEntries::Entry> DesktopEntries::parse(const QString& path, const QString& id)
{
    QFile file(path);
    if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Entry entry;
    entry.path = path;
    entry.id = id.isEmpty() ? QFileInfo(path).fileName() : id;
    QString localName, type;
    QStringList actions;
    QMap<QString, QString> actionExec;
    bool inMain = false;
    QString action; // the [Desktop Action …] group being read
    const QLatin1String actionGroup("[Desktop Action ");
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            action = line.startsWith(actionGroup) && line.endsWith(QLatin1Char(']'))
                ? line.mid(actionGroup.size(), line.size() - actionGroup.size() - 1)
                : QString();
            continue;
        }
        if ((!inMain && action.isEmpty()) || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (!action.isEmpty()) {
            if (key == QLatin1String("Exec"))
                actionExec.insert(action, value);
            continue;
        }
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Name[de]"))
            localName = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.wmClass = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Path"))
            entry.workingDirectory = value;
        else if (key == QLatin1String("Terminal"))
            entry.terminal = value == QLatin1String("true");
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("Categories"))
            entry.categories = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden"))
            && value == QLatin1String("true"))
            entry.hidden = true;
        else if (key == QLatin1String("SingleMainWindow"))
            entry.singleMainWindow = value == QLatin1String("true");
        else if (key == QLatin1String("Actions"))
            actions = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    if (type != QLatin1String("Application"))
        return std::nullopt;
    for (const QString& name : std::as_const(actions))
        if (actionExec.contains(name) && !entry.actions.contains(name)) {
            entry.actions.append(name);
            entry.actionExec.insert(name, actionExec.value(name));
        }
    if (!localName.isEmpty())
        entry.name = localName;
    return entry;
}

QList<QStringList> DesktopEntries::commands(const Entry& entry, const QStringList& arguments)
{
    const std::optional<QList<Word>> line = words(entry.exec);
    if (!line || line->isEmpty() || line->first().text.isEmpty())
        return {};
    // %f and %u take one file per start of the program.
    bool single = false;
    for (const Word& word : *line)
        for (qsizetype i = 0; i + 1 < word.text.size(); ++i)
            if (word.text[i] == QLatin1Char('%') && !word.quoted[i]) {
                const QChar code = word.text[i + 1];
                if (code == QLatin1Char('f') || code == QLatin1Char('u') || (isFileCode(code) && word.text.size() > 2))
                    single = true;
                ++i;
            }
    QList<std::optional<QString>> starts;
    if (single && !arguments.isEmpty())
        for (const QString& argument : arguments)
            starts.append(argument);
    else
        starts.append(std::nullopt);

    QList<QStringList> result;
    for (const std::optional<QString>& file : starts) {
        QStringList argv;
        for (const Word& word : *line) {
            if (standalone(word, "%F") || standalone(word, "%U")) {
                const bool names = word.text[1] == QLatin1Char('F');
                for (const QString& argument : arguments)
                    if (auto value = names ? asFileName(argument) : std::optional<QString>(argument))
                        argv.append(*value);
                continue;
            }
            if (standalone(word, "%i")) {
                if (!entry.icon.isEmpty())
                    argv << QStringLiteral("--icon") << entry.icon;
                continue;
            }
            QString expanded;
            bool hadCode = false;
            for (qsizetype i = 0; i < word.text.size(); ++i) {
                if (word.text[i] != QLatin1Char('%') || word.quoted[i]) {
                    expanded += word.text[i];
                    continue;
                }
                if (i + 1 >= word.text.size())
                    return {};
                const QChar code = word.text[++i];
                hadCode = true;
                if (code == QLatin1Char('%'))
                    expanded += QLatin1Char('%');
                else if (code == QLatin1Char('c'))
                    expanded += entry.name;
                else if (code == QLatin1Char('k'))
                    expanded += entry.path;
                else if (isFileCode(code)) {
                    const bool names = code == QLatin1Char('f') || code == QLatin1Char('F');
                    if (file)
                        if (auto value = names ? asFileName(*file) : file)
                            expanded += *value;
                } else if (!QStringLiteral("dDnNvm").contains(code))
                    return {}; // an unknown field code makes the whole line invalid
            }
            if (!expanded.isEmpty() || !hadCode || word.hadQuotes)
                argv.append(expanded);
        }
        if (argv.isEmpty() || argv.first().isEmpty())
            return {};
        result.append(argv);
    }
    return result;
}

QStringList DesktopEntries::command(const Entry& entry, const QStringList& arguments)
{
    return commands(entry, arguments).value(0);
}

DesktopEntries::~DesktopEntries()
{
    stopping_ = true;
    if (preload_.joinable())
        preload_.join();
}

void DesktopEntries::preload()
{
    if (preload_.joinable())
        return;
    preload_ = std::thread([this] {
        std::lock_guard lock(mutex_);
        load();
        if (!stopping_)
            indexPrograms();
#if defined(__GLIBC__)
        // What reading the files needed besides the entries goes back to the system.
        malloc_trim(0);
#endif
    });
}

void DesktopEntries::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders()) {
        // In the order of their names, so that "the first" entry is the same on every machine.
        QStringList paths;
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        paths.sort();
        const QDir root(folder);
        for (const QString& path : std::as_const(paths)) {
            if (stopping_)
                return;
            QString id = root.relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue; // an earlier folder overrides
            seen.insert(id);
            if (auto entry = parse(path, id))
                keep(*entry);
        }
    }
    texts_.squeeze();
    starts_.shrink_to_fit();
    index();
}

namespace {
void appendLength(QByteArray& out, qsizetype length)
{
    auto n = quint64(length);
    do {
        const char low = char(n & 0x7f);
        n >>= 7;
        out.append(n ? char(low | 0x80) : low);
    } while (n);
}

void appendText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    appendLength(out, utf8.size());
    out.append(utf8);
}

// The text that starts at `at` (after its length); `at` moves past it.
QByteArrayView readText(const QByteArray& in, qsizetype& at)
{
    quint64 length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = quint8(in.at(at++));
        length |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    const QByteArrayView text(in.constData() + at, qsizetype(length));
    at += qsizetype(length);
    return text;
}

enum Flag : char { TerminalFlag = 1, HiddenFlag = 2, SingleMainWindowFlag = 4 };

QStringList splitList(QByteArrayView joined)
{
    return QString::fromUtf8(joined).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

std::uint32_t hashOf(QStringView key)
{
    return std::uint32_t(qHash(key, 0));
}
} // namespace

void DesktopEntries::keep(const Entry& entry)
{
    starts_.push_back(std::uint32_t(texts_.size()));
    texts_.append(char((entry.terminal ? TerminalFlag : 0) | (entry.hidden ? HiddenFlag : 0)
        | (entry.singleMainWindow ? SingleMainWindowFlag : 0)));
    // The lists' items hold no ";" (they were split at it) and none is empty.
    for (const QString& value : { entry.id, entry.path, entry.name, entry.exec, entry.icon, entry.wmClass,
             entry.workingDirectory, entry.mimeTypes.join(QLatin1Char(';')), entry.categories.join(QLatin1Char(';')),
             entry.actions.join(QLatin1Char(';')) })
        appendText(texts_, value);
    // Then the Exec line of each action, in the order of the actions.
    for (const QString& action : entry.actions)
        appendText(texts_, entry.actionExec.value(action));
}

QByteArrayView DesktopEntries::field(std::size_t i, Field which) const
{
    qsizetype at = qsizetype(starts_[i]) + 1;
    for (int f = 0; f < which; ++f)
        readText(texts_, at);
    return readText(texts_, at);
}

bool DesktopEntries::listHas(std::size_t i, Field which, QByteArrayView item) const
{
    const QByteArrayView list = field(i, which);
    for (qsizetype from = 0; from <= list.size();) {
        qsizetype end = list.indexOf(';', from);
        if (end < 0)
            end = list.size();
        if (list.sliced(from, end - from) == item)
            return true;
        from = end + 1;
    }
    return false;
}

bool DesktopEntries::hidden(std::size_t i) const
{
    return texts_.at(qsizetype(starts_[i])) & HiddenFlag;
}

DesktopEntries::Entry DesktopEntries::entryAt(std::size_t i) const
{
    Entry entry;
    qsizetype at = qsizetype(starts_[i]);
    const char flags = texts_.at(at++);
    entry.terminal = flags & TerminalFlag;
    entry.hidden = flags & HiddenFlag;
    entry.singleMainWindow = flags & SingleMainWindowFlag;
    QString* texts[]
        = { &entry.id, &entry.path, &entry.name, &entry.exec, &entry.icon, &entry.wmClass, &entry.workingDirectory };
    for (QString* text : texts)
        *text = QString::fromUtf8(readText(texts_, at));
    entry.mimeTypes = splitList(readText(texts_, at));
    entry.categories = splitList(readText(texts_, at));
    entry.actions = splitList(readText(texts_, at));
    for (const QString& action : std::as_const(entry.actions))
        entry.actionExec.insert(action, QString::fromUtf8(readText(texts_, at)));
    return entry;
}

QString DesktopEntries::keyOf(std::size_t i, Key key) const
{
    switch (key) {
    case Key::Id:
        return text(i, Id);
    case Key::Path:
        return text(i, Path);
    case Key::Class:
        return text(i, WmClass).toCaseFolded();
    case Key::Base:
        return text(i, Id).chopped(8).toCaseFolded(); // without ".desktop"
    }
    return {};
}

const std::vector<DesktopEntries::Slot>& DesktopEntries::indexOf(Key key) const
{
    switch (key) {
    case Key::Id:
        return byId_;
    case Key::Path:
        return byPath_;
    case Key::Class:
        return byClass_;
    case Key::Base:
        break;
    }
    return byBase_;
}

void DesktopEntries::index()
{
    for (Key key : { Key::Id, Key::Path, Key::Class, Key::Base }) {
        auto& slots = const_cast<std::vector<Slot>&>(indexOf(key));
        slots.reserve(starts_.size());
        for (std::size_t i = 0; i < starts_.size(); ++i)
            if (const QString text = keyOf(i, key); !text.isEmpty())
                slots.push_back({ hashOf(text), std::uint32_t(i) });
        std::sort(slots.begin(), slots.end());
        slots.shrink_to_fit();
    }
}

std::optional<std::size_t> DesktopEntries::find(Key key, const QString& text) const
{
    if (text.isEmpty())
        return std::nullopt;
    const QString wanted = key == Key::Class || key == Key::Base ? text.toCaseFolded() : text;
    const std::vector<Slot>& slots = indexOf(key);
    const std::uint32_t hash = hashOf(wanted);
    // Of the entries under one hash, in their order, the first whose key it is.
    for (auto it = std::lower_bound(slots.begin(), slots.end(), Slot { hash, 0 });
         it != slots.end() && it->hash == hash; ++it)
        if (keyOf(it->entry, key) == wanted)
            return it->entry;
    return std::nullopt;
}

namespace {
// The canonical path of the program an Exec line starts, found along PATH;
// `resolved` keeps what one reading of the entries found for each program word.
QString programOf(const QString& exec, QHash<QString, QString>& resolved)
{
    const auto command = words(exec);
    if (!command || command->isEmpty() || command->first().text.isEmpty())
        return {};
    const QString& word = command->first().text;
    const auto known = resolved.constFind(word);
    if (known != resolved.constEnd())
        return *known;
    QString program = word;
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    program = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
    resolved.insert(word, program);
    return program;
}
} // namespace

void DesktopEntries::indexPrograms()
{
    if (byProgram_)
        return;
    byProgram_.emplace();
    QHash<QString, QString> resolved;
    for (std::size_t i = 0; i < starts_.size(); ++i)
        if (const QString file = programOf(text(i, Exec), resolved); !file.isEmpty())
            (*byProgram_)[file].push_back(std::uint32_t(i));
    for (auto& entries : *byProgram_)
        entries.shrink_to_fit();
}

std::size_t DesktopEntries::count()
{
    std::lock_guard lock(mutex_);
    load();
    return starts_.size();
}

std::vector<DesktopEntries::Entry> DesktopEntries::entries()
{
    std::lock_guard lock(mutex_);
    load();
    std::vector<Entry> all;
    all.reserve(starts_.size());
    for (std::size_t i = 0; i < starts_.size(); ++i)
        all.push_back(entryAt(i));
    return all;
}

std::optional<DesktopEntries::Entry> DesktopEntries::loadedById(const QString& id) const
{
    const QString full = id.endsWith(QLatin1String(".desktop")) ? id : id + QStringLiteral(".desktop");
    if (const auto found = find(Key::Id, full))
        return entryAt(*found);
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> DesktopEntries::first(Key key, const QString& a, const QString& b) const
{
    std::optional<std::size_t> best;
    for (const QString& candidate : { a, b })
        if (const auto found = find(key, candidate); found && (!best || *found < *best))
            best = found;
    if (!best)
        return std::nullopt;
    return entryAt(*best);
}

std::optional<DesktopEntries::Entry> DesktopEntries::byId(const QString& id)
{
    std::lock_guard lock(mutex_);
    load();
    return loadedById(id);
}

std::optional<DesktopEntries::Entry> DesktopEntries::byPath(const QString& path)
{
    {
        std::lock_guard lock(mutex_);
        load();
        if (const auto found = find(Key::Path, path))
            return entryAt(*found);
    }
    return parse(path);
}

std::optional<DesktopEntries::Entry> DesktopEntries::match(
    const QString& wmClass, const QString& instance, const QString& executable, const QStringList& arguments)
{
    std::lock_guard lock(mutex_);
    load();
    // The class the entry says its windows carry.
    if (auto entry = first(Key::Class, wmClass, instance))
        return entry;
    // The desktop id, as programs name their windows after it.
    if (auto entry = first(Key::Base, wmClass, instance))
        return entry;
    // The program file the entry starts; for an interpreter, with the script file
    // it names.
    const QString program = executable.isEmpty() ? QString() : QFileInfo(executable).canonicalFilePath();
    if (program.isEmpty())
        return std::nullopt;
    indexPrograms();
    const auto candidates = byProgram_->constFind(program);
    if (candidates == byProgram_->constEnd())
        return std::nullopt;
    // A program file that several names lead to (a link, a program of many names)
    // belongs to an entry only under the name the entry starts it by: first the
    // name the process was started by, then the file's own name.
    const QString startedAs = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    for (const QString& under : { startedAs, QFileInfo(program).fileName() }) {
        if (under.isEmpty())
            continue;
        for (std::uint32_t i : *candidates) {
            const auto command = words(text(i, Exec));
            if (QFileInfo(command->first().text).fileName() != under)
                continue;
            const QString script = command->size() > 1 ? command->at(1).text : QString();
            if (QFileInfo(script).isAbsolute() && QFileInfo(script).isFile() && !arguments.mid(1).contains(script))
                continue;
            return entryAt(i);
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> DesktopEntries::handlerFor(const QStringList& mimeTypes)
{
    const std::vector<MimeAppsList> lists = mimeAppsLists();
    std::lock_guard lock(mutex_);
    load();
    for (const QString& type : mimeTypes) {
        // A list removes associations for itself and every list after it.
        QStringList removed, added;
        for (const MimeAppsList& list : lists) {
            removed += list.removed.value(type);
            for (const QString& id : list.defaults.value(type))
                if (!removed.contains(id))
                    if (auto entry = loadedById(id))
                        return entry;
            added += list.added.value(type);
        }
        for (const QString& id : std::as_const(added))
            if (!removed.contains(id))
                if (auto entry = loadedById(id))
                    return entry;
        const QByteArray wanted = type.toUtf8();
        for (std::size_t i = 0; i < starts_.size(); ++i)
            if (listHas(i, MimeTypes, wanted) && !removed.contains(text(i, Id)) && !field(i, Exec).isEmpty())
                return entryAt(i);
    }
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> DesktopEntries::terminal()
{
    QStringList named;
    for (const QString& folder : Xdg::configFolders()) {
        for (const QString& desktop : currentDesktops())
            named += readTerminalList(folder + QLatin1Char('/') + desktop + QStringLiteral("-xdg-terminals.list"));
        named += readTerminalList(folder + QStringLiteral("/xdg-terminals.list"));
    }
    {
        std::lock_guard lock(mutex_);
        load();
        for (const QString& id : std::as_const(named))
            if (auto entry = loadedById(id); entry && !entry->exec.isEmpty())
                return entry;
    }
    if (auto handler = handlerFor({ QStringLiteral("x-scheme-handler/terminal") }))
        return handler;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < starts_.size(); ++i)
        if (listHas(i, Categories, "TerminalEmulator") && !hidden(i) && !field(i, Exec).isEmpty())
            return entryAt(i);
    return std::nullopt;
}
