#include "plugins/PluginInfo.h"

#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/TextFold.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The decoder's own descriptions. They name the key, so an author can find the
// mistake; validation messages come later and are the fixed ones.
[[noreturn]] void missing(const QString& where, const QString& key)
{
    throw Failure(where + QStringLiteral(": Schlüssel „") + key + QStringLiteral("“ fehlt."));
}

[[noreturn]] void mistyped(const QString& where, const QString& key, const QString& expected)
{
    throw Failure(
        where + QStringLiteral(": „") + key + QStringLiteral("“ muss ") + expected + QStringLiteral(" sein."));
}

const QString manifestWhere = QStringLiteral("Manifest nicht lesbar");
const QString settingWhere = QStringLiteral("Einstellung nicht lesbar");

// A listed key with JSON null counts as absent.
bool present(const QJsonObject& object, const QString& key)
{
    auto it = object.constFind(key);
    return it != object.constEnd() && !it->isNull() && !it->isUndefined();
}

QString requiredString(const QJsonObject& object, const QString& key, const QString& where)
{
    if (!present(object, key))
        missing(where, key);
    const QJsonValue value = object.value(key);
    if (!value.isString())
        mistyped(where, key, QStringLiteral("ein Text"));
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key, const QString& where)
{
    if (!present(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isString())
        mistyped(where, key, QStringLiteral("ein Text"));
    return value.toString();
}

QStringList stringArray(const QJsonValue& value, const QString& key, const QString& where)
{
    if (!value.isArray())
        mistyped(where, key, QStringLiteral("eine Liste von Texten"));
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isString())
            mistyped(where, key, QStringLiteral("eine Liste von Texten"));
        list << item.toString();
    }
    return list;
}

int requiredInteger(const QJsonObject& object, const QString& key, const QString& where)
{
    if (!present(object, key))
        missing(where, key);
    const QJsonValue value = object.value(key);
    const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number
        || std::fabs(number) > std::numeric_limits<int>::max())
        mistyped(where, key, QStringLiteral("eine ganze Zahl"));
    return static_cast<int>(number);
}

// Whether key matches "^[a-z][a-zA-Z0-9_-]{0,39}$" as a whole. Written out:
// manifests are validated on several threads at once, and one shared expression
// object would be matched from all of them.
bool settingKeyLike(QStringView key)
{
    if (key.isEmpty() || key.size() > 40 || key.front() < u'a' || key.front() > u'z')
        return false;
    return std::all_of(key.begin() + 1, key.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'-';
    });
}

bool settingValid(const PluginSetting& setting)
{
    if (!settingKeyLike(setting.key))
        return false;
    if (setting.title.isEmpty() || !graphemesWithin(setting.title, 80))
        return false;
    const bool text = setting.type == QLatin1String("text");
    const bool toggle = setting.type == QLatin1String("toggle");
    const bool choice = setting.type == QLatin1String("choice");
    if (!text && !toggle && !choice)
        return false;
    const QString fallback = setting.fallback();
    if (!graphemesWithin(fallback, 500))
        return false;
    if (toggle && fallback != QLatin1String("false") && fallback != QLatin1String("true"))
        return false;
    if (choice) {
        if (!setting.choices || setting.choices->size() > 40 || !setting.choices->contains(fallback))
            return false;
        if (QSet<QString>(setting.choices->begin(), setting.choices->end()).size() != setting.choices->size())
            return false;
    }
    return true;
}

} // namespace

QString PluginSetting::fallback() const
{
    if (defaultValue)
        return *defaultValue;
    if (type == QLatin1String("toggle"))
        return QStringLiteral("false");
    if (choices && !choices->isEmpty())
        return choices->first();
    return QString();
}

PluginSetting PluginSetting::decode(const QJsonValue& value)
{
    if (!value.isObject())
        throw Failure(settingWhere + QStringLiteral(": ein Objekt wird erwartet."));
    const QJsonObject object = value.toObject();
    PluginSetting setting;
    setting.key = requiredString(object, QStringLiteral("key"), settingWhere);
    setting.title = requiredString(object, QStringLiteral("title"), settingWhere);
    setting.type = requiredString(object, QStringLiteral("type"), settingWhere);
    if (present(object, QStringLiteral("choices")))
        setting.choices = stringArray(object.value(QStringLiteral("choices")), QStringLiteral("choices"), settingWhere);
    setting.defaultValue = optionalString(object, QStringLiteral("defaultValue"), settingWhere);
    return setting;
}

