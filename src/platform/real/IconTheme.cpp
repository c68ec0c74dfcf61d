#include "platform/real/IconTheme.h"

#include "base/XdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// One folder of a theme, as its index.theme describes it.
struct Folder {
    QString path; // relative to the theme's folder: "48x48/apps"
    enum class Type { Fixed, Scalable, Threshold } type = Type::Threshold;
    int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;

    bool matches(int wanted) const
    {
        if (scale != 1)
            return false;
        switch (type) {
        case Type::Fixed:
            return size == wanted;
        case Type::Scalable:
            return minSize <= wanted && wanted <= maxSize;
        case Type::Threshold:
            return size - threshold <= wanted && wanted <= size + threshold;
        }
        return false;
    }
    int distance(int wanted) const
    {
        switch (type) {
        case Type::Fixed:
            return std::abs(size * scale - wanted);
        case Type::Scalable:
            if (wanted < minSize * scale)
                return minSize * scale - wanted;
            if (wanted > maxSize * scale)
                return wanted - maxSize * scale;
            return 0;
        case Type::Threshold:
            if (wanted < (size - threshold) * scale)
                return minSize * scale - wanted;
            if (wanted > (size + threshold) * scale)
                return wanted - maxSize * scale;
            return 0;
        }
        return INT_MAX;
    }
};

struct Theme {
    QStringList roots; // the theme's folder in each icon folder that has one
    QStringList parents;
    std::vector<Folder> folders;
};

QStringList iconFolders()
{
    QStringList folders { Xdg::dataHome() + QStringLiteral("/icons"), QDir::homePath() + QStringLiteral("/.icons") };
    for (const QString& dir : Xdg::dataDirs())
        folders.append(dir + QStringLiteral("/icons"));
    folders.removeDuplicates();
    return folders;
}

QStringList pixmapFolders()
{
    QStringList folders;
    for (const QString& dir : Xdg::dataDirs())
        folders.append(dir + QStringLiteral("/pixmaps"));
    return folders;
}

// The value of `key` in `group` of a small ini-style file; empty when missing.
QString iniValue(const QString& path, const QString& group, const QString& key)
{
    QFile file(path);
    if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
        return {};
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

// An index.theme's groups: group name -> key -> value.
QHash<QString, QHash<QString, QString>> readIndex(const QString& path)
{
    QHash<QString, QHash<QString, QString>> groups;
    QFile file(path);
    if (file.size() > (4 << 20) || !file.open(QIODevice::ReadOnly))
        return groups;
    QHash<QString, QString>* group = nullptr;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = &groups[line.mid(1, line.size() - 2)];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (group && eq > 0 && !line.startsWith(QLatin1Char('#')))
            group->insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return groups;
}

Folder folderFrom(const QString& path, const QHash<QString, QString>& keys)
{
    Folder folder;
    folder.path = path;
    folder.size = keys.value(QStringLiteral("Size")).toInt();
    folder.minSize = keys.value(QStringLiteral("MinSize"), QString::number(folder.size)).toInt();
    folder.maxSize = keys.value(QStringLiteral("MaxSize"), QString::number(folder.size)).toInt();
    folder.threshold = keys.value(QStringLiteral("Threshold"), QStringLiteral("2")).toInt();
    folder.scale = keys.value(QStringLiteral("Scale"), QStringLiteral("1")).toInt();
    const QString type = keys.value(QStringLiteral("Type"), QStringLiteral("Threshold"));
    folder.type = type == QLatin1String("Fixed") ? Folder::Type::Fixed
        : type == QLatin1String("Scalable")      ? Folder::Type::Scalable
                                                 : Folder::Type::Threshold;
    return folder;
}

// A theme folder without an index.theme anywhere (an application's icons in
// hicolor on a system that lacks hicolor's index): its folders are read from their
// names, "48x48/apps", "48x48@2/apps", "scalable/apps".
std::vector<Folder> foldersByName(const QStringList& roots)
{
    static const QRegularExpression sized(QStringLiteral("^(\\d+)x\\d+(?:@(\\d+))?$"));
    std::vector<Folder> folders;
    QStringList seen;
    for (const QString& root : roots) {
        for (const QString& size : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& context :
                QDir(root + QLatin1Char('/') + size).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString path = size + QLatin1Char('/') + context;
                if (seen.contains(path))
                    continue;
                seen.append(path);
                Folder folder;
                folder.path = path;
                if (size == QLatin1String("scalable")) {
                    folder.type = Folder::Type::Scalable;
                    folder.size = 64;
                    folder.minSize = 1;
                    folder.maxSize = 512;
                } else if (const auto match = sized.match(size); match.hasMatch()) {
                    folder.type = Folder::Type::Fixed;
                    folder.size = folder.minSize = folder.maxSize = match.captured(1).toInt();
                    folder.scale = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
                } else {
                    continue;
                }
                folders.push_back(folder);
            }
        }
    }
    return folders;
}

