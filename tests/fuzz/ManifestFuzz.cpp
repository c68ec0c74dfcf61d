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
    static std::shared_ptr<Defaults> store
        = std::make_shared<Defaults>(folder.root.path() + QStringLiteral("/settings.json"));
    // The registry reads this folder; the integrity table names two built-in ids
    // with digests no input can match.
    static Plugins registry = [] {
        QFile table(folder.root.path() + QStringLiteral("/Modules.plist"));
        if (table.open(QIODevice::WriteOnly))
            table.write("<plist><dict><key>tiling</key><string>" + QByteArray(64, '0')
                + "</string><key>dock</key><string>" + QByteArray(64, '1') + "</string></dict></plist>");
        return Plugins(folder.root.path(), store);
    }();

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        derived(PluginInfo::decode(bytes), *store);
    } catch (const Failure&) {
    }

    QFile manifest(folder.plugin + QStringLiteral("/plugin.json"));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate) || manifest.write(bytes) != bytes.size())
        return 0;
    manifest.close();
    registry.modulesTable = folder.root.path() + QStringLiteral("/Modules.plist");
    registry.reload();
    for (const PluginInfo& plugin : registry.installed())
        derived(plugin, *store);
    return 0;
}
