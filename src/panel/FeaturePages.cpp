#include "panel/Model.h"

#include "canvas/CanvasDesktop.h"
#include "mail/MailInbox.h"
#include "plugins/Plugins.h"
#include "panel/AppShell.h"
#include "tools/QuickTools.h"

#include <algorithm>

QList<Row> Model::nativeRows(const PluginInfo& plugin)
{
    if (!error.isEmpty()) {
        Row row;
        row.icon = QStringLiteral("exclamationmark.triangle");
        row.title = error;
        row.sub = QStringLiteral("Erneut versuchen");
        const QString current = route();
        row.run = [this, current] { go(current); };
        return { row };
    }
    const QString& id = plugin.id;
    if (id == QStringLiteral("calculator"))
        return calculatorPluginRows();
    if (id == QStringLiteral("clipboard"))
        return clipboardPluginRows();
    if (id == QStringLiteral("browser"))
        return browserPluginRows();
    if (id == QStringLiteral("capture"))
        return capturePluginRows();
    if (id == QStringLiteral("files"))
        return filesPluginRows();
    if (id == QStringLiteral("palette"))
        return palettePluginRows();
    if (id == QStringLiteral("monitor"))
        return monitorPluginRows();
    if (id == QStringLiteral("rewrite"))
        return rewritePluginRows();
    if (id == QStringLiteral("awake"))
        return awakePluginRows();
    if (id == QStringLiteral("audio"))
        return filterRows(audioRows);
    if (id == QStringLiteral("email"))
        return mail->rows(*this);
    if (id == QStringLiteral("canvas"))
        return filterRows(canvasRows(plugin));
    if (id == QStringLiteral("tiling"))
        return tilingRows(plugin);
    if (id == QStringLiteral("voice"))
        return voiceRows();
    if (id == QStringLiteral("fans"))
        return fanRows();
    if (id == QStringLiteral("cleaner"))
        return cleanerRows();
    return {};
}

namespace {
Row pageRow(const char* icon, const char* title, const char* sub, std::function<void()> run)
{
    Row row;
    row.icon = QString::fromUtf8(icon);
    row.title = QString::fromUtf8(title);
    row.sub = QString::fromUtf8(sub);
    row.run = std::move(run);
    return row;
}
} // namespace

QList<Row> Model::canvasRows(const PluginInfo& plugin)
{
    CanvasDesktop* desktop = features->desktop.get();
    CanvasController* cards = features->canvas.get();
    QList<Row> list;

    if (!desktop->running) {
        Row start = pageRow("", "Canvas-Desktop starten", "", [desktop] { desktop->start(nullptr, false); });
        start.icon = plugin.icon.value_or(QStringLiteral("puzzlepiece.extension"));
        start.sub = desktop->message.isEmpty() ? QStringLiteral("Echte Fenster · Mausrad gedrückt halten und ziehen")
                                               : desktop->message;
        list.append(start);
        list.append(pageRow("rectangle.3.group", "Fenster automatisch anordnen",
            "Canvas starten und Fenster in Reihen verteilen", [desktop] { desktop->start(nullptr, true); }));
        list.append(
            pageRow("hand.draw", "Bedienung", "Fenster wie gewohnt bewegen und an den Rändern skalieren", [this] {
                reset(QStringLiteral("Ergebnis"), true, std::nullopt);
                prompt = QStringLiteral("Canvas-Desktop");
                message = QStringLiteral(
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
        return list;
    }

    list.append(pageRow("rectangle.3.group", "Fenster automatisch anordnen",
        "Auf dem Canvas verteilen · Gesperrte Fenster bleiben stehen", [desktop] {
            appShell().hide();
            desktop->arrange();
        }));
    list.append(pageRow("house", "Zum Ursprung", "100 % und ursprünglicher Ausschnitt", [desktop] {
        appShell().hide();
        if (!desktop->running)
            return;
        desktop->plane.scale = std::clamp(1.0, 0.025, 5.0);
        desktop->plane.offset = QPointF(0, 0);
        desktop->schedule();
    }));
    list.append(pageRow("viewfinder", "Alle Fenster zeigen", "Ausschnitt an die Fenster anpassen", [desktop] {
        appShell().hide();
        desktop->fit();
    }));
    Row stop = pageRow("stop.circle", "Canvas-Desktop beenden", "Ursprüngliche Fensterpositionen wiederherstellen",
        [desktop] { desktop->stop(false); });
    stop.tag = QStringLiteral("⌃⌥ Esc");
    list.append(stop);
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
        const quint32 window = choice.id;
        row.run = [desktop, window] {
            if (!desktop->running || !desktop->drivers.contains(window))
                return;
            if (desktop->locked.contains(window))
                desktop->locked.remove(window);
            else if (desktop->visible.contains(window) || desktop->outlines.contains(window))
                desktop->locked.insert(window);
            desktop->refreshParking();
        };
        list.append(row);
    }
    for (const ParkingChoice& choice : desktop->parkingChoices()) {
        Row row;
        row.icon = choice.asleep ? QStringLiteral("moon.zzz.fill") : QStringLiteral("moon.zzz");
        row.title = choice.asleep ? QStringLiteral("Am Platz öffnen") : QStringLiteral("Fenster parken");
        row.sub = choice.label;
        const quint32 window = choice.id;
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
