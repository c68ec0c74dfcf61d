// The tiling page of the panel: it starts and stops the manager, shows its
// status, lists the commands with their default keys, leads to the settings and,
// while the user types, finds managed windows and jumps to them. With the page
// parameter "overview" it gives only the window rows, which the overview shows as
// cards.
#include "base/Steps.h"
#include "panel/Model.h"
#include "panel/Seams.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "tiling/TilingPrefs.h"
#include "tiling/TilingSession.h"
#include "tools/QuickTools.h"

#include <QGuiApplication>
#include <QUrl>

#include <algorithm>

// The tiling page's rows (Model.tilingRows).
class TilingPage {
public:
    // The session's state decides the result, tested in this order: without tiling the list is
    // empty, a capture in progress gives a single cancel row, a stopped session gives the start
    // rows, and a running one gives windows or commands. The row actions hold a plain session
    // pointer and a reference to the model, so both must outlive the rows.
    static QList<Row> rows(Model& m, const PluginInfo& info);
};

namespace {
const QString accessibilityPane
    = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

QString layoutName(TilingDesktop::Layout layout)
{
    // Columns leave the switch for the common return at the end, so the function has a result for
    // a value outside the enumeration too.
    switch (layout) {
    case TilingDesktop::Layout::rows:
        return QStringLiteral("Zeilen");
    case TilingDesktop::Layout::split:
        return QStringLiteral("Geteilt");
    case TilingDesktop::Layout::columns:
        break;
    }
    return QStringLiteral("Spalten");
}

// The Shift key in the event that chose the row: a window row then fetches its
// window instead of going to it.
bool shiftHeld()
{
    // The keyboard is read at the moment of the call, so this belongs inside a row's action and
    // not in the code that builds the rows.
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

// Where a managed window is: its display and workspace, its scratchpad, or free.
QString location(const TilingSession& session, qint64 id)
{
    // This text stays when neither search below finds the window. A workspace is looked up last
    // and so overrides a scratchpad that holds the same id.
    QString place = QStringLiteral("Frei · wieder einordnen");
    for (auto it = session.scratch.cbegin(); it != session.scratch.cend(); ++it)
        if (it.value().contains(id))
            place = QStringLiteral("Scratchpad %1 · wieder einordnen").arg(it.key());
    for (int d = 0; d < session.layouts.size(); ++d) {
        const QList<TilingStrip>& spaces = session.layouts[d].spaces;
        for (int i = 0; i < spaces.size(); ++i) {
            if (!spaces[i].holds(id))
                continue;
            // Layouts and displays are separate lists matched by index, and the check covers a
            // layout that has no display at its index; the name is then empty. Workspaces count
            // from 1 for the user, so index 1 reads "Bereich 2".
            const QString name = d < session.displays.size() ? session.displays[d].name : QString();
            place = name + QStringLiteral(" · Bereich ") + QString::number(i + 1);
            // This leaves the workspaces of one display; the search goes on with the next display.
            break;
        }
    }
    return place;
}

// Every managed window once per place it is listed: the workspaces of every
// display, then the floating windows, then the scratchpads.
QList<qint64> windowOrder(const TilingSession& session)
{
    QList<qint64> order;
    for (const TilingDesktop& desktop : session.layouts)
        for (const TilingStrip& strip : desktop.spaces)
            order += strip.ids();
    // Sorting by id gives the floating windows an order that does not depend on how the container
    // iterates, so rows keep their places when the page is rebuilt.
    QList<qint64> floating(session.free.cbegin(), session.free.cend());
    std::sort(floating.begin(), floating.end());
    order += floating;
    for (auto it = session.scratch.cbegin(); it != session.scratch.cend(); ++it)
        order += it.value();
    return order;
}

QList<Row> windowRows(TilingSession* session)
{
    const TilingDesktop desk = session->desk();
    // With no focused window this is empty and equals no id below, so no row gets the filled icon.
    const std::optional<qint64> focus = desk.strip().focus;
    QList<Row> rows;
    for (qint64 id : windowOrder(*session)) {
        // An id can stand in a layout, the free set or a scratchpad without an entry in windows;
        // value() then gives an empty result and the row is left out.
        const auto window = session->windows.value(id);
        if (!window)
            continue;
        const QString app = window->app.name.isEmpty() ? QStringLiteral("App") : window->app.name;
        // A window without a title takes the app's name as its title, and an app without a name is
        // called "App". The action keeps the id and reads Shift when it runs.
        Row r = Row::make(focus == id ? QStringLiteral("macwindow.on.rectangle") : QStringLiteral("macwindow"),
            window->info.title.isEmpty() ? app : window->info.title,
            app + QStringLiteral(" · ") + location(*session, id), QStringLiteral("⇧↩ hierher"),
            [session, id] { session->jump(id, shiftHeld()); });
        r.tilingID = int(id);
        rows.append(r);
    }
    return rows;
}

// The commands that make sense in the layout of the current workspace; the
// overview and the settings have rows of their own.
bool listed(const TilingCommand& entry, TilingDesktop::Layout layout)
{
    const QString& c = entry.command;
    if (c == QLatin1String("toggle-overview") || c == QLatin1String("open-settings"))
        return false;
    // The space at the end of "move-column " matters: it matches "move-column left" but not a
    // command such as "move-column-to-workspace 2", which stays listed in the other layouts.
    if (layout != TilingDesktop::Layout::columns
        && (c == QLatin1String("toggle-column-tabbed") || c == QLatin1String("consume-window-into-column")
            || c == QLatin1String("expel-window-from-column") || c.startsWith(QLatin1String("move-column "))))
        return false;
    if (layout != TilingDesktop::Layout::split
        && (c == QLatin1String("toggle-split") || c == QLatin1String("swap-split")))
        return false;
    return true;
}
} // namespace

QList<Row> TilingPage::rows(Model& m, const PluginInfo& info)
{
    if (!m.features || !m.features->tiling)
        return {};
    TilingSession* session = m.features->tiling.get();
    // Copies for the settings action, which runs after this call has returned, when the reference
    // to the plug-in's description may no longer hold.
    const QString id = info.id;
    const QString name = info.name;
    const Row settings
        = Row::make(QStringLiteral("slider.horizontal.3"), QStringLiteral("Einstellungen & Spalten-Demo"),
            QStringLiteral("Abstände, Fokus, App-Ausnahmen und Tastenkürzel"), QString(), [&m, id, name] {
                // The announcement comes last, so that whoever it reaches finds the page, its
                // parameter and its title already in place.
                m.reset(QStringLiteral("pluginSettings"), true, std::nullopt);
                m.pageParam = id;
                m.pageTitle = name;
                m.announce();
            });

    // Tested before live(), so during a capture neither the start row nor the commands can be
    // chosen.
    if (session->busy())
        return { Row::make(QStringLiteral("hourglass"), QStringLiteral("Fenster werden erfasst …"),
            QStringLiteral("Abbrechen"), QString(), [session] { session->stop(false); }) };

    if (!session->live()) {
        QList<Row> rows;
        // The permission row is an addition: the start row follows whether or not access has been
        // granted.
        if (!accessibility().trusted())
            rows.append(Row::make(QStringLiteral("hand.raised"), QStringLiteral("Bedienungshilfen freigeben"),
                QStringLiteral("Datenschutz & Sicherheit → Bedienungshilfen → Delvane"), QString(),
                [] { workspace().openUrl(QUrl(accessibilityPane)); }));
        const QString sub = session->message().isEmpty()
            ? QStringLiteral("Aktuellen Schreibtisch aufteilen · ⌃⌥Esc zum Beenden")
            : session->message();
        rows.append(Row::make(QStringLiteral("play.circle"), QStringLiteral("Fenster anordnen"), sub,
            QStringLiteral("↩"), [session] { session->start(); }));
        rows.append(settings);
        return rows;
    }

    // Built before the parameter is looked at because both the overview and the search below use
    // these rows.
    const QList<Row> windows = windowRows(session);
    if (m.pageParam == QLatin1String("overview"))
        return m.filterRows(windows);

    const bool keysOff = TilingPrefs::tilingKeysOff.value();
    const TilingDesktop desk = session->desk();
    // The count covers the windows of the whole session, while the other two values describe the
    // current workspace: index 0 in columns with four managed windows reads "Bereich 1 · Spalten ·
    // 4 Fenster".
    const QString status = QStringLiteral("Bereich %1 · %2 · %3 Fenster")
                               .arg(desk.index + 1)
                               .arg(layoutName(desk.layout()))
                               .arg(session->windows.size());
    QList<Row> rows;
    rows.append(Row::make(QStringLiteral("stop.circle"), QStringLiteral("Beenden und Positionen wiederherstellen"),
        status, keysOff ? QString() : QStringLiteral("⌃⌥Esc"), [session] { session->stop(false); }));
    rows.append(Row::make(QStringLiteral("square.grid.2x2"), QStringLiteral("Fensterübersicht"),
        QStringLiteral("Suchen und zum Fenster wechseln"), QStringLiteral("⌥⇧O"), [&m] {
            m.pageParam = QStringLiteral("overview");
            // Query and selection belong to the command list being left, so the overview starts
            // unfiltered and at its first row.
            m.query = QString();
            m.selected = 0;
            m.search();
            m.announce();
        }));
    rows.append(settings);
    rows.append(Row::make(QStringLiteral("arrow.clockwise"), QStringLiteral("Fenster neu erfassen"),
        QStringLiteral("Neue Fenster aufnehmen und Layout aktualisieren"), QString(), [session] {
            // The scan has to come first, so that the placement already includes the windows it
            // finds.
            session->scan(false);
            session->apply(false, true);
        }));
    // The missed entries are command strings, not key names. Choosing the row opens the settings
    // by reusing that row's action.
    if (!session->missed.isEmpty())
        rows.append(Row::make(QStringLiteral("keyboard"), QStringLiteral("Belegte Kürzel"),
            session->missed.join(QStringLiteral(", ")), QString(), settings.run));

    const TilingDesktop::Layout layout = desk.layout();
    for (const TilingCommand& entry : TilingCommand::actions()) {
        if (!listed(entry, layout))
            continue;
        const QString command = entry.command;
        // A paused or unregistered key is not shown, but the row still runs its command.
        const bool blank = keysOff || session->missed.contains(command);
        const QString name = entry.effect == TilingEffect::quakeTerminal ? TilingSession::terminalTitle() : entry.name;
        rows.append(Row::make(entry.icon, name, command, blank ? QString() : entry.shortcut,
            [session, command] { session->perform(command); }));
    }
    // Windows join the list after the commands, and only once something is typed.
    if (m.query().isEmpty())
        return rows;
    return m.filterRows(rows + windows);
}

namespace {
// Runs during static initialisation and binds the model's tilingRows to the function above.
const Registration tilingMembers([] { Seams::provide<&Model::tilingRows>(&TilingPage::rows); });
} // namespace
