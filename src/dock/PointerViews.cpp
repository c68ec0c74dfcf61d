/*
 * Small widgets that turn pointer events into callbacks, paint icons at screen density and let the
 * shelf's divider resize or configure it. The base view reports entering and leaving, and the tap
 * and divider views build on it. Callbacks, the strip and its controller may be unset and are
 * tested before use, so a view without them just does nothing.
 */
#include "dock/PointerViews.h"

#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/AppShell.h"
#include "panel/Model.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PointerView::PointerView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void PointerView::enterEvent(QEnterEvent*)
{
    if (enter)
        enter();
}

void PointerView::leaveEvent(QEvent*)
{
    if (leave)
        leave();
}

TapView::TapView(QWidget* parent)
    : PointerView(parent)
{
}

// Accepting the press, whatever the button, keeps it from the parent and brings the matching
// release here.
void TapView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TapView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap)
        tap();
}

RetinaIcon::RetinaIcon(QWidget* parent)
    : QWidget(parent)
{
}

void RetinaIcon::setIcon(const QIcon& icon)
{
    icon_ = icon;
    update();
}

// With usesAppCanvas the icon is drawn larger than the view, around the same centre, so that its
// inner 0.8125 fills the bounds: a width of 52 becomes 64, 6 beyond each side. What lies outside
// the view is clipped.
QRectF RetinaIcon::target() const
{
    const QRectF bounds = QRectF(rect());
    if (!usesAppCanvas)
        return bounds;
    const double dx = (bounds.width() / 0.8125 - bounds.width()) / 2;
    const double dy = (bounds.height() / 0.8125 - bounds.height()) / 2;
    return bounds.adjusted(-dx, -dy, dx, dy);
}

void RetinaIcon::paintEvent(QPaintEvent*)
{
    if (icon_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF to = target();
    const qreal scale = devicePixelRatioF();
    // Asked for by density: 64 points at scale 2 request 128. An empty target still requests one
    // pixel, and the whole returned image is stretched onto the target whatever its size.
    const QSize pixels = (to.size() * scale).toSize();
    const QPixmap image = icon_.pixmap(pixels.isEmpty() ? QSize(1, 1) : pixels);
    painter.drawPixmap(to, image, QRectF(image.rect()));
}

ShelfSearch::ShelfSearch(QWidget* parent)
    : QLineEdit(parent)
{
}

ShelfDivider::ShelfDivider(QWidget* parent)
    : PointerView(parent)
{
    setCursor(Qt::SizeVerCursor);
}

bool ShelfDivider::drawsLine() const
{
    if (!strip || strip->sections.look == DockLook::segmented)
        return false;
    // The line belongs to the gap after the divider's section: with divider 2, cuts must contain
    // 3.
    return strip->sections.cuts.contains(strip->sections.divider + 1);
}

void ShelfDivider::paintEvent(QPaintEvent*)
{
    if (!drawsLine())
        return;
    QPainter painter(this);
    // Rounded down to a whole point, so a width of 9 gives 4 and the thin line is not smeared over
    // two columns.
    const double x = std::floor(width() / 2.0);
    const double h = height();
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.2);
    // At a height of 50 the line runs from 11 to 39, leaving 11 free above and below.
    painter.fillRect(QRectF(x, h - h * 0.78, 1, h * 0.56), line);
}

void ShelfDivider::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !strip || !window())
        return;
    // A global position keeps its meaning while the strip, and this view with it, changes size.
    strip->startResize(event->globalPosition().y());
}

void ShelfDivider::contextMenuEvent(QContextMenuEvent* event)
{
    if (!strip)
        return;
    QMenu menu(this);
    QAction* hide = menu.addAction(QStringLiteral("Automatisch einklappen"));
    hide->setCheckable(true);
    // Read anew for each menu, so the tick follows changes made elsewhere.
    hide->setChecked(DockPrefs::shelfHide.value());
    connect(hide, &QAction::triggered, this, [this] { toggle(); });
    QAction* settings = menu.addAction(QStringLiteral("Dock-Einstellungen …"));
    connect(settings, &QAction::triggered, this, [this] { options(); });
    // Runs its own event loop until the menu closes, so toggle() and options() test the strip
    // again.
    menu.exec(event->globalPos());
}

void ShelfDivider::toggle()
{
    if (strip && strip->controller)
        strip->controller->toggleHide();
}

void ShelfDivider::options()
{
    if (strip && strip->controller)
        strip->controller->openSettings();
}
