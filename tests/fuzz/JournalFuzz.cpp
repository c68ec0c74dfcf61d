// The tiling manager's journal of window frames with the input as its contents,
// as a start after a crash finds it. What it cannot read is kept aside whole,
// never deleted; what it reads is only ever well-formed windows, which written
// again read back the same. The same bytes written through the padded writer the
// journal uses come back with nothing but blanks after them.

#include "FuzzSupport.h"

#include "base/CheckedFile.h"
#include "tiling/TilingRescue.h"
#include "tiling/TilingWindow.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
using fuzz::contents;
using fuzz::require;
using fuzz::scratchRoot;

bool wellFormed(const TilingRescue::Entry& entry)
{
    const QRectF& f = entry.original;
    return entry.id > 0 && entry.pid > 0 && entry.element != 0 && std::isfinite(f.x()) && std::isfinite(f.y())
        && std::isfinite(f.width()) && std::isfinite(f.height()) && f.width() > 0 && f.height() > 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder(scratchRoot() + QStringLiteral("/delvane-fuzz-XXXXXX"));
    const QString path = folder.path() + QStringLiteral("/tiling-frames.json");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return 0;
    }
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const bool readable
        = qint64(size) <= TilingRescue::maximumBytes && error.error == QJsonParseError::NoError && document.isObject();

    const std::optional<QList<TilingRescue::Entry>> entries = TilingRescue(path).leftover();
    QStringList aside = QDir(folder.path()).entryList({ QStringLiteral("tiling-frames.json.defekt-*") }, QDir::Files);
    if (!readable) {
        require(!entries);
        require(!QFile::exists(path));
        require(aside.size() == 1 && contents(folder.path() + QLatin1Char('/') + aside.first()) == bytes);
    } else {
        require(QFile::exists(path) && aside.isEmpty());
    }

    if (entries) {
        QList<std::shared_ptr<TilingWindow>> windows;
        for (const TilingRescue::Entry& entry : *entries) {
            require(wellFormed(entry));
            RunningApp app;
            app.pid = entry.pid;
            windows.append(std::make_shared<TilingWindow>(
                entry.id, app, WindowInfo {}, entry.original, AXElement { entry.pid, entry.element }));
        }
        const QString again = folder.path() + QStringLiteral("/again.json");
        TilingRescue(again).keep(windows);
        if (!windows.isEmpty()) {
            const std::optional<QList<TilingRescue::Entry>> back = TilingRescue(again).leftover();
            require(back && back->size() == entries->size());
            for (qsizetype i = 0; i < back->size(); ++i) {
                const TilingRescue::Entry& a = (*entries)[i];
                const TilingRescue::Entry& b = (*back)[i];
                require(a.id == b.id && a.pid == b.pid && a.element == b.element && a.original == b.original);
            }
        }
    }

    const CheckedFile::Options reserved { 0600, 16 * 1024 };
    require(CheckedFile::replace(path, bytes, reserved) == 0);
    const QByteArray padded = contents(path);
    require(padded.size() % reserved.reserve == 0 && padded.size() >= bytes.size() && padded.startsWith(bytes));
    for (qsizetype i = bytes.size(); i < padded.size(); ++i)
        require(padded[i] == ' ');

    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.path() + QLatin1Char('/') + name);
    return 0;
}
