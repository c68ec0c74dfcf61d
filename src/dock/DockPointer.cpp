#include "dock/DockPointer.h"

#include <algorithm>
#include <cmath>

// No arrows are attached before the dock draws them.
void DockPointer::clear(QWidget*) { }

QRectF DockPointer::attachFrame(const QRectF& popup, double x)
{
    const double cx = std::max(popup.left() + 34, std::min(x, popup.right() - 34));
    return QRectF(std::round(cx) - width / 2, popup.bottom() - 1, width, height);
}

DockPointer::Beside DockPointer::besideFrames(const QSizeF& size, const QRectF& folder, const QRectF& available)
{
    Beside out;
    out.sideRight = available.center().x() < folder.center().x();
    const double w = size.width();
    const double h = size.height();
    const double x = out.sideRight ? folder.left() - w - 15 : folder.right() + 15;
    const double y
        = std::min(std::max(std::round(folder.center().y() - h / 2), available.top() + 6), available.bottom() - h - 6);
    out.popup = QRectF(x, y, w, h);
    const double ax = out.sideRight ? x + w - 1 : x - 13;
    const double ay = std::round(std::max(y + 26, std::min(folder.center().y(), y + h - 26))) - 16;
    out.arrow = QRectF(ax, ay, height, width);
    return out;
}
