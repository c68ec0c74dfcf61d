#include "dock/PinController.h"

#include "base/Probe.h"

QRectF DockGeometry::frame() const
{
    return QRectF(screen.center().x() - width / 2, screen.top() + height, width, 44);
}

void PinController::toggle()
{
    probe::note(QStringLiteral("PinController.toggle"));
}
void PinController::open()
{
    probe::note(QStringLiteral("PinController.open"));
}
void PinController::resume()
{
    probe::note(QStringLiteral("PinController.resume"));
}
void PinController::cleanup()
{
    probe::note(QStringLiteral("PinController.cleanup"));
}
