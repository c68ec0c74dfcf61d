#include "mail/api/Meeting.h"

#include <QLocale>

QString Meeting::time(const QDateTime& now) const
{
    const QLocale german(QLocale::German, QLocale::Germany);
    if (start <= now && now < end)
        return QStringLiteral("Jetzt · bis ") + german.toString(end, QStringLiteral("HH:mm"));
    const QDate day = start.date();
    if (day == now.date())
        return QStringLiteral("Heute ") + german.toString(start, QStringLiteral("HH:mm"));
    if (day == now.date().addDays(1))
        return QStringLiteral("Morgen ") + german.toString(start, QStringLiteral("HH:mm"));
    return german.toString(start, QStringLiteral("ddd dd.MM. HH:mm"));
}
