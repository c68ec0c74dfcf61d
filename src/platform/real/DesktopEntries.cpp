#include "platform/real/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
QStringList applicationFolders()
{
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append(dataHome + QStringLiteral("/applications"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

// Splits an Exec value into words: double quotes group, a backslash inside them
// escapes the next character.
QStringList words(const QString& exec)
{
    QStringList result;
    QString current;
    bool quoted = false, inWord = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar ch = exec[i];
        if (quoted) {
            if (ch == QLatin1Char('\\') && i + 1 < exec.size())
                current += exec[++i];
            else if (ch == QLatin1Char('"'))
                quoted = false;
            else
                current += ch;
        } else if (ch == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (ch.isSpace()) {
            if (inWord)
                result.append(current);
            current.clear();
            inWord = false;
        } else {
            current += ch;
            inWord = true;
        }
    }
    if (inWord)
        result.append(current);
    return result;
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
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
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
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden"))
            && value == QLatin1String("true"))
            entry.hidden = true;
    }
    if (type != QLatin1String("Application"))
        return std::nullopt;
    if (!localName.isEmpty())
        entry.name = localName;
    return entry;
}

QStringList DesktopEntries::command(const Entry& entry, const QStringList& arguments)
{
    QStringList result;
    for (const QString& word : words(entry.exec)) {
        if (word == QLatin1String("%f") || word == QLatin1String("%u")) {
            if (!arguments.isEmpty())
                result.append(arguments.first());
            continue;
        }
        if (word == QLatin1String("%F") || word == QLatin1String("%U")) {
            result.append(arguments);
            continue;
        }
        if (word == QLatin1String("%i")) {
            if (!entry.icon.isEmpty())
                result << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        QString expanded;
        for (int i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%') || i + 1 >= word.size()) {
                expanded += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == QLatin1Char('%'))
                expanded += QLatin1Char('%');
            else if (code == QLatin1Char('c'))
                expanded += entry.name;
            else if (code == QLatin1Char('k'))
                expanded += entry.path;
            // Other codes are deprecated or need a file: dropped.
        }
        if (!expanded.isEmpty())
            result.append(expanded);
    }
    return result;
}

void DesktopEntries::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    QStringList seen;
    for (const QString& folder : applicationFolders()) {
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(folder).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue; // an earlier folder overrides
            seen.append(id);
            if (auto entry = parse(path, id))
                entries_.push_back(std::move(*entry));
        }
    }
}

const std::vector<DesktopEntries::Entry>& DesktopEntries::entries()
{
    std::lock_guard lock(mutex_);
    load();
    return entries_;
}

std::optional<DesktopEntries::Entry> DesktopEntries::byId(const QString& id)
{
    std::lock_guard lock(mutex_);
    load();
    const QString full = id.endsWith(QLatin1String(".desktop")) ? id : id + QStringLiteral(".desktop");
    for (const Entry& entry : entries_)
        if (entry.id == full)
            return entry;
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> DesktopEntries::byPath(const QString& path)
{
    {
        std::lock_guard lock(mutex_);
        load();
        for (const Entry& entry : entries_)
            if (entry.path == path)
                return entry;
    }
    return parse(path);
}

std::optional<DesktopEntries::Entry> DesktopEntries::match(
    const QString& wmClass, const QString& instance, const QString& processName)
{
    std::lock_guard lock(mutex_);
    load();
    auto same
        = [](const QString& a, const QString& b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; };
    for (const Entry& entry : entries_)
        if (same(entry.wmClass, wmClass) || same(entry.wmClass, instance))
            return entry;
    for (const Entry& entry : entries_) {
        const QString base = entry.id.chopped(8); // without ".desktop"
        if (same(base, wmClass) || same(base, instance) || same(base.section(QLatin1Char('.'), -1), wmClass))
            return entry;
    }
    for (const Entry& entry : entries_) {
        const QStringList command = words(entry.exec);
        if (command.isEmpty())
            continue;
        const QString program = QFileInfo(command.first()).fileName();
        if (same(program, processName) || same(program, instance))
            return entry;
    }
    return std::nullopt;
}
