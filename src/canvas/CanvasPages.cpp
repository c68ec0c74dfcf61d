// What the canvas desktop adds: its controllers in the tool hub, its page, its
// hot key and its part of quit.
#include "base/Queues.h"
#include "canvas/CanvasDesktop.h"
#include "panel/AppShell.h"
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "platform/HotKeys.h"
#include "plugins/Plugins.h"
#include "tiling/TilingSession.h"
#include "tools/QuickTools.h"

#include <QPointer>

#include <algorithm>

namespace {
// Titles and subs hold characters outside ASCII, so the literals are read as UTF-8. Fields without
// a parameter, such as the tag, keep their defaults until the caller sets them.
Row pageRow(const char* icon, const char* title, const char* sub, std::function<void()> run)
{
    Row row;
    row.icon = QString::fromUtf8(icon);
    row.title = QString::fromUtf8(title);
    row.sub = QString::fromUtf8(sub);
    row.run = std::move(run);
    return row;
}
// Gives one of two lists, depending on whether the canvas runs at the time of the call. Texts are
// fixed then, while the closures keep plain pointers to the controllers and act on whatever state
// those have when the row is run.
QList<Row> canvasRows(Model& m, const PluginInfo& plugin)
{
    CanvasDesktop* desktop = m.features->desktop.get();
    CanvasController* cards = m.features->canvas.get();
    QList<Row> list;

    if (!desktop->running) {
        // Icon and sub are left empty here because the next two statements fill them from the
        // plugin and from the last refusal.
        Row start = pageRow("", "Canvas-Desktop starten", "", [desktop] { desktop->start(std::nullopt, false); });
        start.icon = plugin.icon.value_or(QStringLiteral("puzzlepiece.extension"));
        // A refused start shows its reason here, for example that tiling is still arranging
        // windows; without one the row explains the gesture.
        start.sub = desktop->message.isEmpty() ? QStringLiteral("Echte Fenster · Mausrad gedrückt halten und ziehen")
                                               : desktop->message;
        list.append(start);
        // Neither start row hides the panel itself. start() does that once its gates have passed,
        // so after a refusal the panel still shows the message.
        list.append(pageRow("rectangle.3.group", "Fenster automatisch anordnen",
            "Canvas starten und Fenster in Reihen verteilen", [desktop] { desktop->start(std::nullopt, true); }));
        list.append(pageRow("hand.draw", "Bedienung", "Fenster wie gewohnt bewegen und an den Rändern skalieren", [&m] {
            m.reset(QStringLiteral("Ergebnis"), true, std::nullopt);
            m.prompt = QStringLiteral("Canvas-Desktop");
            m.message = QStringLiteral(
                "Drücke das Mausrad und ziehe. Alternativ ziehe am Hintergrund oder mit ⌃⌥ über einer App. Halte "
                "zusätzlich ⇧, um das Fenster unter dem Zeiger mitzunehmen. Zoome mit zwei Fingern auf dem "
                "Hintergrund oder über ⌃⌥ und das Mausrad. Klicke auf eine graue Fläche, um zum Fenster zu "
                "springen. "
                "Ziehe unten rechts, um die Größe zu ändern. Die App bestimmt ihre Mindestgröße. Über das Raster "
                "wählst du die Schrittweite oder richtest sichtbare Fenster aus. Das Schloss fixiert Position und "
                "Größe auf der Fläche. Der Mond parkt Fenster, bis du sie wieder öffnest. Die App kann im "
                "Hintergrund weiterarbeiten. ⌃⌥ Esc stellt den Desktop wieder her.");
        }));
        list.append(pageRow("square.grid.2x2", "Kartenübersicht öffnen",
            "Alternative Vorschau · Doppelklick öffnet das Fenster", [cards] { cards->open(false); }));
        list.append(pageRow("rectangle.grid.2x2", "Karten neu anordnen", "Nur die Übersicht zurücksetzen",
            [cards] { cards->open(true); }));
        // The rows below suppose a running canvas.
        return list;
    }

    list.append(pageRow("rectangle.3.group", "Fenster automatisch anordnen",
        "Auf dem Canvas verteilen · Gesperrte Fenster bleiben stehen", [desktop] {
            appShell().hide();
            desktop->arrange();
        }));
    list.append(pageRow("house", "Zum Ursprung", "100 % und ursprünglicher Ausschnitt", [desktop] {
        appShell().hide();
        // The canvas may have ended since the row was built, for instance by its hot key. This row
        // writes the plane directly, so it has to check for itself.
        if (!desktop->running)
            return;
        // The offset is set after the scale, so the camera ends at 0, 0 whatever the scale step
        // did to it. Plain writes to the plane move no window, hence schedule() at the end.
        desktop->plane.scaleStep(1, QPointF());
        desktop->plane.offset = QPointF(0, 0);
        desktop->schedule();
    }));
    list.append(pageRow("viewfinder", "Alle Fenster zeigen", "Ausschnitt an die Fenster anpassen", [desktop] {
        appShell().hide();
        desktop->fit();
    }));
    // Passing false returns without waiting for the worker to put the windows back, so the panel
    // is not held up.
    Row stop = pageRow("stop.circle", "Canvas-Desktop beenden", "Ursprüngliche Fensterpositionen wiederherstellen",
        [desktop] { desktop->stop(false); });
    stop.tag = QStringLiteral("⌃⌥ Esc");
    list.append(stop);
    // Offered only while a plane from before an arrangement is kept; stop() drops it.
    if (desktop->beforeArrangement)
        list.append(pageRow(
            "arrow.uturn.backward", "Anordnung rückgängig", "Vorherige Fensterpositionen und Kamera", [desktop] {
                appShell().hide();
                desktop->undoArrangement();
            }));
    for (const ParkingChoice& choice : desktop->lockChoices()) {
        const bool isLocked = desktop->locked.contains(choice.id);
        Row row;
        row.icon = isLocked ? QStringLiteral("lock.open") : QStringLiteral("lock");
        row.title = isLocked ? QStringLiteral("Entsperren") : QStringLiteral("Position und Größe sperren");
        row.sub = choice.label;
        // The id is copied because choice refers to an element of a temporary list that is gone by
        // the time the row runs.
        const qint64 window = choice.id;
        row.run = [desktop, window] { desktop->toggleLock(window); };
        list.append(row);
    }
    for (const ParkingChoice& choice : desktop->parkingChoices()) {
        Row row;
        row.icon = choice.asleep ? QStringLiteral("moon.zzz.fill") : QStringLiteral("moon.zzz");
        row.title = choice.asleep ? QStringLiteral("Am Platz öffnen") : QStringLiteral("Fenster parken");
        row.sub = choice.label;
        const qint64 window = choice.id;
        // The state is captured with the id, so the row does what its title promised even if the
        // window was parked or woken since.
        const bool asleep = choice.asleep;
        row.run = [desktop, window, asleep] {
            appShell().hide();
            if (asleep)
                desktop->wake(window);
            else
                desktop->park(window);
        };
        list.append(row);
    }
    return list;
}

// Hooks the canvas into creation, reconciliation, the page list, the hot keys and shutdown. The
// "links" step uses the desktop, the cards and the tiling session without a null check, so all
// three must exist before it runs.
const Registration canvasParts([] {
    QuickTools::creation().provide(QStringLiteral("desktop"), [](QuickTools& tools) {
        tools.desktop = makeOwned<CanvasDesktop>();
        QObject::connect(tools.desktop.get(), &CanvasDesktop::stateChanged, &tools, &QuickTools::changed);
    });
    QuickTools::creation().provide(QStringLiteral("canvas"), [](QuickTools& tools) {
        tools.canvas = makeOwned<CanvasController>();
        QObject::connect(tools.canvas.get(), &CanvasController::changed, &tools, &QuickTools::changed);
    });
    // The canvas and tiling exclude each other: the canvas refuses to start while
    // tiling arranges windows.
    QuickTools::creation().provide(QStringLiteral("links"), [](QuickTools& tools) {
        tools.desktop->setTiling(tools.tiling.get());
        tools.desktop->setOverview(tools.canvas.get());
        tools.canvas->setTiling(tools.tiling.get());
        // The two exclude each other: tiling asks the canvas before it starts.
        CanvasDesktop* desktop = tools.desktop.get();
        tools.tiling->setCanvasRunning([desktop] { return desktop->running; });
        QuickTools* hub = &tools;
        // The model may not be set yet when this is asked, and with no active tool the comparison
        // is simply false.
        desktop->setPageShown(
            [hub] { return hub->model && hub->model->activeTool == std::optional<QString>(QStringLiteral("canvas")); });
    });
    // The first reconciliation is at launch: windows a crashed run left moved go
    // back then, whether or not the canvas is started again.
    QuickTools::reconciling().provide(QStringLiteral("canvas"), [](QuickTools& tools) {
        // This can run again and again: stop(false) returns at once when the canvas is not
        // running.
        if (!plugins().enabled(QStringLiteral("canvas"))) {
            tools.desktop->stop(false);
            tools.canvas->close();
        }
        // Called even with the plugin switched off, so frames left in the journal are restored in
        // that case too. Repeated calls end at the desktop's own flag.
        tools.desktop->recover();
    });

    NativePage page;
    page.plugin = QStringLiteral("canvas");
    // Rows are built anew from the desktop's current state at each call, then narrowed by the
    // model's filter.
    page.rows = [](Model& m, const PluginInfo& plugin) { return m.filterRows(canvasRows(m, plugin)); };
    Pages::addNative(std::move(page));

    // Control-Option-Escape ends the canvas, once the key's event is handled.
    Lifecycle::hotKey(hotkey::signature("DVCV"), [](Model& m, quint32, bool pressed) {
        // The handler is told of presses and releases; only the press counts.
        if (!pressed)
            return;
        // The job runs later, when the desktop may already be gone, so it holds a guarded pointer.
        QPointer<CanvasDesktop> desktop(m.features->desktop.get());
        onMain([desktop] {
            if (desktop)
                desktop->stop(false);
        });
    });
    // Quitting waits, up to stopBound seconds, for the windows to be back. Even with the canvas
    // already stopped, stop(true) queues an empty job and waits for it, so a restore still under
    // way from an earlier stop(false) gets to finish.
    Lifecycle::shutdown().provide(QStringLiteral("canvas"), [](Model& m) { m.features->desktop->stop(true); });
});

} // namespace
