// A settings file with the input as its contents: loaded (or put aside), every key
// read as every type the store knows, and then a save of the input itself as one
// more value. Inputs of odd length save under a file-size limit the new file
// cannot fit (SIGXFSZ ignored), so the write is cut short: the file on disk must
// then be exactly what it was, and without the limit exactly what was saved.
// Either way no temporary file may stay behind.

#include "FuzzSupport.h"

#include "base/CheckedFile.h"
#include "base/Defaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <sys/resource.h>

namespace {
using fuzz::contents;
using fuzz::require;
using fuzz::scratchRoot;

// No file of the process may grow past `bytes` while it lives (none: no limit).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::optional<rlim_t> bytes)
    {
        if (!bytes)
            return;
        active_ = true;
        handler_ = ::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit small = previous_;
        small.rlim_cur = *bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        if (!active_)
            return;
        setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, handler_);
    }

private:
    bool active_ = false;
    rlimit previous_ {};
    sighandler_t handler_ = SIG_DFL;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder(scratchRoot() + QStringLiteral("/delvane-fuzz-XXXXXX"));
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
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush())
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

        const QByteArray before = contents(path);
        const QString value = QString::fromLatin1(bytes);
        const bool cut = size % 2 == 1;
        {
            // The new file holds the input at least once more: it never fits.
            const FileSizeLimit limit(cut ? std::optional<rlim_t>(std::max<size_t>(size, 1)) : std::nullopt);
            store.setString(QStringLiteral("saved"), value);
        }
        const QByteArray after = contents(path);
        if (cut) {
            require(after == before);
        } else {
            const std::optional<QJsonObject> written = Defaults::decode(after);
            require(written && written->value(QStringLiteral("saved")).toString() == value);
            require(Defaults(path).string(QStringLiteral("saved")) == value);
        }
        // The value holds in memory either way.
        require(store.string(QStringLiteral("saved")) == value);
    }
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        require(!CheckedFile::isTemporary(QStringLiteral("local.delvane.json"), name));
        QFile::remove(folder.path() + QLatin1Char('/') + name);
    }
    return 0;
}
