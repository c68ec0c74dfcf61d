#include "agents/api/Chat.h"

#include <QFileInfo>

QString Chat::label() const
{
    if (!name.isEmpty())
        return name;
    if (!location.isEmpty())
        return location;
    QString folder = cwd;
    while (folder.endsWith('/') && folder.size() > 1)
        folder.chop(1);
    const QString last = QFileInfo(folder).fileName();
    if (!last.isEmpty())
        return last;
    return agent;
}

QString Chat::subtitle() const
{
    QStringList parts;
    if (!agent.isEmpty())
        parts << agent;
    if (!cwd.isEmpty())
        parts << cwd;
    return parts.join(QStringLiteral(" · "));
}

QString Chat::state() const
{
    return status;
}
