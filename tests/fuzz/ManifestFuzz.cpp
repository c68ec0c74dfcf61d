// A plug-in folder whose plugin.json holds the input, validated the way a reload
// validates every folder, and the decoded manifest's derived values.

#include "base/Defaults.h"
#include "base/Failure.h"
#include "plugins/PluginInfo.h"
#include "plugins/Plugins.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>

namespace {
struct Folder {
    QTemporaryDir root;
    QString plugin = root.path() + QStringLiteral("/fuzz.delvane");
    Folder()
    {
        QDir().mkpath(plugin);
        // Script plug-ins need a main.js to pass; a first-party one reads its module.
        for (const char* name : { "main.js", "main.mjs", "layout.json" }) {
            QFile file(plugin + QLatin1Char('/') + QLatin1String(name));
            if (file.open(QIODevice::WriteOnly))
                file.write("{}");
        }
    }
};

void derived(const PluginInfo& plugin, const Defaults& store)
{
    (void)plugin.configurable();
    (void)plugin.storeIcon();
    (void)plugin.detail();
    (void)plugin.values(store);
    for (const PluginSetting& setting : plugin.settings.value_or(QList<PluginSetting>()))
        (void)setting.fallback();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    static Defaults store(folder.root.path() + QStringLiteral("/settings.json"));
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9-]{1,39}")));
    static const QHash<QString, QString> table { { QStringLiteral("tiling"), QString(64, QLatin1Char('0')) },
        { QStringLiteral("dock"), QString(64, QLatin1Char('1')) } };
    static const QSet<QString> seen { QStringLiteral("taken") };

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        derived(PluginInfo::decode(bytes), store);
    } catch (const Failure&) {
    }

    QFile manifest(folder.plugin + QStringLiteral("/plugin.json"));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate) || manifest.write(bytes) != bytes.size())
        return 0;
    manifest.close();
    try {
        const Plugins::Entry entry { QStringLiteral("fuzz.delvane"), folder.plugin };
        if (const std::optional<PluginInfo> plugin = Plugins::check(entry, { pattern, table, seen }))
            derived(*plugin, store);
    } catch (const Failure&) {
    }
    return 0;
}
