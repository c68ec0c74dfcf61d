// What mail and the calendar add: the inbox and the event store in the model, the
// calendar and join pages, the Mail page and their part of launch and refresh.
#include "base/Clock.h"
#include "mail/CalendarStore.h"
#include "mail/MailInbox.h"
#include "mail/MailPrefs.h"
#include "panel/AppShell.h"
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

namespace {

QList<Row> calendarRows(Model& m)
{
    QList<Row> list;
    for (const Meeting& meeting : m.meetings()) {
        Row row;
        row.icon = QStringLiteral("video");
        row.title = meeting.title;
        row.sub = meeting.time() + QStringLiteral(" · ") + meeting.source;
        row.tag = meeting.url ? QStringLiteral("Beitreten") : QStringLiteral("Kalender");
        row.run = [&m, meeting] { m.openMeeting(meeting); };
        list.append(row);
    }
    Row choose;
    choose.icon = QStringLiteral("calendar");
    choose.title = QStringLiteral("Kalender auswählen");
    choose.sub = QStringLiteral("Einstellungen");
    choose.run = [&m] {
        m.preferencesTab = QStringLiteral("Kalender");
        m.go(QStringLiteral("settings"));
    };
    list.append(choose);
    Row google;
    google.icon = QStringLiteral("safari");
    google.title = QStringLiteral("Google Kalender öffnen");
    google.sub = QStringLiteral("Im Browser");
    google.run = [] {
        appShell().hide();
        workspace().openUrl(QUrl(QStringLiteral("https://calendar.google.com/calendar/u/0/r")));
    };
    list.append(google);
    return m.filterRows(list);
}

// "join": the first meeting with a web link opens; without one, the calendar.
void join(Model& m, const QUuid&)
{
    // Only web links count: a meeting link of another scheme is passed over like
    // a link that does not parse.
    for (const Meeting& meeting : m.meetings()) {
        if (meeting.url && isWebLink(*meeting.url)) {
            m.openWebLink(*meeting.url);
            return;
        }
    }
    m.go(QStringLiteral("calendar"));
}

// A burst of calendar changes causes one local refresh, a second after the last.
void followEventStore(Model& m)
{
    QPointer<Model> self(&m);
    QObject::connect(m.events.get(), &CalendarStore::changed, &m, [self] {
        if (!self || !MailPrefs::calendar.value())
            return;
        self->eventChange.cancel();
        self->eventChange = appClock().after(1.0, self, [self] {
            if (self)
                self->refreshCalendar(false, true);
        });
    });
}

const Registration mailParts([] {
    Model::creation().provide(QStringLiteral("mail"), [](Model& m) {
        m.mail = makeOwned<MailInbox>();
        m.follow(m.mail.get(), &MailInbox::changed);
    });
    Model::creation().provide(QStringLiteral("events"), [](Model& m) { m.events = makeOwned<CalendarStore>(); });

    Page calendar;
    calendar.route = QStringLiteral("calendar");
    calendar.open = [](Model& m, const QUuid&) { m.refreshCalendar(false, false); };
    calendar.rows = calendarRows;
    Pages::add(std::move(calendar));
    Page joining;
    joining.route = QStringLiteral("join");
    joining.open = join;
    Pages::add(std::move(joining));
    Commands::add(
        { 100, { "calendar", "calendar", "Termine", "Apple Kalender inklusive synchronisierter Google-Kalender" }, {},
            { "termine", "termin" } });
    Commands::add({ 110, { "join", "video", "Beitreten", "Nächsten Videotermin öffnen" }, {}, { "meeting" } });
    Links::provide(QStringLiteral("allMeetings"), Link::opening([](Model& m) { m.go(QStringLiteral("calendar")); }));

    NativePage email;
    email.plugin = QStringLiteral("email");
    email.rows = [](Model& m, const PluginInfo&) { return m.mail->rows(m); };
    email.open = [](Model& m, const QString&) { m.mail->load(m, false, std::nullopt); };
    Pages::addNative(std::move(email));

    Model::switching().provide(QStringLiteral("email"), [](Model& m, const std::optional<QString>&) {
        if (!plugins().enabled(QStringLiteral("email")))
            m.mail->clear();
    });
    // A full reload of the plug-ins reads the calendar again, last of all.
    Model::switching().provide(QStringLiteral("calendar"), [](Model& m, const std::optional<QString>& id) {
        if (!id)
            m.refreshCalendar(false, false);
    });
    Model::refreshHooks().provide(QStringLiteral("calendar"), followEventStore);
    Model::waking().provide(QStringLiteral("calendar"), [](Model& m) { m.refreshIfNeeded(); });
    Lifecycle::launch().provide(QStringLiteral("calendar"), [](Model& m) { m.refreshCalendar(false, false); });
});

} // namespace