// The themes read so far, for the icon folders they were read from.
class Themes {
public:
    std::optional<Theme> get(const QString& name)
    {
        const QStringList bases = iconFolders();
        const QString key = bases.join(QLatin1Char(':')) + QLatin1Char('|') + name;
        std::lock_guard lock(mutex_);
        auto known = themes_.constFind(key);
        if (known != themes_.constEnd())
            return *known;
        std::optional<Theme> theme = read(name, bases);
        themes_.insert(key, theme);
        return theme;
    }

private:
    static std::optional<Theme> read(const QString& name, const QStringList& bases)
    {
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
            return std::nullopt;
        Theme theme;
        QString index;
        for (const QString& base : bases) {
            const QString root = base + QLatin1Char('/') + name;
            if (!QFileInfo(root).isDir())
                continue;
            theme.roots.append(root);
            if (index.isEmpty() && QFileInfo::exists(root + QStringLiteral("/index.theme")))
                index = root + QStringLiteral("/index.theme");
        }
        if (theme.roots.isEmpty())
            return std::nullopt;
        if (index.isEmpty()) {
            theme.folders = foldersByName(theme.roots);
            return theme;
        }
        const auto groups = readIndex(index);
        const QHash<QString, QString> head = groups.value(QStringLiteral("Icon Theme"));
        theme.parents = head.value(QStringLiteral("Inherits")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString& parent : theme.parents)
            parent = parent.trimmed();
        QStringList listed = head.value(QStringLiteral("Directories")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        listed += head.value(QStringLiteral("ScaledDirectories")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& path : std::as_const(listed))
            if (groups.contains(path.trimmed()))
                theme.folders.push_back(folderFrom(path.trimmed(), groups.value(path.trimmed())));
        return theme;
    }

    std::mutex mutex_;
    QHash<QString, std::optional<Theme>> themes_;
};

Themes& themes()
{
    static Themes instance;
    return instance;
}

const char* const extensions[] = { "png", "svg", "xpm" };

// The theme's own icon of that name: one in a folder of the size, else the closest.
QString lookUp(const Theme& theme, const QString& name, int size)
{
    for (const Folder& folder : theme.folders) {
        if (!folder.matches(size))
            continue;
        for (const QString& root : theme.roots)
            for (const char* extension : extensions) {
                const QString file
                    = QStringLiteral("%1/%2/%3.%4").arg(root, folder.path, name, QLatin1String(extension));
                if (QFileInfo::exists(file))
                    return file;
            }
    }
    QString closest;
    int smallest = INT_MAX;
    for (const Folder& folder : theme.folders) {
        const int distance = folder.distance(size);
        if (distance >= smallest)
            continue;
        for (const QString& root : theme.roots)
            for (const char* extension : extensions) {
                const QString file
                    = QStringLiteral("%1/%2/%3.%4").arg(root, folder.path, name, QLatin1String(extension));
                if (distance < smallest && QFileInfo::exists(file)) {
                    closest = file;
                    smallest = distance;
                }
            }
    }
    return closest;
}

// The theme, then the themes it inherits, depth first; each theme once.
QString findInTheme(const QString& themeName, const QString& name, int size, QStringList& visited)
{
    if (visited.contains(themeName))
        return {};
    visited.append(themeName);
    const std::optional<Theme> theme = themes().get(themeName);
    if (!theme)
        return {};
    QString file = lookUp(*theme, name, size);
    for (qsizetype i = 0; file.isEmpty() && i < theme->parents.size(); ++i)
        file = findInTheme(theme->parents[i], name, size, visited);
    return file;
}

// The platform theme's choice, read once on the main thread where Qt keeps it.
QString& qtThemeName()
{
    static QString name;
    return name;
}
} // namespace

namespace IconTheme {

QString userTheme()
{
    const QString configHome = Xdg::configHome();
    QStringList settings;
    for (const QString& dir : Xdg::configFolders())
        settings << dir + QStringLiteral("/gtk-3.0/settings.ini") << dir + QStringLiteral("/gtk-4.0/settings.ini");
    for (const QString& file : std::as_const(settings))
        if (QString name = iniValue(file, QStringLiteral("Settings"), QStringLiteral("gtk-icon-theme-name"));
            !name.isEmpty())
            return name.remove(QLatin1Char('"'));
    if (const QString name
        = iniValue(configHome + QStringLiteral("/kdeglobals"), QStringLiteral("Icons"), QStringLiteral("Theme"));
        !name.isEmpty())
        return name;
    static std::once_flag asked;
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        std::call_once(asked, [] { qtThemeName() = QIcon::themeName(); });
    return qtThemeName();
}

QString find(const QString& name, int size)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return QFileInfo::exists(name) ? name : QString();
    QString bare = name;
    for (const char* extension : extensions)
        if (bare.endsWith(QLatin1Char('.') + QLatin1String(extension)))
            bare.chop(int(qstrlen(extension)) + 1);
    if (bare.isEmpty() || bare.contains(QLatin1Char('/')))
        return {};
    QStringList visited;
    QString file;
    if (const QString chosen = userTheme(); !chosen.isEmpty())
        file = findInTheme(chosen, bare, size, visited);
    if (file.isEmpty())
        file = findInTheme(QStringLiteral("hicolor"), bare, size, visited);
    // Loose in the icon folders and the pixmaps folders, without a theme.
    for (const QString& folder : iconFolders() + pixmapFolders())
        for (const char* extension : extensions)
            if (file.isEmpty()
                && QFileInfo::exists(QStringLiteral("%1/%2.%3").arg(folder, bare, QLatin1String(extension))))
                file = QStringLiteral("%1/%2.%3").arg(folder, bare, QLatin1String(extension));
    return file;
}

QImage drawnApplicationIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate(size * 0.08, size * 0.08, size * 0.84, size * 0.84);
    QPainterPath rounded;
    rounded.addRoundedRect(plate, size * 0.18, size * 0.18);
    painter.fillPath(rounded, QColor(142, 142, 147));
    // A window: its title bar and its body.
    const QRectF window = plate.adjusted(size * 0.16, size * 0.2, -size * 0.16, -size * 0.2);
    painter.fillRect(window, QColor(250, 250, 250));
    painter.fillRect(QRectF(window.topLeft(), QSizeF(window.width(), window.height() * 0.22)), QColor(210, 210, 215));
    return image;
}

} // namespace IconTheme
