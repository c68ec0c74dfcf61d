/*
 * Turns the events of a calendar folder into the panel's list of upcoming meetings and keeps it
 * current. A refresh reads the folder, fills the model's localEvents, notes the file behind each
 * event link and watches the paths it read; a merge then filters, joins and sorts those events
 * into the model's meetings. Toggling a calendar or finding the last read too old goes back
 * through the model's refreshCalendar, which the registration at the end ties to refresh. Opening
 * a meeting relies on the file map left by the latest refresh.
 */
#include "mail/CalendarStore.h"

#include "base/Steps.h"
#include "mail/MailPrefs.h"
#include "mail/internal/IcsFolder.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/PanelPrefs.h"
#include "panel/Seams.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {

constexpr qint64 window = 604800; // seven days
constexpr qint64 duplicateSeconds = 60;
constexpr qint64 fullRefreshAfter = 110;

Meeting meetingOf(const IcsOccurrence& event)
{
    Meeting meeting;
    // The identifier is new at each read, so it cannot be used to recognise a meeting across
    // refreshes.
    meeting.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    meeting.title = event.title.isEmpty() ? QStringLiteral("Termin") : event.title;
    meeting.start = event.start;
    meeting.end = event.end;
    meeting.source = event.calendarTitle;
    QStringList search;
    // The order sets the priority, because videoLink takes the first match: a link in the url
    // field wins over one in the location or notes. The joining space ends one link before the
    // next part begins.
    for (const QString& part : { event.url, event.location, event.notes })
        if (!part.isEmpty())
            search.append(part);
    meeting.url = CalendarStore::videoLink(search.join(QLatin1Char(' ')));
    // Encoding keeps characters such as "/" or "?" in the uid from splitting the link. Occurrences
    // of one recurring event share a uid and therefore this link.
    const QUrl target(QStringLiteral("ical://ekevent/") + QString::fromUtf8(QUrl::toPercentEncoding(event.uid)));
    if (target.isValid())
        meeting.target = target;
    return meeting;
}

bool duplicates(const Meeting& a, const Meeting& b)
{
    // Starts 59 seconds apart can still be duplicates, 60 seconds apart cannot. Within that limit,
    // equal titles (ignoring case) or equal video links are enough.
    if (std::abs(a.start.secsTo(b.start)) >= duplicateSeconds)
        return false;
    if (a.title.toLower() == b.title.toLower())
        return true;
    return a.url && b.url && *a.url == *b.url;
}

} // namespace

CalendarStore::CalendarStore()
{
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &CalendarStore::changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &CalendarStore::changed);
}

QString CalendarStore::folder()
{
    return MailPrefs::calendarFolder.value();
}

