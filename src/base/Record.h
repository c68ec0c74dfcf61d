#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// A generic result item of scripts and tool listings.
struct Record {
    QString title;
    QString sub;
    QString id;
    QString info;
    std::optional<QString> body;

    bool operator==(const Record&) const = default;

    // Strict: the four required keys must be strings, "body" a string, null or absent.
    // Throws Failure when the value has another shape.
    static Record decode(const QJsonValue& value);
    static QList<Record> decodeList(const QJsonValue& value);
};
