#include "canvas/CanvasDesktop.h"

#include "plugins/Plugins.h"
#include "tiling/TilingSession.h"

#include <algorithm>

CanvasDesktop::CanvasDesktop() = default;
CanvasController::CanvasController() = default;

QList<ParkingChoice> CanvasDesktop::lockChoices() const
{
    QList<ParkingChoice> list = choices;
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
    return list;
}

QList<ParkingChoice> CanvasDesktop::parkingChoices() const
{
    QList<ParkingChoice> list = lockChoices();
    for (auto& choice : list)
        choice.asleep = parked.contains(choice.id);
    return list;
}

void CanvasDesktop::start(QObject*, bool)
{
    if (!plugins().enabled(QStringLiteral("canvas")))
        return;
    if (tiling_ && tiling_->live())
        message = QStringLiteral("Der Canvas-Desktop startet nicht, solange Fenster gekachelt werden.");
    else
        // Nothing would follow the windows yet: the page must not show a canvas
        // that is not there.
        message = QStringLiteral("Der Canvas-Desktop ist in dieser Version von Delvane noch nicht eingebaut.");
    Q_EMIT changed();
}

void CanvasDesktop::stop(bool)
{
    running = false;
    drivers.clear();
    visible.clear();
    Q_EMIT changed();
}

void CanvasDesktop::arrange()
{
    beforeArrangement = plane;
    Q_EMIT changed();
}

void CanvasDesktop::fit() { }

void CanvasDesktop::undoArrangement()
{
    if (beforeArrangement)
        plane = *std::exchange(beforeArrangement, std::nullopt);
    Q_EMIT changed();
}

void CanvasDesktop::park(quint32 window)
{
    parked.insert(window);
    Q_EMIT changed();
}

void CanvasDesktop::wake(quint32 window)
{
    parked.remove(window);
    Q_EMIT changed();
}

// The lock rows change `locked` and then ask for this.
void CanvasDesktop::refreshParking()
{
    Q_EMIT changed();
}

void CanvasDesktop::schedule() { }

void CanvasController::open(bool)
{
    message = QStringLiteral("Die Kartenübersicht ist in dieser Version von Delvane noch nicht eingebaut.");
    Q_EMIT changed();
}
