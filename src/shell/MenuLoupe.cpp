#include "shell/MenuLoupe.h"

#include <QPainter>
#include <QPen>

QImage menuLoupe(double scale)
{
    const int pixels = qRound(19 * scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn with the origin at the bottom left, y upwards.
    painter.translate(0, 19);
    painter.scale(1, -1);
    const QRectF lens(2.1, 5.1, 11.8, 11.8);
    const QLineF handle(QPointF(12.45, 6.55), QPointF(16.5, 2.5));
    auto pass = [&](const QColor& color, double lensWidth, double handleWidth) {
        QPen pen(color, lensWidth);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(lens);
        pen.setWidthF(handleWidth);
        painter.setPen(pen);
        painter.drawLine(handle);
    };
    pass(QColor::fromRgbF(0, 0, 0, 0.28f), 2.7, 3);
    pass(Qt::white, 1.8, 2.15);
    return image;
}
