/*
 * Computes the size of side cells and sorts anchored slots into groups, each with a frame on a
 * screen. The measures come first: arrange takes a layout and uses its height and step to get the
 * length of a panel. Groups are placed one after another, and each is given the frames placed
 * before it, so the order of the slots decides who gets scarce room. No state is kept between
 * calls; the result depends on the arguments alone.
 */
#include "dock/SideFolderPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The cap of cell - 2 is applied last and beats the minimum of 22: a cell of 48 gives 39, one of
// 24 gives 22, one of 20 gives 18.
double widget(double cell)
{
    return std::min(std::max(std::round(0.8125 * cell), 22.0), cell - 2);
}

} // namespace

// For size 48 and spacing 0, avail is 973, w is 261 and g is 237. As g isn't below step1, the step
// is 48, the cell 48, the height 54 and the width 432.
StripLayout SideFolderPlan::layout(double size, double spacing)
{
    const double t = std::clamp(std::round(size), 32.0, 96.0);
    const double iconT = widget(t);
    const double step1 = t + spacing;
    const double avail = iconT - (step1 + 6) + 988;
    double w = std::min(std::clamp(std::floor(5.45 * t), 192.0, 300.0), std::floor(avail - 48));
    double step = 0;
    double cell = 0;
    // The clamp yields at least 192, so this case needs an avail below 193, which takes a very
    // large spacing.
    if (w < 145) {
        step = std::min(std::max(std::floor(avail * 0.25), 1.0), step1);
        cell = std::max(step - spacing, 8.0);
        w = widget(cell);
    } else {
        const double g = std::floor((avail - w) / 3);
        step = g < 1 ? std::min(step1, 1.0) : g < step1 ? g : step1;
        cell = std::max(step - spacing, 8.0);
    }
    StripLayout result;
    result.icon = cell;
    result.step = step;
    result.search = w;
    result.height = step + 6;
    result.width = result.height + (w + 3 * step + 12) - widget(cell);
    return result;
}

SideFolderPlan::Plan SideFolderPlan::arrange(const QStringList& slots, const QMap<QString, FolderAnchor>& anchors,
    const QList<ScreenInfo>& screens, const QStringList& displays, const ScreenInfo& own, const StripLayout& layout)
{
    Plan plan;
    // The groups in the order their first member stands among the anchored slots.
    QList<QStringList> groups;
    QMap<QString, qsizetype> bySegment;
    for (const QString& key : slots) {
        const auto anchor = anchors.constFind(key);
        if (anchor == anchors.cend())
            continue;
        if (anchor->segment) {
            const auto known = bySegment.constFind(*anchor->segment);
            if (known != bySegment.cend()) {
                if (!groups[*known].contains(key))
                    groups[*known].append(key);
                continue;
            }
            // The size before the append is the index the new group gets at the end of the loop
            // body.
            bySegment.insert(*anchor->segment, groups.size());
        } else if (std::any_of(
                       groups.cbegin(), groups.cend(), [&key](const QStringList& g) { return g.contains(key); })) {
            continue;
        }
        groups.append({ key });
    }

    QList<QRectF> placed;
    for (QStringList& members : groups) {
        // Read before sorting: screen and position come from the member that is first in slot
        // order, not from the one with the lowest rank.
        const FolderAnchor first = anchors.value(members.first());
        // Members without a rank go last and, as the sort is stable, keep their slot order.
        std::stable_sort(members.begin(), members.end(), [&anchors](const QString& a, const QString& b) {
            const int ra = anchors.value(a).rank.value_or(std::numeric_limits<int>::max());
            const int rb = anchors.value(b).rank.value_or(std::numeric_limits<int>::max());
            return ra < rb;
        });
        int screen = -1;
        for (qsizetype i = 0; i < screens.size() && i < displays.size(); ++i)
            if (displays.at(i) == first.screen) {
                screen = int(i);
                break;
            }
        if (screen < 0 && !screens.isEmpty())
            screen = 0;
        const QRectF area = screen >= 0 ? screens.at(screen).visibleFrame : own.visibleFrame;
        // The first member takes the full height, each further one a step: three members at height
        // 54 and step 48 need 150.
        const double length = layout.height + layout.step * double(members.size() - 1);
        const std::optional<QRectF> frame = first.place(area, layout.height, placed, length);
        if (!frame)
            continue;
        placed.append(*frame);
        // Keys are added only once the group has a frame, so a group without room leaves no trace
        // in the plan.
        for (const QString& key : std::as_const(members))
            plan.keys.insert(key);
        plan.groups.append({ members, *frame, screen });
    }
    return plan;
}
