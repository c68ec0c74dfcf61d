/*
 * Builds a frameless, translucent popup around the large form of one widget and places it above
 * the anchor. Only the notes widget's window may take the focus; the others show without
 * activating. Size and position are set once, in the constructor, and closing the window deletes
 * it.
 */
#include "dock/WidgetDetails.h"

#include "dock/DockWidget.h"
#include "dock/ShelfStrip.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

WidgetDetails::WidgetDetails(const WidgetSource& source, const QRectF& anchor)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | (source.bundle == WidgetIdentity::notes ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus))
    , key_(QStringLiteral("widget:") + source.key)
    , strip_(source.strip)
{
    setObjectName(QStringLiteral("widgetDetails"));
    setWindowTitle(source.title);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    if (source.bundle != WidgetIdentity::notes)
        setAttribute(Qt::WA_ShowWithoutActivating);
    const QSize size(332, source.mediaID() ? 315 : 222);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    widget_ = new DockWidget(source, true, strip_ ? strip_->widgetVisibility.get() : nullptr, this);
    layout->addWidget(widget_);
    const QRectF screen = strip_ ? strip_->screenInfo.frame : QRectF(0, 0, 1280, 1024);
    setGeometry(frameFor(anchor, size, screen));
}

QRect WidgetDetails::frameFor(const QRectF& anchor, const QSize& size, const QRectF& screen)
{
    // The inner maximum keeps the upper bound from falling below the lower, which std::clamp
    // requires. On a screen from 0 to 1280, an anchor centred at 100 gives 100 - 166 = -66, so x
    // becomes 6.
    const double x = std::round(std::clamp(anchor.center().x() - size.width() / 2.0, screen.left() + 6,
        std::max(screen.right() - size.width() - 6, screen.left() + 6)));
    // Sits 8 points above the anchor unless that would pass the screen's top.
    const double y = std::round(std::max(anchor.top() - size.height() - 8, screen.top()));
    return QRect(int(x), int(y), size.width(), size.height());
}

void WidgetDetails::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // The half-point inset keeps the outline, drawn centred on the path, inside the window.
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(plate, QColor(0xF4, 0xF4, 0xF6, 250));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.drawPath(plate);
}
