/*
 * Places small arrow windows at the edge of pop-ups and paints them. Both ways of attaching first
 * clear the pop-up's old arrows, then compute the frame in screen coordinates and hand it to add,
 * which creates the window and enters it in one shared list. That list holds guarded pointers, so
 * an arrow deleted together with its pop-up leaves a null entry behind until the next clear sweeps
 * it out. The frame calculations are pure and can be used without any window.
 */
#include "dock/DockPointer.h"

#include "dock/DockGlassFace.h"
#include "dock/DockSurface.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Which way an arrow points.
enum class Direction { down, left, right };

// One arrow: a triangle in the glass of the pop-up it belongs to, letting the
// pointer through.
class PointerArrow : public DockSurface {
public:
    PointerArrow(QWidget* panel, Direction direction, const QColor& fill)
        : DockSurface(levelOf(panel), nullptr, Qt::WindowTransparentForInput)
        , panel(panel)
        , direction(direction)
        , fill(fill)
    {
        // The colours are read once here, so a change of appearance shows only in a newly attached
        // arrow. The mouse attribute also makes DockPointerWatch leave the arrow out when it looks
        // for own windows under a press.
        setObjectName(QStringLiteral("DockPointerArrow"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        colors = DockGlassFace::colors(DockGlassFace::appearanceOf(panel), true, true);
    }

    static int levelOf(const QWidget* panel)
    {
        // A pop-up that is no DockSurface has no level of its own to ask for; its arrow gets 4.
        const auto* surface = qobject_cast<const DockSurface*>(panel);
        return surface ? surface->level() : 4;
    }

    QPointer<QWidget> panel;
    Direction direction;
    QColor fill; // invalid: the glass's
    DockGlassFace::Colors colors;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath path;
        // The base lies along the pop-up's edge, 1 point into it.
        switch (direction) {
        // At 32 by 14 the flank runs from (0, 0) to (13.5, 11.5), bending towards (10.24, 0). The
        // second curve only aims at the bottom centre (16, 14) and turns at y 12.75, which rounds
        // the tip. The sideways cases are the same shape turned.
        case Direction::down:
            path.moveTo(r.left(), r.top());
            path.quadTo(r.left() + r.width() * 0.32, r.top(), r.center().x() - 2.5, r.bottom() - 2.5);
            path.quadTo(r.center().x(), r.bottom(), r.center().x() + 2.5, r.bottom() - 2.5);
            path.quadTo(r.right() - r.width() * 0.32, r.top(), r.right(), r.top());
            break;
        case Direction::left:
            path.moveTo(r.right(), r.top());
            path.quadTo(r.right(), r.top() + r.height() * 0.32, r.left() + 2.5, r.center().y() - 2.5);
            path.quadTo(r.left(), r.center().y(), r.left() + 2.5, r.center().y() + 2.5);
            path.quadTo(r.right(), r.bottom() - r.height() * 0.32, r.right(), r.bottom());
            break;
        case Direction::right:
            path.moveTo(r.left(), r.top());
            path.quadTo(r.left(), r.top() + r.height() * 0.32, r.right() - 2.5, r.center().y() - 2.5);
            path.quadTo(r.right(), r.center().y(), r.right() - 2.5, r.center().y() + 2.5);
            path.quadTo(r.left(), r.bottom() - r.height() * 0.32, r.left(), r.bottom());
            break;
        }
        path.closeSubpath();
        // Without a fill of its own the arrow is a grey at least 55 percent opaque, however thin
        // the glass is.
        const double white = colors.fillWhite;
        painter.fillPath(
            path, fill.isValid() ? fill : QColor::fromRgbF(white, white, white, std::max(colors.fillAlpha, 0.55)));
    }
};

QList<QPointer<PointerArrow>>& attached()
{
    static QList<QPointer<PointerArrow>> all;
    return all;
}

void add(QWidget* panel, const QRectF& frame, Direction direction, const QColor& fill = QColor())
{
    auto* arrow = new PointerArrow(panel, direction, fill);
    arrow->setGeometry(frame.toAlignedRect());
    // The arrow goes with its pop-up.
    QObject::connect(panel, &QObject::destroyed, arrow, &QObject::deleteLater);
    attached().append(arrow);
    // An arrow attached to a hidden pop-up stays hidden; nothing here shows it later, so attach
    // once the pop-up is visible.
    if (panel->isVisible())
        arrow->show();
    arrow->raise();
}

} // namespace

void DockPointer::clear(QWidget* window)
{
    QList<QPointer<PointerArrow>>& all = attached();
    for (auto it = all.begin(); it != all.end();) {
        PointerArrow* arrow = it->data();
        // Arrows whose pop-up is gone are swept out too, whichever window is being cleared.
        if (!arrow || arrow->panel == window || !arrow->panel) {
            if (arrow) {
                // Deletion waits for the event loop; hiding takes the arrow off the screen at
                // once.
                arrow->hide();
                arrow->deleteLater();
            }
            it = all.erase(it);
        } else {
            ++it;
        }
    }
}

QList<QWidget*> DockPointer::arrows(const QWidget* window)
{
    QList<QWidget*> out;
    for (const QPointer<PointerArrow>& arrow : std::as_const(attached()))
        if (arrow && arrow->panel == window)
            out.append(arrow);
    return out;
}

void DockPointer::attach(QWidget* panel, double x, const QColor& fill)
{
    if (!panel)
        return;
    clear(panel);
    add(panel, attachFrame(QRectF(panel->geometry()), x), Direction::down, fill);
}

void DockPointer::beside(QWidget* panel, const QRectF& folder, const QRectF& available)
{
    if (!panel)
        return;
    clear(panel);
    const Beside frames = besideFrames(QSizeF(panel->size()), folder, available);
    panel->setGeometry(frames.popup.toAlignedRect());
    add(panel, frames.arrow, frames.sideRight ? Direction::right : Direction::left);
}

QRectF DockPointer::attachFrame(const QRectF& popup, double x)
{
    // The limits apply to the arrow's centre. For a pop-up from 100 to 400 and x 110 the centre is
    // 134 and the arrow spans 118 to 150. In a pop-up narrower than 68 the left limit wins.
    const double cx = std::max(popup.left() + 34, std::min(x, popup.right() - 34));
    return QRectF(std::round(cx) - width / 2, popup.bottom() - 1, width, height);
}

DockPointer::Beside DockPointer::besideFrames(const QSizeF& size, const QRectF& folder, const QRectF& available)
{
    Beside out;
    // A folder exactly in the middle counts as left, so its pop-up goes to the right.
    out.sideRight = available.center().x() < folder.center().x();
    const double w = size.width();
    const double h = size.height();
    const double x = out.sideRight ? folder.left() - w - 15 : folder.right() + 15;
    // The bottom limit is applied last: a pop-up too tall for the area keeps its 6 points below
    // and runs over the top.
    const double y
        = std::min(std::max(std::round(folder.center().y() - h / 2), available.top() + 6), available.bottom() - h - 6);
    out.popup = QRectF(x, y, w, h);
    // The arrow reaches 1 point into the pop-up and ends 2 short of the folder. With the folder's
    // right edge at 60 the pop-up starts at 75 and the arrow spans 62 to 76.
    const double ax = out.sideRight ? x + w - 1 : x - 13;
    // The arrow's centre follows the folder's but stays 26 points from the pop-up's corners; 16 is
    // half its length. Width and height swap below because it lies sideways.
    const double ay = std::round(std::max(y + 26, std::min(folder.center().y(), y + h - 26))) - 16;
    out.arrow = QRectF(ax, ay, height, width);
    return out;
}
