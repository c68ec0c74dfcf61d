/*
 * Sets up and paints the pieces of a dock strip: the layer behind its body, application tiles, the
 * downloads and trash buttons and the search glyph. A tile takes its icon, letter and accessible
 * name from its item once, in the constructor, while the count goes through badge(), which stores
 * the number to show and asks for a repaint. The tile's paint code measures from the icon widget's
 * geometry, so fit() also decides where the plate for a missing icon lies. Glyph sizes are
 * fractions of the widget's box, with lower limits that keep strokes and letters visible when it
 * is small.
 */
#include "dock/internal/StripViews.h"

#include "dock/DockGlassFace.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/ShelfTile.h"
#include "dock/SlotKey.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

DockIslands::DockIslands(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

// The glass surfaces are not laid out here. The body is null until it is assigned, and a resize
// before that leaves it out.
void DockIslands::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (body)
        body->setGeometry(rect());
}

ShelfTile::ShelfTile(ShelfStrip* strip, const ShelfItem& item, int index, const QRectF& frame, QWidget* parent)
    : PointerView(parent)
    , strip(strip)
    , item(item)
    , index(index)
{
    // Rounds outwards to whole pixels: a frame from x 10.4 with width 50 becomes 10 to 61, so the
    // tile can be a pixel wider than its layout frame.
    setGeometry(frame.toAlignedRect());
    icon = new RetinaIcon(this);
    icon->usesAppCanvas = true;
    // Presses on the icon fall through to the tile, whose handlers need the whole gesture from
    // press to release.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (strip && strip->controller)
        icon->setIcon(strip->controller->icon(item));
    // Drops the folder and the last suffix: "/Applications/Text Edit.app" gives "Text Edit" and
    // the letter "T".
    const QString name = QFileInfo(item.path()).completeBaseName();
    letter_ = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    // The running application's name, else the entry's own.
    const std::optional<RunningApp> running = item.running();
    setAccessibleName(running && !running->name.isEmpty() ? running->name : name);
    badge();
}

// A tile 64 wide with an icon of 48 leaves 8 on each side. In one 65 wide the icon starts at 8.5,
// and rounding outwards makes it 49 pixels, from 8 to 57.
void ShelfTile::fit(double iconSize)
{
    const double x = (width() - iconSize) / 2;
    const double y = (height() - iconSize) / 2;
    icon->setGeometry(QRectF(x, y, iconSize, iconSize).toAlignedRect());
}

// Has to be called again after item.count or the preference changes, because paintEvent reads the
// stored number and not its sources.
void ShelfTile::badge()
{
    // The "or" binds before the choice: a count of 0 or 1, or counts switched off, stores 0, which
    // means no badge; a count of 2 stores 2.
    shownCount_ = item.count <= 1 || DockPrefs::shelfNoCounts.value() ? 0 : item.count;
    update();
}

// Child widgets paint after their parent, so the icon lies over whatever is drawn here.
void ShelfTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = icon->geometry();
    if (icon->icon().isNull()) {
        // No icon for the application: its initial on a plate of the icon's size.
        const double inner = square.width() * 0.8125;
        // An icon 64 wide gives a plate of 52, centred on the icon's middle.
        const QRectF plate(square.center().x() - inner / 2, square.center().y() - inner / 2, inner, inner);
        QPainterPath path;
        path.addRoundedRect(plate, inner * 0.22, inner * 0.22);
        painter.fillPath(path, QColor::fromRgbF(0.35, 0.45, 0.62, 0.95));
        QFont font = painter.font();
        // A plate of 52 gives letters of 26 pixels; below a plate of 16 the limit of 8 takes over,
        // which also keeps the size above zero, as QFont requires.
        font.setPixelSize(std::max(int(inner * 0.5), 8));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(plate, Qt::AlignCenter, letter_);
    }
    if (!item.instances.isEmpty()) {
        QPainterPath dot;
        dot.addEllipse(ShelfTileMarks::dot(size(), square.width()));
        // The label colour of the dock's dark glass.
        painter.fillPath(dot, QColor::fromRgbF(1, 1, 1, 0.83));
    }
    if (shownCount_ > 0) {
        const QRectF badgeRect = ShelfTileMarks::badge(shownCount_, size());
        QPainterPath path;
        path.addRoundedRect(badgeRect, 8, 8);
        painter.fillPath(path, palette().color(QPalette::Highlight));
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        font.setStyleHint(QFont::Monospace);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badgeRect, Qt::AlignCenter, QString::number(shownCount_));
    }
}

