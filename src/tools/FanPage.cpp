// The fan page of the "fans" plug-in: the state of both fans, the boosts, the
// return to automatic and the end of a running boost.
#include "panel/Model.h"
#include "panel/Seams.h"
#include "tools/FanSession.h"
#include "tools/QuickTools.h"

namespace {

// The words that keep the boost rows, besides the minutes ("30", "boost 30").
bool asksForBoost(const QString& filter, int minutes)
{
    static const QStringList words { QStringLiteral("boost"), QStringLiteral("max"), QStringLiteral("voll"),
        QStringLiteral("leistung") };
    const QString number = QString::number(minutes);
    return filter.isEmpty() || words.contains(filter) || filter == number
        || filter == QStringLiteral("boost ") + number;
}

QList<Row> fanRows(Model& m)
{
    FanSession& session = *m.features->fans;
    FanSession* fans = &session;
    const QString filter = m.query().toLower().trimmed();
    const auto refresh = [&m, fans] { fans->refresh(m); };

    QList<Row> list;
    if (session.busy)
        list.append(Row::make("stop.circle", QStringLiteral("Boost beenden"),
            QStringLiteral("Automatik anfordern oder ausstehenden Start abbrechen"), QStringLiteral("/fan auto"),
            [&m, fans] {
                fans->stop();
                m.notice = QStringLiteral("Automatik wird geprüft …");
            }));
    if (!session.reading) {
        list.prepend(Row::make(
            "fanblades", session.status, QStringLiteral("Zum Aktualisieren auswählen"), QStringLiteral("↵"), refresh));
        return list;
    }
    const FanReading& reading = *session.reading;
    static const QStringList notBoosting { QStringLiteral("auto"), QStringLiteral("automatik"), QStringLiteral("stop"),
        QStringLiteral("status") };
    if (!session.busy && reading.compatible && reading.automatic && !notBoosting.contains(filter))
        for (int minutes : { 10, 30, 60 })
            if (asksForBoost(filter, minutes))
                list.append(Row::make("wind", QStringLiteral("Boost für %1 Minuten").arg(minutes),
                    QStringLiteral("Beide Lüfter auf Maximum · lauter, höherer Verbrauch"), QStringLiteral("Admin"),
                    [&m, fans, minutes] { fans->request(m, minutes); }));
    if (!session.busy && reading.recoverable)
        list.append(Row::make("arrow.uturn.backward.circle", QStringLiteral("Zur Automatik zurück"),
            QStringLiteral("Manuelle Maximalwerte zurücksetzen"), QStringLiteral("Admin"),
            [&m, fans] { fans->request(m, 0); }));

    const QString state = reading.automatic ? QStringLiteral("Automatik")
        : reading.boosted                   ? QStringLiteral("Maximalwert angefordert")
                                            : QStringLiteral("Andere Regelung");
    const QString sub = !reading.compatible ? QStringLiteral("Boost nur auf MacBookPro18,3")
        : reading.automatic                 ? QStringLiteral("Boost für 10, 30 oder 60 Minuten")
                                            : QStringLiteral("Kein neuer Boost während manueller Steuerung");
    const Row stateRow = Row::make("fanblades", state, sub, QStringLiteral("Aktualisieren"), refresh);
    if (filter.isEmpty() && !session.busy)
        list.prepend(stateRow);
    else
        list.append(stateRow);
    for (int fan = 0; fan < 2; ++fan)
        list.append(Row::make("gauge.with.dots.needle.67percent",
            QStringLiteral("Lüfter %1 · %2 U/min").arg(fan + 1).arg(reading.rpm[std::size_t(fan)]),
            QStringLiteral("Maximum %1 U/min").arg(reading.maxima[std::size_t(fan)]), QStringLiteral("↵"), refresh));
    return list;
}

const Registration fanPage([] { Seams::provide<&Model::fanRows>(&fanRows); });

} // namespace