bool CalendarStore::access()
{
    const QFileInfo info(folder());
    // Listing a directory needs read permission, and opening the files in it needs execute
    // permission as well.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

std::optional<QUrl> CalendarStore::videoLink(const QString& text)
{
    // Meet, Zoom (with or without a sub-domain), Teams for business and at home,
    // Webex (always on a sub-domain); the link ends at white space, "<", ">" or '"'.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(https://(?:meet\.google\.com|(?:[\w.-]+\.)?zoom\.us|teams\.microsoft\.com|teams\.live\.com|[\w.-]+\.webex\.com)/[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QUrl url(match.captured(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QList<Meeting> CalendarStore::merged(const QList<Meeting>& events, const QDateTime& now)
{
    const QDateTime horizon = now.addSecs(window);
    QList<Meeting> result;
    for (const Meeting& m : events) {
        // Keeps what overlaps the window. At 10:00 a meeting from 9:30 to 10:15 stays, while one
        // that ends at exactly 10:00 or starts exactly seven days later is dropped.
        if (!(m.end > now && m.start < horizon))
            continue;
        // The first of several duplicates is kept with its title, times and source, so the order
        // of the input decides which calendar wins.
        auto r = std::find_if(result.begin(), result.end(), [&](const Meeting& kept) { return duplicates(kept, m); });
        if (r == result.end()) {
            result.append(m);
        } else if (!r->url && m.url) {
            // A later duplicate contributes only its link, and only if the kept meeting has none.
            // The changed meeting gets a new identifier.
            Meeting joined = *r;
            joined.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
            joined.url = m.url;
            *r = joined;
        }
    }
    // A stable sort leaves meetings with the same start in the order of their calendars.
    std::stable_sort(
        result.begin(), result.end(), [](const Meeting& a, const Meeting& b) { return a.start < b.start; });
    return result;
}

void CalendarStore::refresh(Model& model, bool ask, bool localOnly)
{
    // Stamped before anything can fail, so refreshIfNeeded also waits out its interval after an
    // unsuccessful read.
    if (!localOnly)
        model.lastCalendar = now();
    if (ask) {
        // Returning here leaves the setting, the events and the meetings as they were; only the
        // error text changes.
        if (!access()) {
            model.settingsError
                = QStringLiteral("Kalenderordner „%1“ ist nicht lesbar.").arg(QDir::toNativeSeparators(folder()));
            return;
        }
        MailPrefs::calendar.set(true);
    }
    // One reading of the clock serves both the window and the check for ended events, so they
    // cannot disagree during a slow read.
    const QDateTime at = now();
    // Cleared before the setting is checked, so switching the calendar off also empties the
    // meetings in the merge below.
    model.localEvents.clear();
    files.clear();
    if (MailPrefs::calendar.value() && access()) {
        const IcsRead read = readIcsFolder(folder(), at, at.addSecs(window));
        if (!read.problem.isEmpty())
            model.settingsError = read.problem;
        QList<CalendarInfo> calendars = read.calendars;
        std::stable_sort(calendars.begin(), calendars.end(), [](const CalendarInfo& a, const CalendarInfo& b) {
            if (a.source != b.source)
                return a.source < b.source;
            return a.title < b.title;
        });
        model.calendars = calendars;
        const QSet<QString> hidden = model.hiddenCalendars();
        QSet<QString> shown;
        for (const CalendarInfo& calendar : calendars)
            if (!hidden.contains(calendar.identifier))
                shown.insert(calendar.identifier);
        // The shown calendars' events in calendar order, each calendar's in file order.
        for (const CalendarInfo& calendar : calendars) {
            if (!shown.contains(calendar.identifier))
                continue;
            for (const IcsOccurrence& event : read.occurrences) {
                if (event.calendar != calendar.identifier || event.allDay || event.cancelled || !(event.end > at))
                    continue;
                Meeting meeting = meetingOf(event);
                // The calendar identifier doubles as the file's path within the folder.
                if (meeting.target)
                    files.insert(*meeting.target, QDir(folder()).filePath(event.calendar));
                model.localEvents.append(meeting);
            }
        }
        watch(read.watched);
    } else {
        model.calendars = QList<CalendarInfo>();
        // An empty list stops all watching while the calendar is off or its folder unreadable.
        watch({});
    }
    merge(model);
}

void CalendarStore::merge(Model& model)
{
    // Works from the stored events without reading files, so it can be repeated cheaply to drop
    // meetings that have ended.
    model.meetings = merged(model.localEvents, now());
    model.calendarText = model.calendars().isEmpty() ? QStringLiteral("Kalender verbinden")
                                                     : QStringLiteral("Keine Termine in den nächsten 7 Tagen");
}

void CalendarStore::toggle(Model& model, const QString& identifier)
{
    QSet<QString> hidden = model.hiddenCalendars();
    // remove answers false if the identifier was not in the set, which means the calendar was
    // shown and is now to be hidden.
    if (!hidden.remove(identifier))
        hidden.insert(identifier);
    // The model must hold the new set before the refresh, since refresh takes the hidden calendars
    // from there and not from the preference.
    model.hiddenCalendars = hidden;
    PanelPrefs::hiddenCalendars.set(QStringList(hidden.begin(), hidden.end()));
    model.refreshCalendar(false, false);
}

void CalendarStore::refreshIfNeeded(Model& model)
{
    const QDateTime at = now();
    // An invalid time means that no full read has happened yet.
    if (!model.lastCalendar.isValid() || model.lastCalendar.secsTo(at) > fullRefreshAfter) {
        model.refreshCalendar(false, false);
        return;
    }
    const QList<Meeting> listed = model.meetings();
    if (std::any_of(listed.begin(), listed.end(), [&](const Meeting& m) { return m.end < at; }))
        merge(model);
}

void CalendarStore::openMeeting(Model& model, const Meeting& meeting)
{
    appShell().hide();
    // Only web links leave the program as links; another scheme counts as none.
    if (meeting.url && isWebLink(*meeting.url)) {
        workspace().openUrl(*meeting.url);
        return;
    }
    if (meeting.target) {
        // A link no longer in the map gives an empty path. That case and a file that fails to open
        // both fall through to the folder.
        const QString file = model.events->files.value(*meeting.target);
        if (!file.isEmpty() && workspace().openFile(file))
            return;
    }
    workspace().openFile(folder());
}

void CalendarStore::watch(const QStringList& paths)
{
    // This list hides the clock member of the same name. A file that was deleted or renamed has
    // already left the watcher's own lists, so it shows up as a difference and is added again if
    // the new read names it.
    const QStringList now = watcher_.files() + watcher_.directories();
    if (QSet<QString>(now.begin(), now.end()) == QSet<QString>(paths.begin(), paths.end()))
        return;
    // Both calls are guarded because QFileSystemWatcher warns about an empty list.
    if (!now.isEmpty())
        watcher_.removePaths(now);
    if (!paths.isEmpty())
        watcher_.addPaths(paths);
}

namespace {
const Registration calendarMembers([] {
    // The call goes through the model's events object, so an override of the virtual refresh takes
    // effect.
    Seams::provide<&Model::refreshCalendar>(
        [](Model& m, bool ask, bool localOnly) { m.events->refresh(m, ask, localOnly); });
    Seams::provide<&Model::refreshIfNeeded>([](Model& m) { m.events->refreshIfNeeded(m); });
    Seams::provide<&Model::openMeeting>(&CalendarStore::openMeeting);
});
} // namespace
