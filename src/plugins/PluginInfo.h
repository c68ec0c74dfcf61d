#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class Defaults;
class QJsonValue;
struct PluginInfo;

// One declared setting of a plug-in.
struct PluginSetting {
    QString key;
    QString title;
    QString type; // "text", "toggle" or "choice"
    std::optional<QStringList> choices;
    std::optional<QString> defaultValue;

    // The value used while nothing is stored.
    QString fallback() const;
    // Decodes one setting object; throws Failure with the decoder's description.
    static PluginSetting decode(const QJsonValue& value);
    // Checks the declared settings of a plug-in; throws Failure with the first
    // broken rule's message.
    static void validate(const PluginInfo& plugin);
};

// One plug-in manifest in memory.
struct PluginInfo {
    int api = 0; // 1 link (and built-in, first-party), 2 script
    QString id;
    QString name;
    QStringList commands; // in manifest order
    std::optional<QMap<QString, QString>> links; // command -> URL text (link plug-ins)
    std::optional<QByteArray> source; // first-party module; empty for built-in ones
    std::optional<QString> icon;
    std::optional<QString> summary;
    std::optional<QString> widgetCommand;
    std::optional<QString> keywords;
    std::optional<QList<PluginSetting>> settings;
    std::optional<QString> dir; // absolute path of the plug-in's folder
    QString revision; // set by the registry for accepted manifests

    // Decodes a manifest; throws Failure with the decoder's description.
    static PluginInfo decode(const QByteArray& json);

    // One entry per declared setting: the stored value, else the fallback.
    QMap<QString, QString> values(const Defaults& store) const;
    // The settings key of this exact manifest.
    QString settingsKey() const { return QStringLiteral("plugin.settings.") + id + "." + revision; }
    bool configurable() const;
    QString storeIcon() const;
    QString detail() const;

    // SHA-256 of the bytes as 64 lower-case hexadecimal digits: the revision of a
    // manifest, and the integrity digest of manifest + module.
    static QString digest(const QByteArray& bytes);
};
