// The keyboard cleaner's page of the "cleaner" plug-in: the three lock lengths, or
// the way to the accessibility permission.
#include "panel/Model.h"
#include "panel/Seams.h"
#include "platform/Accessibility.h"
#include "tools/KeyboardCleaner.h"
#include "tools/QuickTools.h"

namespace {

QList<Row> cleanerRows(Model& m)
{
    KeyboardCleaner* cleaner = m.features->cleaner.get();
    if (cleaner->panel)
        return { Row::make(
            "lock.open", QStringLiteral("Reinigung beenden"), QString(), [cleaner] { cleaner->stop(); }) };
    if (!accessibility().trusted())
        return { Row::make("accessibility", QStringLiteral("Bedienungshilfen erlauben"),
                     QStringLiteral("Delvane in macOS aktivieren und /clean erneut öffnen"),
                     [cleaner] { cleaner->requestAccess(); }),
            Row::make("arrow.clockwise", QStringLiteral("Zugriff erneut prüfen"),
                QStringLiteral("Die Tastatur bleibt bis zum Start aktiv."), [&m] { m.go(QStringLiteral("clean")); }) };

    // The length the query names first, the others in their order.
    QList<int> lengths;
    for (bool named : { true, false })
        for (int seconds : { 60, 30, 120 })
            if ((QString::number(seconds) == m.query()) == named)
                lengths.append(seconds);
    QList<Row> list;
    for (int seconds : lengths)
        list.append(Row::make("keyboard", QStringLiteral("Tastatur für %1 Sekunden sperren").arg(seconds),
            QStringLiteral("Alle Tastaturen · 2 Sekunden Vorlauf · per Maus entsperren"),
            [cleaner, seconds] { cleaner->present(seconds); }));
    list.append(Row::make("info.circle", QStringLiteral("Welche Tasten bleiben aktiv?"),
        QStringLiteral("Touch ID, Ein-/Ausschalter und Sondertasten beachten."), [&m] {
            m.reset(QStringLiteral("Ergebnis"), true, std::nullopt);
            m.prompt = QStringLiteral("Keyboard Cleaner");
            m.message = QStringLiteral(
                "Die Sperre betrifft normale Tasten auf allen angeschlossenen Tastaturen. Maus und Trackpad "
                "funktionieren weiterhin. Touch ID, die Einschalttaste und manche Systemtasten können reagieren. "
                "Der Filter speichert keine Eingaben.");
        }));
    return list;
}

const Registration cleanerPage([] { Seams::provide<&Model::cleanerRows>(&cleanerRows); });

} // namespace
