// The self-check of the strip's geometry: the tools' hit squares stay inside
// their tiles and off the search field, on either side of it, and the visible
// edges of application icons line up with the search field's.
#include "dock/DockLayout.h"
#include "dock/WidgetPlan.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <cmath>

namespace selfcheck {

namespace {

constexpr double spacing = 2;

QStringList slotKeys(int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(QStringLiteral("/Slot%1.app").arg(i));
    return keys;
}

// A square of `side` centred in `frame`.
QRectF centred(const QRectF& frame, double side)
{
    return QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
}

// Where the strip's views go for a layout of `slots` on a screen `width` wide.
DockLayout::Placement placed(const StripLayout& layout, const QStringList& slots, double width, bool searchRight)
{
    DockLayout::Strip strip;
    strip.look = DockLook::classic;
    strip.screen = QRectF(0, 0, width, 900);
    strip.layout = layout;
    strip.sections = DockSections(slots, {}, {}, DockLook::classic);
    strip.slots = slots;
    strip.searchRight = searchRight;
    return DockLayout::place(strip, {}, layout.search);
}

void searchEdgesTests(Run&)
{
    const QStringList seventeen = slotKeys(17);
    for (const double size : { 32.0, 52.0, 96.0 }) {
        const StripLayout layout = WidgetPlan::make(seventeen, {}, 1424, size, spacing, std::nullopt, false, 0).layout;
        // The search field after the tiles, and before them.
        for (const bool searchRight : { true, false }) {
            const DockLayout::Placement at = placed(layout, seventeen, 1424, searchRight);
            for (int k = 0; k < 6; ++k) {
                const QRectF tile(at.tileX.value(seventeen.at(k)), 0, layout.step, layout.step + 6);
                const QRectF hit = centred(tile, layout.icon);
                ENSURE(tile.contains(hit));
                ENSURE(!hit.intersects(at.searchFrame));
            }
        }
    }
    const QStringList eight = slotKeys(8);
    for (int size = 32; size <= 96; ++size) {
        const StripLayout layout = WidgetPlan::make(eight, {}, 1800, size, spacing, std::nullopt, false, 0).layout;
        const QRectF search = placed(layout, eight, 1800, false).searchFrame;
        const QRectF tile(0, 0, layout.step, layout.height);
        // An application's icon is drawn at the widget icon's size on the icon
        // canvas, whose artwork leaves a margin of 3/32 on every side.
        const QRectF icon = centred(tile, DockLayout::tileIcon(layout.icon));
        const double drawn = icon.width() / 0.8125;
        const QRectF canvas = centred(tile, drawn);
        const double margin = drawn * 3 / 32;
        const QRectF visible = canvas.adjusted(margin, margin, -margin, -margin);
        ENSURE(std::abs(visible.top() - search.top()) < 0.001);
        ENSURE(std::abs(visible.bottom() - search.bottom()) < 0.001);
        if (size == 96)
            ENSURE(search.height() == 78);
    }
    say({ QStringLiteral("Search and visible app edges OK") });
}
const Group searchEdges("SearchEdges", searchEdgesTests);

} // namespace

} // namespace selfcheck
