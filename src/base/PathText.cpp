#include "base/PathText.h"

#include "base/Globals.h"

QString tildePath(const QString& path)
{
    return tildePath(path, home());
}

QString tildePath(const QString& path, const QString& home)
{
    QString base = home;
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    // The root folder as home would turn every path into "~…": leave paths alone.
    if (base.isEmpty() || base == QLatin1String("/"))
        return path;
    if (path == base)
        return QStringLiteral("~");
    if (path.startsWith(base) && path.at(base.size()) == '/') {
        // Made in one piece: a list of files shows thousands of these.
        QString shown;
        shown.reserve(1 + path.size() - base.size());
        shown += QLatin1Char('~');
        shown += QStringView(path).mid(base.size());
        return shown;
    }
    return path;
}
