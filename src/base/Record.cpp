#include "base/Record.h"

#include "base/Failure.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
[[noreturn]] void reject(const QString& what)
{
    throw Failure(QStringLiteral("Antwort nicht lesbar: ") + what);
}

QString required(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        reject(QStringLiteral("Feld \"%1\" fehlt").arg(QLatin1String(key)));
    if (!value.isString())
        reject(QStringLiteral("Feld \"%1\" ist kein Text").arg(QLatin1String(key)));
    return value.toString();
}
} // namespace

Record Record::decode(const QJsonValue& value)
{
    if (!value.isObject())
        reject(QStringLiteral("Eintrag ist kein Objekt"));
    const QJsonObject object = value.toObject();
    Record record;
    record.title = required(object, "title");
    record.sub = required(object, "sub");
    record.id = required(object, "id");
    record.info = required(object, "info");
    const QJsonValue body = object.value(QLatin1String("body"));
    if (body.isString())
        record.body = body.toString();
    else if (!body.isUndefined() && !body.isNull())
        reject(QStringLiteral("Feld \"body\" ist kein Text"));
    return record;
}

QList<Record> Record::decodeList(const QJsonValue& value)
{
    if (!value.isArray())
        reject(QStringLiteral("keine Liste"));
    QList<Record> records;
    const QJsonArray array = value.toArray();
    records.reserve(array.size());
    for (const QJsonValue& item : array)
        records.append(decode(item));
    return records;
}