void PluginSetting::validate(const PluginInfo& plugin)
{
    const QList<PluginSetting> settings = plugin.settings.value_or(QList<PluginSetting>());
    QSet<QString> keys;
    for (const PluginSetting& setting : settings)
        keys.insert(setting.key);
    if (settings.size() > 20 || keys.size() != settings.size())
        throw Failure(QStringLiteral("Einstellungsnamen müssen eindeutig sein."));
    for (const PluginSetting& setting : settings)
        if (!settingValid(setting))
            throw Failure(QStringLiteral("Ungültige Plugin-Einstellung"));
}

PluginInfo PluginInfo::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw Failure(manifestWhere + QStringLiteral(": ") + error.errorString() + QStringLiteral(" (Byte ")
            + QString::number(error.offset) + QStringLiteral(")."));
    if (!document.isObject())
        throw Failure(manifestWhere + QStringLiteral(": ein JSON-Objekt wird erwartet."));
    const QJsonObject object = document.object();

    PluginInfo info;
    info.api = requiredInteger(object, QStringLiteral("api"), manifestWhere);
    info.id = requiredString(object, QStringLiteral("id"), manifestWhere);
    info.name = requiredString(object, QStringLiteral("name"), manifestWhere);
    if (!present(object, QStringLiteral("commands")))
        missing(manifestWhere, QStringLiteral("commands"));
    info.commands = stringArray(object.value(QStringLiteral("commands")), QStringLiteral("commands"), manifestWhere);

    if (present(object, QStringLiteral("links"))) {
        const QJsonValue value = object.value(QStringLiteral("links"));
        if (!value.isObject())
            mistyped(manifestWhere, QStringLiteral("links"), QStringLiteral("ein Objekt aus Texten"));
        QMap<QString, QString> links;
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().isString())
                mistyped(manifestWhere, QStringLiteral("links"), QStringLiteral("ein Objekt aus Texten"));
            // The keys are the commands again: share their texts instead of holding each twice.
            const QString key = it.key();
            const qsizetype command = info.commands.indexOf(key);
            links.insert(command >= 0 ? info.commands.at(command) : key, it.value().toString());
        }
        info.links = links;
    }
    info.icon = optionalString(object, QStringLiteral("icon"), manifestWhere);
    info.summary = optionalString(object, QStringLiteral("summary"), manifestWhere);
    info.keywords = optionalString(object, QStringLiteral("keywords"), manifestWhere);
    if (present(object, QStringLiteral("settings"))) {
        const QJsonValue value = object.value(QStringLiteral("settings"));
        if (!value.isArray())
            mistyped(manifestWhere, QStringLiteral("settings"), QStringLiteral("eine Liste von Einstellungen"));
        QList<PluginSetting> settings;
        for (const QJsonValue& item : value.toArray())
            settings << PluginSetting::decode(item);
        info.settings = settings;
    }
    info.widgetCommand = optionalString(object, QStringLiteral("widgetCommand"), manifestWhere);
    return info;
}

QMap<QString, QString> PluginInfo::values(const Defaults& store) const
{
    QMap<QString, QString> result;
    if (!settings || settings->isEmpty())
        return result;
    const Defaults::StringMap stored = store.stringMap(settingsKey());
    for (const PluginSetting& setting : *settings) {
        auto it = stored.constFind(setting.key);
        result.insert(setting.key, it != stored.constEnd() ? *it : setting.fallback());
    }
    return result;
}

bool PluginInfo::configurable() const
{
    static const QStringList sections { QStringLiteral("tiling"), QStringLiteral("voice"), QStringLiteral("slack"),
        QStringLiteral("dock"), QStringLiteral("quarn"), QStringLiteral("clipboard"), QStringLiteral("email") };
    return (settings && !settings->isEmpty()) || sections.contains(id);
}

QString PluginInfo::storeIcon() const
{
    if (icon)
        return *icon;
    if (id == QLatin1String("quarn"))
        return QStringLiteral("square.stack.3d.up");
    if (id == QLatin1String("dock"))
        return QStringLiteral("dock.rectangle");
    if (id == QLatin1String("slack"))
        return QStringLiteral("number");
    if (id == QLatin1String("handbuch"))
        return QStringLiteral("book");
    return QStringLiteral("puzzlepiece.extension");
}

QString PluginInfo::detail() const
{
    if (summary)
        return *summary;
    if (id == QLatin1String("quarn"))
        return QStringLiteral("Agenten und Chats auf deinem Mac");
    if (id == QLatin1String("dock"))
        return QStringLiteral("Fenstervorschau, App-Leiste und Downloads");
    if (id == QLatin1String("slack"))
        return QStringLiteral("Channels, Posteingang und Benachrichtigungen");
    if (id == QLatin1String("handbuch"))
        return QStringLiteral("Anleitung im Browser öffnen");
    QStringList parts;
    for (const QString& command : commands)
        parts << QStringLiteral("/") + command;
    return parts.join(QStringLiteral(" · "));
}

QString PluginInfo::digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
