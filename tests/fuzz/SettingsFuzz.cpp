// A settings file with the input as its contents: loaded (or put aside), and every
// key read as every type the store knows.

#include "base/Defaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static const bool quiet = [] {
        Defaults::setProblemReporter([](const QString&) {});
        return true;
    }();
    (void)quiet;
    const QString path = folder.path() + QStringLiteral("/local.delvane.json");

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonObject> decoded = Defaults::decode(bytes);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }
    {
        Defaults store(path);
        require(store.keys() == (decoded ? decoded->keys() : QStringList()));
        for (const QString& key : store.keys()) {
            (void)store.optBoolean(key);
            (void)store.optInteger(key);
            (void)store.optNumber(key);
            (void)store.optString(key);
            (void)store.optStringList(key);
            (void)store.optStringMap(key);
            (void)store.optData(key);
        }
        // A file that did not load went aside; what was there is kept whole.
        require(QFile::exists(path) == decoded.has_value());
    }
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.path() + QLatin1Char('/') + name);
    return 0;
}
