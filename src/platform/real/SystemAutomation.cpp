#include "platform/real/SystemAutomation.h"

#include "base/Execute.h"

#include <QFileInfo>

QByteArray SystemAutomation::osascript(const QStringList& arguments)
{
    return execute(QStringLiteral("/usr/bin/osascript"), arguments);
}

bool SystemAutomation::available() const
{
    return QFileInfo(QStringLiteral("/usr/bin/osascript")).isExecutable();
}
