/*
 * Draws the two views shown during a drag: an icon, optionally on a dark plate with a rim that
 * fills over time, and a ring around a target. For the icon, runRim starts the progress, each
 * animation tick stores it and repaints, and showReady ends it with a full rim in another colour.
 * Both views let the mouse through to what lies beneath.
 */
#include "dock/internal/DragViews.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

DragIconView::DragIconView(const QPixmap& image, double iconSize, QWidget* parent)
    : QWidget(parent)
    , image(image)
    , iconSize(iconSize)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DragIconView::runRim()
{
    rim = true;
    auto* run = new QVariantAnimation(this);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(5000);
    connect(run, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        rimDrawn = value.toDouble();
        update();
    });
    // Kept so that showReady can stop the run early.
    run_ = run;
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

void DragIconView::showReady()
{
    // Stopped first, since a later tick would set the rim back below full.
    if (run_)
        run_->stop();
    ready = true;
    rimDrawn = 1;
    iconAlpha = 1;
    update();
}

void DragIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (rim) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(plate, QColor::fromRgbF(0.16, 0.17, 0.2, 0.78));
    }
    if (!image.isNull()) {
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(iconSize, iconSize), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setOpacity(iconAlpha);
        painter.drawPixmap(target, image, QRectF(image.rect()));
        // Restored so that a faded icon does not fade the rim as well.
        painter.setOpacity(1);
    }
    if (rim && rimDrawn > 0) {
        QPainterPath outline;
        // The radius shrinks by the same 1.5 as the rectangle, keeping the rim parallel to the
        // plate's corners.
        const double r = std::max(0.0, radius - 1.5);
        outline.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), r, r);
        QPen pen(ready ? QColor::fromRgbF(1, 1, 1, 0.65) : palette().color(QPalette::Highlight), 2.5);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        if (rimDrawn >= 1) {
            painter.drawPath(outline);
        } else {
            QPolygonF drawn;
            const int steps = 200;
            // The path is sampled at up to 201 points and cut off at the progress: at 0.25, points
            // 0 to 50 trace the first quarter.
            for (int i = 0; i <= int(std::ceil(rimDrawn * steps)); ++i)
                drawn << outline.pointAtPercent(std::min(1.0, double(i) / steps));
            painter.drawPolyline(drawn);
        }
    }
}

TargetRing::TargetRing(double radius, QWidget* parent)
    : QWidget(parent)
    , radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("dockTargetRing"));
}

void TargetRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width, so the stroke is not clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25);
    painter.drawRoundedRect(r, std::max(radius - 1.25, 0.0), std::max(radius - 1.25, 0.0));
}
