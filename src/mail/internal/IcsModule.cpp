// The module "delvane-calendar": libical and Qt, nothing else of ours.
#include "mail/internal/IcsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <libical/ical.h>

namespace {

// Occurrences of one rule looked at before giving up: a daily event of many
// years is a few thousand, a rule every second of a century is not read whole.
constexpr int ruleSteps = 200000;

QString text(const char* value)
{
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// A date-time of the file as an instant: with its zone (the file's own zone
// definitions first, then the built-in ones), in UTC, or floating as the wall
// clock here; a date is the local midnight of that day.
QDateTime instant(icaltimetype t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return {};
    const QDate day(t.year, t.month, t.day);
    if (t.is_date)
        return QDateTime(day, QTime(0, 0));
    if (t.zone)
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(icaltime_as_timet_with_zone(t, t.zone)));
    return QDateTime(day, QTime(t.hour, t.minute, t.second));
}

QString calendarName(icalcomponent* calendar, const QString& fallback)
{
    for (icalproperty* p = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
        if (qstrcmp(icalproperty_get_x_name(p), "X-WR-CALNAME") == 0) {
            const QString name = text(icalproperty_get_x(p));
            if (!name.isEmpty())
                return name;
        }
    }
    return fallback;
}

QDateTime propertyTime(icalproperty* p, icalcomponent* event)
{
    return instant(icalproperty_get_datetime_with_component(p, event));
}

struct Reader {
    QDateTime from;
    QDateTime to;
    IcsRead result;

    void keep(IcsOccurrence occurrence)
    {
        if (occurrence.start < to && occurrence.end > from)
            result.occurrences.append(std::move(occurrence));
    }

    void readFile(const QString& path, const QString& identifier, const QString& source)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        icalcomponent* root = icalparser_parse_string(bytes.constData());
        CalendarInfo info { identifier, QFileInfo(path).completeBaseName(), source };
        if (!root) {
            result.calendars.append(info);
            return;
        }
        info.title = calendarName(root, info.title);
        result.calendars.append(info);

        QList<icalcomponent*> events;
        if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT)
            events.append(root);
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
            events.append(c);

        // Changed occurrences of a recurring event stand on their own and replace
        // the occurrence of the rule they name.
        QHash<QString, QSet<qint64>> replaced;
        for (icalcomponent* event : events) {
            icalproperty* id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            if (id)
                replaced[text(icalcomponent_get_uid(event))].insert(propertyTime(id, event).toSecsSinceEpoch());
        }
        for (icalcomponent* event : events)
            readEvent(event, info, replaced);
        icalcomponent_free(root);
    }

    void readEvent(icalcomponent* event, const CalendarInfo& info, const QHash<QString, QSet<qint64>>& replaced)
    {
        const icaltimetype dtstart = icalcomponent_get_dtstart(event);
        const QDateTime start = instant(dtstart);
        if (!start.isValid())
            return;
        const icaltimetype dtend = icalcomponent_get_dtend(event);
        QDateTime end = instant(dtend);
        if (!end.isValid() || end < start)
            end = dtstart.is_date ? start.addDays(1) : start;
        const qint64 length = start.secsTo(end);

        IcsOccurrence base;
        base.calendar = info.identifier;
        base.calendarTitle = info.title;
        base.uid = text(icalcomponent_get_uid(event));
        base.title = text(icalcomponent_get_summary(event));
        base.allDay = dtstart.is_date;
        base.cancelled = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
        if (icalproperty* url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY))
            base.url = text(icalproperty_get_url(url));
        base.location = text(icalcomponent_get_location(event));
        base.notes = text(icalcomponent_get_description(event));

        auto occur = [&](const QDateTime& at) {
            IcsOccurrence occurrence = base;
            occurrence.start = at;
            occurrence.end = at.addSecs(length);
            keep(std::move(occurrence));
        };

        icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
        const bool recurring = rule || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
        if (!recurring || icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
            occur(start);
            return;
        }

        QSet<qint64> skipped = replaced.value(base.uid);
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
            skipped.insert(propertyTime(p, event).toSecsSinceEpoch());

        QList<QDateTime> starts;
        if (rule) {
            icalrecur_iterator* steps = icalrecur_iterator_new(icalproperty_get_rrule(rule), dtstart);
            if (steps) {
                for (int i = 0; i < ruleSteps; ++i) {
                    icaltimetype next = icalrecur_iterator_next(steps);
                    if (icaltime_is_null_time(next))
                        break;
                    next.zone = dtstart.zone;
                    const QDateTime at = instant(next);
                    if (!at.isValid() || at >= to)
                        break;
                    if (at.addSecs(length) > from)
                        starts.append(at);
                }
                icalrecur_iterator_free(steps);
            }
        } else {
            starts.append(start);
        }
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
            const QDateTime at = propertyTime(p, event);
            if (at.isValid() && !starts.contains(at))
                starts.append(at);
        }
        std::sort(starts.begin(), starts.end());
        for (const QDateTime& at : starts)
            if (!skipped.contains(at.toSecsSinceEpoch()))
                occur(at);
    }
};

QStringList icsFiles(const QString& folder)
{
    QDir dir(folder);
    return dir.entryList(
        { QStringLiteral("*.ics"), QStringLiteral("*.ICS") }, QDir::Files | QDir::Readable, QDir::Name);
}

IcsRead readFolder(const QString& folder, const QDateTime& from, const QDateTime& to)
{
    icalerror_set_errors_are_fatal(0);
    Reader reader { from, to, {} };
    const QDir dir(folder);
    reader.result.watched.append(dir.absolutePath());
    const QString ownSource = dir.dirName();
    for (const QString& name : icsFiles(folder)) {
        reader.readFile(dir.filePath(name), name, ownSource);
        reader.result.watched.append(dir.filePath(name));
    }
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name)) {
        const QString subFolder = dir.filePath(sub);
        reader.result.watched.append(subFolder);
        for (const QString& name : icsFiles(subFolder)) {
            reader.readFile(QDir(subFolder).filePath(name), sub + QLatin1Char('/') + name, sub);
            reader.result.watched.append(QDir(subFolder).filePath(name));
        }
    }
    return reader.result;
}

class LibicalReader : public IcsReader {
public:
    IcsRead read(const QString& folder, const QDateTime& from, const QDateTime& to) override
    {
        return readFolder(folder, from, to);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT IcsReader* delvaneIcsReader()
{
    return new LibicalReader;
}
