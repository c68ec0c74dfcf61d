#include "base/Modules.h"

#include "base/Globals.h"

#include <QFile>
#include <QHash>

#include <dlfcn.h>

#include <mutex>

QString moduleFolder()
{
    const QByteArray overridden = qgetenv("DELVANE_MODULES");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return executableFolder() + QStringLiteral("/lib/delvane");
}

void* moduleEntry(const char* name, const char* symbol)
{
    static std::mutex lock;
    // By path, so that a test pointing $DELVANE_MODULES elsewhere finds what is there.
    static QHash<QString, void*> loaded;
    const QString path = moduleFolder() + u'/' + QLatin1String(name) + QStringLiteral(".so");
    const std::lock_guard<std::mutex> hold(lock);
    void*& handle = loaded[path];
    if (!handle) {
        // Its library's symbols stay its own: Poppler, for one, has global classes
        // (Page, Catalog …) whose names others use too.
        handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
    }
    return ::dlsym(handle, symbol);
}

void* systemLibrary(const char* soname)
{
    return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* library, const char* name)
{
    return ::dlsym(library, name);
}

QString moduleMissing(const QString& what, const char* name)
{
    return QStringLiteral("%1 nicht verfügbar: Das Modul „%2“ fehlt oder lässt sich nicht laden.")
        .arg(what, QLatin1String(name));
}