DockUtilityButton::DockUtilityButton(ShelfStrip* strip, const QString& key, QWidget* parent)
    : QAbstractButton(parent)
    , strip(strip)
    , key(key)
{
    setFocusPolicy(Qt::NoFocus);
    // Every key other than downloads is treated as the trash, here and in paintEvent.
    if (key == SlotKey::downloads) {
        setToolTip(QStringLiteral("Letzte Downloads"));
        setAccessibleName(QStringLiteral("Letzte Downloads"));
    } else {
        setToolTip(QStringLiteral("Papierkorb"));
        setAccessibleName(QStringLiteral("Papierkorb"));
    }
}

// An unknown count is drawn like an empty trash: none and 0 give false, 3 gives true. The
// downloads drawing does not read the flag.
void DockUtilityButton::showTrash(std::optional<int> count)
{
    full_ = count.value_or(0) > 0;
    update();
}

void DockUtilityButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const double inner = r.width() * 0.8125;
    const QRectF plate(r.center().x() - inner / 2, r.center().y() - inner / 2, inner, inner);
    QPainterPath path;
    path.addRoundedRect(plate, inner * 0.22, inner * 0.22);
    painter.fillPath(path, QColor::fromRgbF(0.96, 0.96, 0.96, 0.22));
    // A plate of 52 gives a stroke of 3.12; below a plate of 25 the stroke stays at 1.5.
    QPen pen(QColor::fromRgbF(1, 1, 1, 0.9), std::max(inner * 0.06, 1.5));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // The glyphs are laid out on a grid of ten units across the plate, measured from its centre.
    const double u = inner / 10;
    const QPointF c = plate.center();
    if (key == SlotKey::downloads) {
        // The shaft and both strokes of the arrowhead end at one point, two units below the
        // centre; the last line is the tray under it.
        painter.drawLine(QPointF(c.x(), c.y() - 3 * u), QPointF(c.x(), c.y() + 2 * u));
        painter.drawLine(QPointF(c.x() - 2 * u, c.y()), QPointF(c.x(), c.y() + 2 * u));
        painter.drawLine(QPointF(c.x() + 2 * u, c.y()), QPointF(c.x(), c.y() + 2 * u));
        painter.drawLine(QPointF(c.x() - 3 * u, c.y() + 3.3 * u), QPointF(c.x() + 3 * u, c.y() + 3.3 * u));
    } else {
        const QRectF can(c.x() - 2.4 * u, c.y() - 2 * u, 4.8 * u, 5.4 * u);
        painter.drawRoundedRect(can, u * 0.6, u * 0.6);
        painter.drawLine(QPointF(c.x() - 3.2 * u, c.y() - 2.8 * u), QPointF(c.x() + 3.2 * u, c.y() - 2.8 * u));
        painter.drawLine(QPointF(c.x() - u, c.y() - 3.6 * u), QPointF(c.x() + u, c.y() - 3.6 * u));
        // The filling is inset from the can's outline, which leaves 2.8 by 2.9 units of its 4.8 by
        // 5.4.
        if (full_)
            painter.fillRect(can.adjusted(u, 1.5 * u, -u, -u), QColor::fromRgbF(1, 1, 1, 0.6));
    }
}

SearchGlyph::SearchGlyph(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Suchen"));
}

void SearchGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(width(), height());
    QPen pen(Qt::white, std::max(s * 0.11, 1.2));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double ring = s * 0.62;
    const QRectF circle(s * 0.08, s * 0.08, ring, ring);
    painter.drawEllipse(circle);
    // The handle starts on the ring at 45 degrees, so its offset from the centre is the radius
    // times the root of one half. For a side of 20 the radius is 6.2 and the offset about 4.4: the
    // handle runs from about 12.2 to 18 on both axes.
    const double k = std::sqrt(0.5) * ring / 2;
    const QPointF from(circle.center().x() + k, circle.center().y() + k);
    painter.drawLine(from, QPointF(s * 0.9, s * 0.9));
}
