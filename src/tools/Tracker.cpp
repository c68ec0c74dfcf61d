#include "tools/Tracker.h"

#include "base/Defaults.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "tools/ToolPrefs.h"
#include "windows/PreviewAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>

#include <cmath>

namespace {
// The history's dates count seconds from 1 January 2001, 00:00:00 UTC.
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
constexpr int historyLimit = 100;

double sinceReference(const QDateTime& date)
{
    return double(referenceDate.msecsTo(date)) / 1000.0;
}

QDateTime fromReference(double seconds)
{
    return referenceDate.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

// The stored history; one record that does not decode makes the whole list unreadable.
std::optional<QList<TimeRecord>> decodeHistory(const QByteArray& data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<TimeRecord> records;
    for (const QJsonValue& item : document.array()) {
        const QJsonObject object = item.toObject();
        const QJsonValue label = object.value(QStringLiteral("label"));
        const QJsonValue start = object.value(QStringLiteral("start"));
        const QJsonValue seconds = object.value(QStringLiteral("seconds"));
        if (!item.isObject() || !label.isString() || !start.isDouble() || !seconds.isDouble())
            return std::nullopt;
        records.append({ label.toString(), fromReference(start.toDouble()), seconds.toDouble() });
    }
    return records;
}
} // namespace

Tracker::Tracker(Defaults& store)
    : store_(store)
{
    if (!ToolPrefs::timeHistory.present(store_))
        return;
    const std::optional<QByteArray> stored = ToolPrefs::timeHistory.stored(store_);
    if (auto records = stored ? decodeHistory(*stored) : std::nullopt) {
        history = std::move(*records);
        return;
    }
    // An unreadable history counts as empty, but is not lost: it is kept aside
    // before the next finish writes. A value of another type is kept as its JSON.
    unreadable_ = stored ? *stored
                         : QJsonDocument(QJsonArray { Setting<QJsonValue>(ToolPrefs::timeHistory.key).value(store_) })
                               .toJson(QJsonDocument::Compact);
}

Tracker::~Tracker()
{
    alarm_.cancel();
}

void Tracker::notify()
{
    if (changed)
        changed();
}

void Tracker::begin(std::optional<TrackWindow> window, bool automatic)
{
    if (start)
        return;
    seconds = 0;
    target = std::move(window);
    start = QDateTime::currentDateTimeUtc();
    paused = false;
    // A window counts from the first sample that finds it in front.
    counting = !target;
    last_ = appClock().now();
    automatic_ = automatic;
    if (automatic)
        schedule();
    notify();
}

void Tracker::schedule()
{
    alarm_.cancel();
    alarm_ = appClock().every(
        target ? 0.5 : 1.0, nullptr, [this] { tick(); }, 0.095);
}

void Tracker::sample(double uptime, const std::optional<TrackWindow>& front)
{
    if (!start)
        return;
    const qint64 wholeBefore = qint64(seconds);
    const bool countingBefore = counting;
    // A clock that went backwards adds nothing.
    if (counting && uptime > last_)
        seconds += uptime - last_;
    last_ = uptime;
    if (paused)
        counting = false;
    else if (target)
        // The title may change while the window stays the same one.
        counting = front && front->pid == target->pid && front->id == target->id;
    else
        counting = true;
    // A half-second timer refreshes the clock about once a second.
    if (qint64(seconds) != wholeBefore || counting != countingBefore)
        notify();
}

void Tracker::tick()
{
    const double uptime = appClock().now();
    if (target && !paused) {
        const std::optional<RunningApp> front = workspace().frontmost();
        if (front && front->pid == target->pid) {
            const QList<TrackWindow> windows = TrackWindow::list(true);
            if (!windows.isEmpty()) {
                sample(uptime, windows.first());
                return;
            }
        }
    }
    sample(uptime, std::nullopt);
}

void Tracker::pause()
{
    if (!start)
        return;
    paused = !paused;
    if (paused)
        alarm_.cancel();
    // Counts the time up to the pause; on resume, counting starts from now.
    tick();
    if (!paused && automatic_)
        schedule();
    notify();
}

void Tracker::finish()
{
    if (!start)
        return;
    tick();
    alarm_.cancel();
    automatic_ = false;
    TimeRecord record;
    record.label
        = target ? target->name + QStringLiteral(" · #") + QString::number(target->id) : QStringLiteral("Freier Timer");
    record.start = *start;
    record.seconds = seconds;
    history.prepend(record);
    while (history.size() > historyLimit)
        history.removeLast();
    save();
    start.reset();
    target.reset();
    counting = false;
    paused = false;
    notify();
}

void Tracker::save()
{
    if (unreadable_) {
        ToolPrefs::timeHistoryUnreadable.set(store_, *unreadable_);
        unreadable_.reset();
    }
    QJsonArray items;
    for (const TimeRecord& record : std::as_const(history))
        items.append(QJsonObject { { QStringLiteral("label"), record.label },
            { QStringLiteral("start"), sinceReference(record.start) }, { QStringLiteral("seconds"), record.seconds } });
    ToolPrefs::timeHistory.set(store_, QJsonDocument(items).toJson(QJsonDocument::Compact));
}

void Tracker::clear()
{
    history.clear();
    // Every stored time goes, also one that could not be read.
    unreadable_.reset();
    ToolPrefs::timeHistoryUnreadable.remove(store_);
    if (ToolPrefs::timeHistory.present(store_)) {
        ToolPrefs::timeHistory.remove(store_);
        notify();
    }
}

QString Tracker::display(double total)
{
    const qint64 s = qint64(total); // toward zero
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

namespace {
QString labelOf(const TrackWindow& window)
{
    return window.name + QStringLiteral(" · #") + QString::number(window.id);
}

QString dateText(const QDateTime& start)
{
    return QLocale().toString(start.toLocalTime(), QLocale::ShortFormat);
}

// Starts timing and closes the panel, back to the application the user works in.
void startTiming(Model& model, std::optional<TrackWindow> window)
{
    model.tracker->begin(std::move(window), true);
    model.reset(QString(), true, std::nullopt);
    appShell().hide();
}

} // namespace

QList<Row> Tracker::rows(Model& model, const QString& text)
{
    const QString filter = text.trimmed();
    auto matches = [&filter](const QString& candidate) {
        return filter.isEmpty() || candidate.contains(filter, Qt::CaseInsensitive);
    };
    Model* m = &model;
    QList<Row> list;
    if (!start) {
        if (matches(QStringLiteral("allgemein freien timer starten")))
            list.append(Row::make("play.fill", QStringLiteral("Freien Timer starten"),
                QStringLiteral("Läuft bis zur Pause oder bis du ihn stoppst"), QStringLiteral("Allgemein"),
                [m] { startTiming(*m, std::nullopt); }));
        const QList<TrackWindow> windows = model.route().isEmpty() ? TrackWindow::list(false) : model.trackedWindows;
        for (const TrackWindow& window : windows) {
            if (!matches(labelOf(window)))
                continue;
            list.append(Row::make("macwindow", window.name,
                QStringLiteral("Zählt nur im Vordergrund · ⌘ R aktualisiert die Liste"),
                QStringLiteral("#") + QString::number(window.id), [m, window] { startTiming(*m, window); }));
        }
        PreviewAccess& access = PreviewAccess::shared();
        if (!access.verified() && (access.rejectedWhileGranted() || !screenCapture().preflight()) && filter.isEmpty()) {
            QPointer<Model> weak(m);
            list.append(Row::make("lock", QStringLiteral("Fenstertitel freigeben …"),
                QStringLiteral("Optional über macOS-Bildschirmaufnahme · Delvane zeichnet nichts auf"), QString(),
                [weak] {
                    PreviewAccess::shared().verify(true, [weak](bool) {
                        if (weak)
                            weak->go(QStringLiteral("track"));
                    });
                }));
        }
    } else {
        const QString label = target ? labelOf(*target) : QStringLiteral("Freier Timer");
        const QString state = paused ? QStringLiteral("Pausiert")
            : counting               ? QStringLiteral("Läuft")
                                     : QStringLiteral("Wartet auf Fenster");
        list.append(Row::make(paused ? "play.fill" : "pause.fill",
            paused ? QStringLiteral("Fortsetzen") : QStringLiteral("Pausieren"), label + QStringLiteral(" · ") + state,
            display(seconds), [m] { m->tracker->pause(); }));
        list.append(Row::make("stop.fill", QStringLiteral("Stoppen und speichern"),
            QStringLiteral("Die letzten 100 Zeiten bleiben lokal verfügbar"), QString(), [m] {
                m->tracker->finish();
                m->go(QStringLiteral("track"));
            }));
    }
    for (const TimeRecord& record : std::as_const(history)) {
        if (!matches(record.label))
            continue;
        const QString date = dateText(record.start);
        const QString shown = display(record.seconds);
        const QString label = record.label;
        list.append(Row::make("clock.arrow.circlepath", record.label, QStringLiteral("Verlauf · ") + date, shown,
            [m, label, date, shown] {
                m->reset(QStringLiteral("Ergebnis"), true, std::nullopt);
                m->prompt = QStringLiteral("Zeiterfassung");
                m->message = label + u'\n' + date + u'\n' + shown;
            }));
    }
    return list;
}
