#include "base/Defaults.h"

#include "base/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>

#include <cmath>

namespace {
// Binary values are kept as {"$data": base64} so they stay apart from text.
const QString dataKey = QStringLiteral("$data");
constexpr qint64 maximumFileSize = 64 * 1024 * 1024;

QMutex registryLock;
std::unique_ptr<Defaults>& standardStore()
{
    static std::unique_ptr<Defaults> store;
    return store;
}
QString& standardOverride()
{
    static QString path;
    return path;
}
QHash<QString, std::shared_ptr<Defaults>>& suites()
{
    static QHash<QString, std::shared_ptr<Defaults>> open;
    return open;
}

bool isStringArray(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue& item : value.toArray())
        if (!item.isString())
            return false;
    return true;
}

bool isStringObject(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    if (object.size() == 1 && object.contains(dataKey))
        return false;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return false;
    return true;
}

bool isData(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return object.size() == 1 && object.value(dataKey).isString();
}
} // namespace

Defaults::Defaults(QString filePath, QObject* parent)
    : QObject(parent)
    , path_(std::move(filePath))
{
    load();
}

QString Defaults::settingsFolder()
{
    return home() + "/.config/Delvane";
}

QString Defaults::suitePath(const QString& name)
{
    QString safe = name;
    safe.replace('/', '_');
    return settingsFolder() + "/" + safe + ".json";
}

Defaults& Defaults::standard()
{
    QMutexLocker lock(&registryLock);
    std::unique_ptr<Defaults>& store = standardStore();
    if (!store) {
        QString path = standardOverride().isEmpty() ? suitePath(QStringLiteral("local.delvane")) : standardOverride();
        store = std::make_unique<Defaults>(path);
    }
    return *store;
}

void Defaults::setStandardPath(const QString& filePath)
{
    QMutexLocker lock(&registryLock);
    standardOverride() = filePath;
    // Readers may still hold the old store; it is kept alive until the next switch.
    static std::unique_ptr<Defaults> retired;
    retired = std::move(standardStore());
    suites().clear();
}

std::shared_ptr<Defaults> Defaults::suite(const QString& name)
{
    QMutexLocker lock(&registryLock);
    auto& open = suites();
    auto it = open.find(name);
    if (it != open.end())
        return it.value();
    auto store = std::make_shared<Defaults>(suitePath(name));
    open.insert(name, store);
    return store;
}

void Defaults::removeSuite(const QString& name)
{
    QMutexLocker lock(&registryLock);
    if (auto it = suites().find(name); it != suites().end()) {
        it.value()->clear();
        suites().erase(it);
    }
    QFile::remove(suitePath(name));
}

QString Defaults::filePath() const
{
    return path_;
}

void Defaults::load()
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumFileSize)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maximumFileSize));
    if (document.isObject())
        values_ = document.object();
}

bool Defaults::save(const QJsonObject& values) const
{
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QFileInfo(folder).isDir() && !makePrivateFolder(folder))
        return false;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    return file.commit();
}

void Defaults::store(const QString& key, const QJsonValue& value)
{
    {
        QWriteLocker lock(&lock_);
        if (value.isUndefined())
            values_.remove(key);
        else
            values_.insert(key, value);
        save(values_);
    }
    Q_EMIT changed(key);
}

bool Defaults::contains(const QString& key) const
{
    QReadLocker lock(&lock_);
    return values_.contains(key);
}

QJsonValue Defaults::raw(const QString& key) const
{
    QReadLocker lock(&lock_);
    return values_.value(key);
}

std::optional<bool> Defaults::optBoolean(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> Defaults::optInteger(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9.007199254740992e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<double> Defaults::optNumber(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> Defaults::optString(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> Defaults::optStringList(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!isStringArray(value))
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

std::optional<Defaults::StringMap> Defaults::optStringMap(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!isStringObject(value))
        return std::nullopt;
    StringMap map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toString());
    return map;
}

std::optional<QByteArray> Defaults::optData(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!isData(value))
        return std::nullopt;
    return QByteArray::fromBase64(value.toObject().value(dataKey).toString().toLatin1());
}

bool Defaults::boolean(const QString& key, bool fallback) const
{
    return optBoolean(key).value_or(fallback);
}
qint64 Defaults::integer(const QString& key, qint64 fallback) const
{
    return optInteger(key).value_or(fallback);
}
double Defaults::number(const QString& key, double fallback) const
{
    return optNumber(key).value_or(fallback);
}
QString Defaults::string(const QString& key, const QString& fallback) const
{
    return optString(key).value_or(fallback);
}
QStringList Defaults::stringList(const QString& key, const QStringList& fallback) const
{
    return optStringList(key).value_or(fallback);
}
Defaults::StringMap Defaults::stringMap(const QString& key, const StringMap& fallback) const
{
    return optStringMap(key).value_or(fallback);
}
QByteArray Defaults::data(const QString& key, const QByteArray& fallback) const
{
    return optData(key).value_or(fallback);
}

void Defaults::setBoolean(const QString& key, bool value)
{
    store(key, value);
}
void Defaults::setInteger(const QString& key, qint64 value)
{
    store(key, static_cast<double>(value));
}
void Defaults::setNumber(const QString& key, double value)
{
    store(key, value);
}
void Defaults::setString(const QString& key, const QString& value)
{
    store(key, value);
}
void Defaults::setStringList(const QString& key, const QStringList& value)
{
    store(key, QJsonArray::fromStringList(value));
}
void Defaults::setStringMap(const QString& key, const StringMap& value)
{
    QJsonObject object;
    for (auto it = value.begin(); it != value.end(); ++it)
        object.insert(it.key(), it.value());
    store(key, object);
}
void Defaults::setData(const QString& key, const QByteArray& value)
{
    store(key, QJsonObject { { dataKey, QString::fromLatin1(value.toBase64()) } });
}
void Defaults::remove(const QString& key)
{
    store(key, QJsonValue(QJsonValue::Undefined));
}

QStringList Defaults::keys() const
{
    QReadLocker lock(&lock_);
    return values_.keys();
}

void Defaults::clear()
{
    QStringList removed;
    {
        QWriteLocker lock(&lock_);
        removed = values_.keys();
        values_ = {};
        QFile::remove(path_);
    }
    for (const QString& key : removed)
        Q_EMIT changed(key);
}
