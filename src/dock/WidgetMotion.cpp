/*
 * Tests the strip's conditions in order, the first match deciding the move, and supplies the time
 * and easing for it.
 */
#include "dock/WidgetMotion.h"

#include <algorithm>

namespace WidgetMotion {

Way decide(const Conditions& c)
{
    // With a search change, searchInUse and panelHere are ignored; without one, either forces a
    // rebuild.
    if (!c.hasLayout || !c.islands || !c.panelVisible || c.reduceMotion || c.dragActive
        || (!c.searchChange && (c.searchInUse || c.panelHere)))
        return Way::rebuild;
    if (c.stepChanged) {
        if (!c.searchChange || !c.searchWiderThanGlyph || c.hasField)
            return Way::rebuild;
        return Way::growSearch;
    }
    if (!c.extraMotion || c.unchanged)
        return Way::jump;
    return Way::animate;
}

double duration(bool searchChange, double startSum, double extra)
{
    if (searchChange)
        return 0.235;
    return startSum <= extra ? 0.41 : 0.36;
}

double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

} // namespace WidgetMotion
