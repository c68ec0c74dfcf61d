#pragma once

#include "plugins/PluginInfo.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <memory>
#include <optional>

class Defaults;

// A launcher action: command key (route), SF Symbol name, title, subtitle.
using CommandRow = std::array<QString, 4>;

// The plug-in registry: which plug-ins exist and which are switched on.
class Plugins {
public:
    // A registry on `folder` (default: the user's plug-in folder) with `store`
    // (default: the standard settings store).
    explicit Plugins(std::optional<QString> folder = std::nullopt, std::shared_ptr<Defaults> store = nullptr);

    QString folder;

    // Guards `active` and nothing else. Readers copy what they need out under the
    // lock and never call a feature while holding it.
    mutable QMutex lock;
    QHash<QString, PluginInfo> active;

    // Main thread only.
    QList<PluginInfo> installed;
    QStringList issues;
    QList<CommandRow> actions;
    QHash<QString, PluginInfo> commands;
    QHash<QString, QUrl> links;

    Defaults& store() const;

    void reload();
    void toggle(const QString& id, bool on);
    bool enabled(const QString& id) const;
    std::optional<QByteArray> module(const QString& id) const;

    // The 16 built-in feature ids.
    static const QStringList& native();
    // First-party plug-in id -> the panel routes it provides, and -> the bridge
    // methods its module serves.
    static const QHash<QString, QStringList>& routes();
    static const QHash<QString, QStringList>& methods();
    // The first-party plug-in that provides a route, or serves a bridge method.
    static std::optional<QString> provider(const QString& route);
    static std::optional<QString> methodProvider(const QString& method);
    // Reads a regular file of at most `limit` bytes; throws Failure.
    static QByteArray read(const QString& path, qint64 limit);

private:
    std::shared_ptr<Defaults> store_;
};

// The one registry of the program.
Plugins& plugins();
