#include "panel/views/PanelPlate.h"
#include "panel/views/Theme.h"
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>

PanelPlate::PanelPlate(const QSize& size, qreal scale, double radius, const std::function<void(QPainter&)>& finish)
{
    const QSize pixels = size * scale;
    if (pixels.isEmpty())
        return;
    const int width = pixels.width(), height = pixels.height();

    // The wash runs from the top-leading to the bottom-trailing corner; its colour
    // is the same along every line across that diagonal, so the colour at (x, y)
    // is row 0's at x + y * height / width.
    const double slope = double(size.height()) / size.width();
    shift_.resize(height);
    for (int y = 0; y < height; ++y)
        shift_[y] = int(std::lround(y * slope));
    strip_ = QImage(width + shift_.last(), 1, QImage::Format_ARGB32_Premultiplied);
    strip_.fill(Qt::transparent);
    // The layers, in points: the glass (the desktop shows through only faintly, no
    // live blur here), the regular material at 65 % and the wash.
    QLinearGradient wash(QPointF(0, 0), QPointF(size.width(), size.height()));
    wash.setColorAt(0, QColor(255, 255, 255, int(0.10 * 255)));
    wash.setColorAt(0.5, QColor(255, 255, 255, 0));
    wash.setColorAt(1, Theme::faded(Theme::dvAccent(), 0.035));
    {
        QPainter painter(&strip_);
        painter.scale(scale, scale);
        const QRectF all(QPointF(0, 0), QSizeF(strip_.size()) / scale);
        painter.fillRect(all, Theme::material(0.80));
        painter.fillRect(all, Theme::material(0.65));
        painter.fillRect(all, wash);
    }
    const auto* strip = reinterpret_cast<const quint32*>(strip_.constScanLine(0));

    // The layers in the shape, as the painter smooths its edge; where the shape
    // covers a pixel whole, the pixel is the strip's (the same colours, but for the
    // rounding of the shift).
    const QPainterPath shape = Theme::continuous(QRectF(QPointF(0, 0), QSizeF(size)), radius);
    image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(scale);
    image_.fill(Qt::transparent);
    QImage cover(width, height, QImage::Format_Alpha8);
    cover.setDevicePixelRatio(scale);
    cover.fill(0);
    {
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, Theme::material(0.80));
        painter.fillPath(shape, Theme::material(0.65));
        painter.fillPath(shape, wash);
        QPainter covering(&cover);
        covering.setRenderHint(QPainter::Antialiasing);
        covering.fillPath(shape, Qt::black);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image_.scanLine(y));
        const uchar* covered = cover.constScanLine(y);
        const quint32* from = strip + shift_[y];
        for (int x = 0; x < width; ++x)
            if (covered[x] == 255)
                row[x] = from[x];
    }
    if (finish) {
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing);
        finish(painter);
    }

    // Per row, the run around its middle that is still the strip's (neither the
    // rounded ends nor what `finish` drew over it).
    middle_.resize(height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image_.constScanLine(y));
        const quint32* from = strip + shift_[y];
        int first = width / 2, last = width / 2;
        if (row[first] != from[first])
            continue;
        while (first > 0 && row[first - 1] == from[first - 1])
            --first;
        while (last + 1 < width && row[last + 1] == from[last + 1])
            ++last;
        middle_[y] = { first, last };
    }
}

bool PanelPlate::fits(const QSize& size, qreal scale) const
{
    return !image_.isNull() && image_.devicePixelRatio() == scale && image_.size() == size * scale;
}

void PanelPlate::copy(QPainter& painter, const QRegion& region) const
{
    if (image_.isNull() || region.isEmpty())
        return;
    if (!copyByHand(painter, region))
        copyByPainter(painter, region);
}

bool PanelPlate::copyByHand(QPainter& painter, const QRegion& region) const
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || painter.hasClipping())
        return false;
    auto* target = static_cast<QImage*>(device);
    // Both take the plate's pixels as they are (so does the painter's copy).
    if (target->format() != QImage::Format_ARGB32_Premultiplied && target->format() != QImage::Format_RGB32)
        return false;
    const qreal scale = image_.devicePixelRatio();
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() != scale || transform.m22() != scale
        || scale != std::floor(scale) || transform.dx() != std::floor(transform.dx())
        || transform.dy() != std::floor(transform.dy()))
        return false;
    const int s = int(scale), dx = int(transform.dx()), dy = int(transform.dy());

    // The buffer the painter draws into, written where it lies: bits() would copy
    // it away from the painter if it were shared.
    auto* bits = const_cast<uchar*>(target->constBits());
    const qsizetype line = target->bytesPerLine();
    const QRect bounds = QRect(dx, dy, image_.width(), image_.height()) & target->rect();
    const auto* strip = reinterpret_cast<const quint32*>(strip_.constScanLine(0));
    const auto put = [](quint32* out, const quint32* from, int count) {
        if (count > 0)
            std::memcpy(out, from, size_t(count) * sizeof(quint32));
    };
    for (const QRect& area : region) {
        const QRect pixels = QRect(area.x() * s + dx, area.y() * s + dy, area.width() * s, area.height() * s) & bounds;
        if (pixels.isEmpty())
            continue;
        // Columns of the plate, first..last.
        const int first = pixels.left() - dx, last = pixels.right() - dx;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const int row = y - dy;
            auto* out = reinterpret_cast<quint32*>(bits + qsizetype(y) * line);
            const auto at = [out, dx](int column) { return out + (dx + column); };
            const auto* picture = reinterpret_cast<const quint32*>(image_.constScanLine(row));
            const int from = std::max(first, middle_[row].first), to = std::min(last, middle_[row].last);
            if (from > to) {
                put(at(first), picture + first, last - first + 1);
                continue;
            }
            put(at(first), picture + first, from - first);
            put(at(from), strip + shift_[row] + from, to - from + 1);
            put(at(to + 1), picture + to + 1, last - to);
        }
    }
    return true;
}

void PanelPlate::copyByPainter(QPainter& painter, const QRegion& region) const
{
    // In bands of a few thousand pixels: a larger copy is handed to the painter's
    // worker threads, and waiting for them costs more than the copy.
    const qreal scale = image_.devicePixelRatio();
    const int band = std::max(1, int(12000 / (image_.width() * scale)));
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : region)
        for (int top = area.top(); top <= area.bottom(); top += band) {
            const QRect piece(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top));
            painter.drawImage(piece, image_, QRectF(QPointF(piece.topLeft()) * scale, QSizeF(piece.size()) * scale));
        }
    painter.restore();
}
