#include "dock/PinController.h"

QRectF DockGeometry::frame() const
{
    return QRectF(screen.center().x() - width / 2, screen.top() + height, width, 44);
}

void PinController::toggle() { }
void PinController::open() { }
void PinController::resume() { }
void PinController::cleanup() { }
