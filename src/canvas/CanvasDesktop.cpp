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

void CanvasDesktop::start(QObject*, bool arranging)
{
    if (!plugins().enabled(QStringLiteral("canvas")))
        return;
    if (tiling_ && tiling_->live()) {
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
    running = false;
    drivers.clear();
    visible.clear();
    Q_EMIT changed();
}

void CanvasDesktop::arrange()
{
    beforeArrangement = plane;
}

void CanvasDesktop::fit() { }

void CanvasDesktop::undoArrangement()
{
    if (beforeArrangement)
        plane = *std::exchange(beforeArrangement, std::nullopt);
}

void CanvasDesktop::park(quint32 window)
{
    parked.insert(window);
}

void CanvasDesktop::wake(quint32 window)
{
    parked.remove(window);
}

void CanvasDesktop::refreshParking() { }
void CanvasDesktop::schedule() { }

void CanvasController::open(bool) { }
