#include "panel/Entry.h"

Entry makeEntry(const QString& name, const QString& path)
{
    return Entry { name, path, name.toLower() };
}
