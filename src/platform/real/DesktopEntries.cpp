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
        for (const QString& path : std::as_const(paths)) {
            if (stopping_)
                return;
            QString id = QDir(folder).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue; // an earlier folder overrides
            seen.insert(id);
            if (auto entry = parse(path, id))
                entries_.push_back(std::move(*entry));
        }
    }
    index();
}

void DesktopEntries::index()
{
    byId_.reserve(qsizetype(entries_.size()));
    byPath_.reserve(qsizetype(entries_.size()));
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        byId_.insert(entry.id, i);
        byPath_.insert(entry.path, i);
        // The first entry of a key answers for it.
        if (const QString key = entry.wmClass.toCaseFolded(); !key.isEmpty() && !byClass_.contains(key))
            byClass_.insert(key, i);
        if (const QString key = entry.id.chopped(8).toCaseFolded(); !key.isEmpty() && !byBase_.contains(key))
            byBase_.insert(key, i); // without ".desktop"
    }
}

void DesktopEntries::indexPrograms()
{
    if (byProgram_)
        return;
    byProgram_.emplace();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (const QString file = programOf(entries_[i]); !file.isEmpty())
            (*byProgram_)[file].push_back(i);
}

const std::vector<DesktopEntries::Entry>& DesktopEntries::entries()
{
    std::lock_guard lock(mutex_);
    load();
    return entries_;
}

std::optional<DesktopEntries::Entry> DesktopEntries::loadedById(const QString& id) const
{
    const QString full = id.endsWith(QLatin1String(".desktop")) ? id : id + QStringLiteral(".desktop");
    const auto found = byId_.constFind(full);
    if (found == byId_.constEnd())
        return std::nullopt;
    return entries_[*found];
}

std::optional<DesktopEntries::Entry> DesktopEntries::first(
    const QHash<QString, size_t>& index, const QString& a, const QString& b) const
{
    std::optional<size_t> best;
    for (const QString& key : { a, b }) {
        if (key.isEmpty())
            continue;
        const auto found = index.constFind(key.toCaseFolded());
        if (found != index.constEnd() && (!best || *found < *best))
            best = *found;
    }
    if (!best)
        return std::nullopt;
    return entries_[*best];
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
        const auto found = byPath_.constFind(path);
        if (found != byPath_.constEnd())
            return entries_[*found];
    }
    return parse(path);
}

QString DesktopEntries::programOf(const Entry& entry)
{
    auto known = programs_.constFind(entry.id);
    if (known != programs_.constEnd())
        return *known;
    QString program;
    const auto command = words(entry.exec);
    if (command && !command->isEmpty() && !command->first().text.isEmpty()) {
        program = command->first().text;
        if (!program.contains(QLatin1Char('/')))
            program = QStandardPaths::findExecutable(program);
        program = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
    }
    programs_.insert(entry.id, program);
    return program;
}

std::optional<DesktopEntries::Entry> DesktopEntries::match(
    const QString& wmClass, const QString& instance, const QString& executable, const QStringList& arguments)
{
    std::lock_guard lock(mutex_);
    load();
    // The class the entry says its windows carry.
    if (auto entry = first(byClass_, wmClass, instance))
        return entry;
    // The desktop id, as programs name their windows after it.
    if (auto entry = first(byBase_, wmClass, instance))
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
        for (size_t i : *candidates) {
            const Entry& entry = entries_[i];
            const auto command = words(entry.exec);
            if (QFileInfo(command->first().text).fileName() != under)
                continue;
            const QString script = command->size() > 1 ? command->at(1).text : QString();
            if (QFileInfo(script).isAbsolute() && QFileInfo(script).isFile() && !arguments.mid(1).contains(script))
                continue;
            return entry;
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
        for (const Entry& entry : entries_)
            if (entry.mimeTypes.contains(type) && !removed.contains(entry.id) && !entry.exec.isEmpty())
                return entry;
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
    for (const Entry& entry : entries_)
        if (entry.categories.contains(QLatin1String("TerminalEmulator")) && !entry.hidden && !entry.exec.isEmpty())
            return entry;
    return std::nullopt;
}
