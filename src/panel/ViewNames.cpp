#include "panel/ViewNames.h"

namespace {
QStringList& declared()
{
    static QStringList names;
    return names;
}
} // namespace

QString declareView(const char* name)
{
    const QString text = QString::fromUtf8(name);
    if (!declared().contains(text))
        declared().append(text);
    return text;
}

QStringList declaredViews()
{
    return declared();
}
