#include "canvas/CanvasDesktop.h"

#include "base/Probe.h"
#include "plugins/Plugins.h"
#include "tiling/TilingSession.h"

#include <algorithm>

CanvasDesktop::CanvasDesktop()
{
    probe::note(QStringLiteral("CanvasDesktop"));
}
CanvasController::CanvasController()
{
    probe::note(QStringLiteral("CanvasController"));
}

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

void CanvasDesktop::start(QObject*, bool arranging)
{
    probe::note(arranging ? QStringLiteral("CanvasDesktop.start arranging") : QStringLiteral("CanvasDesktop.start"));
    if (!plugins().enabled(QStringLiteral("canvas")))
        return;
    if (tiling_ && tiling_->live) {
        message = QStringLiteral("Der Canvas-Desktop startet nicht, solange Fenster gekachelt werden.");
        Q_EMIT changed();
        return;
    }
    running = true;
    message.clear();
    for (const auto& choice : choices) {
        auto driver = std::make_shared<WindowDriver>();
        driver->window = choice.id;
        drivers.insert(choice.id, driver);
        visible.insert(choice.id);
    }
    if (arranging)
        arrange();
    Q_EMIT changed();
}

void CanvasDesktop::stop(bool)
{
    probe::note(QStringLiteral("CanvasDesktop.stop"));
    running = false;
    drivers.clear();
    visible.clear();
    Q_EMIT changed();
}

void CanvasDesktop::arrange()
{
    probe::note(QStringLiteral("CanvasDesktop.arrange"));
    beforeArrangement = plane;
}

void CanvasDesktop::fit()
{
    probe::note(QStringLiteral("CanvasDesktop.fit"));
}

void CanvasDesktop::undoArrangement()
{
    probe::note(QStringLiteral("CanvasDesktop.undoArrangement"));
    if (beforeArrangement)
        plane = *std::exchange(beforeArrangement, std::nullopt);
}

void CanvasDesktop::park(quint32 window)
{
    probe::note(QStringLiteral("CanvasDesktop.park %1").arg(window));
    parked.insert(window);
}

void CanvasDesktop::wake(quint32 window)
{
    probe::note(QStringLiteral("CanvasDesktop.wake %1").arg(window));
    parked.remove(window);
}

void CanvasDesktop::refreshParking()
{
    probe::note(QStringLiteral("CanvasDesktop.refreshParking"));
}
void CanvasDesktop::schedule()
{
    probe::note(QStringLiteral("CanvasDesktop.schedule"));
}

void CanvasController::open(bool reset)
{
    probe::note(reset ? QStringLiteral("CanvasController.open reset") : QStringLiteral("CanvasController.open"));
}
