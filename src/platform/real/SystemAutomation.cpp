#include "platform/real/SystemAutomation.h"

#include "base/Execute.h"

QByteArray SystemAutomation::osascript(const QStringList& arguments)
{
    return execute(QStringLiteral("/usr/bin/osascript"), arguments);
}
