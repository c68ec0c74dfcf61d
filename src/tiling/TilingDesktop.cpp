#include "tiling/TilingDesktop.h"

#include "tiling/TilingCommand.h"
#include "tiling/TilingPrefs.h"
#include "tiling/internal/TilingGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

const QString workspacePrefix[] = { QStringLiteral("switch-workspace "), QStringLiteral("move-to-workspace ") };
const QString layoutPrefix = QStringLiteral("set-workspace-layout ");

// Rows: every window as wide as the area, the focused one taking `ratio` of the
// height (an even share at exactly one half).
TilingFrames rowFrames(const TilingStrip& strip, const QRectF& area, double gap, double ratio)
{
    TilingFrames result;
    const QList<qint64> ids = strip.ids();
    const int n = ids.size();
    if (n == 0)
        return result;
    const double H = area.height();
    const double rowGap = std::min(H / (2 * n), gap);
    const double usable = H - (n - 1) * rowGap;
    double focused = 1;
    double other = 0;
    if (n >= 2) {
        focused = ratio == 0.5 ? 1.0 / n : ratio;
        other = (1 - focused) / (n - 1);
    }
    result.reserve(n);
    double top = area.y();
    for (qint64 id : ids) {
        const double bottom = top + usable * (strip.focus == id ? focused : other);
        const double y = tiling::roundPoint(top);
        result.insert(id, QRectF(area.x(), y, area.width(), std::max(tiling::roundPoint(bottom) - y, 1.0)));
        top = bottom + rowGap;
    }
    return result;
}

// The smallest part of the split layout a window can still be used in.
constexpr double minimumTileWidth = 160;
constexpr double minimumTileHeight = 100;

// How many parts of the smallest size, with the gap between them, fit in w x h.
qsizetype tilesFitting(double w, double h, double gap)
{
    const double columns = std::floor((w + gap) / (minimumTileWidth + gap));
    const double rows = std::floor((h + gap) / (minimumTileHeight + gap));
    if (columns < 1 || rows < 1)
        return 0;
    return qsizetype(std::min(columns * rows, 1e9));
}

// The windows from `first` on share x, y, w, h as an even grid, about as many
// columns as the rectangle is wider than tall; a short last row stretches.
void gridFrames(
    TilingFrames& result, const QList<qint64>& ids, qsizetype first, double x, double y, double w, double h, double gap)
{
    const qsizetype k = ids.size() - first;
    qsizetype columns = std::clamp(qsizetype(std::ceil(std::sqrt(double(k) * w / h))), qsizetype(1), k);
    // Where parts of the smallest size fit, the column count keeps them.
    const auto mostColumns = qsizetype(std::floor((w + gap) / (minimumTileWidth + gap)));
    const auto mostRows = qsizetype(std::floor((h + gap) / (minimumTileHeight + gap)));
    if (mostColumns >= 1 && mostRows >= 1 && mostColumns * mostRows >= k)
        columns = std::clamp(columns, (k + mostRows - 1) / mostRows, std::min(mostColumns, k));
    const qsizetype rows = (k + columns - 1) / columns;
    const double rowGap = std::min(h / (2 * double(rows)), gap);
    const double rowHeight = (h - double(rows - 1) * rowGap) / double(rows);
    for (qsizetype r = 0; r < rows; ++r) {
        const qsizetype inRow = std::min(columns, k - r * columns);
        const double columnGap = std::min(w / (2 * double(inRow)), gap);
        const double width = (w - double(inRow - 1) * columnGap) / double(inRow);
        for (qsizetype c = 0; c < inRow; ++c)
            result.insert(ids[first + r * columns + c],
                tiling::snap(
                    x + double(c) * (width + columnGap), y + double(r) * (rowHeight + rowGap), width, rowHeight));
    }
}

// Split: each window but the last takes a part of what is left, across the
// longer side, so the rest spirals into the corner. Once the rest could no
// longer give each window after this one a usable part, this window and the
// ones after it share what is left as a grid, instead of being cut into slivers.
TilingFrames splitFrames(const TilingStrip& strip, const QRectF& area, double gap, double ratio, bool rotated)
{
    TilingFrames result;
    const QList<qint64> ids = strip.ids();
    const int n = ids.size();
    if (n == 0)
        return result;
    result.reserve(n);
    double x = area.x(), y = area.y(), w = area.width(), h = area.height();
    if (n > 1 && tilesFitting(w, h, gap) < n) {
        gridFrames(result, ids, 0, x, y, w, h, gap);
        return result;
    }
    for (int i = 0; i + 1 < n; ++i) {
        const bool wide = h <= w;
        const bool sideBySide = (rotated && i == 0) ? !wide : wide;
        const double d = sideBySide ? w : h;
        const double cut = std::min(d * 0.25, gap);
        const double first = (d - cut) * (i == 0 ? ratio : 0.5);
        const double rest = d - first - cut;
        const bool fits = sideBySide ? first >= minimumTileWidth && tilesFitting(rest, h, gap) >= n - i - 1
                                     : first >= minimumTileHeight && tilesFitting(w, rest, gap) >= n - i - 1;
        if (!fits) {
            gridFrames(result, ids, i, x, y, w, h, gap);
            return result;
        }
        if (sideBySide) {
            result.insert(ids[i], tiling::snap(x, y, first, h));
            x += first + cut;
            w -= first + cut;
        } else {
            result.insert(ids[i], tiling::snap(x, y, w, first));
            y += first + cut;
            h -= first + cut;
        }
    }
    result.insert(ids.last(), tiling::snap(x, y, w, h));
    return result;
}

// The strip rebuilt as one fresh column per window, in `order`.
void oneColumnEach(TilingStrip& strip, const QList<qint64>& order)
{
    strip.columns.clear();
    strip.columns.reserve(order.size());
    for (qint64 id : order)
        strip.columns.append(TilingStrip::Column::holding(id));
}

} // namespace

QString TilingDesktop::rawValue(Layout layout)
{
    switch (layout) {
    case Layout::rows:
        return QStringLiteral("rows");
    case Layout::split:
        return QStringLiteral("dwindle");
    case Layout::columns:
        break;
    }
    return QStringLiteral("niri");
}

QString TilingDesktop::statusName(Layout layout)
{
    switch (layout) {
    case Layout::rows:
        return QStringLiteral("rows");
    case Layout::split:
        return QStringLiteral("split");
    case Layout::columns:
        break;
    }
    return QStringLiteral("columns");
}

std::optional<TilingDesktop::Layout> TilingDesktop::layoutNamed(QStringView raw)
{
    for (Layout layout : allLayouts)
        if (raw == rawValue(layout))
            return layout;
    return std::nullopt;
}

TilingDesktop::Layout TilingDesktop::layoutOf(int workspace) const
{
    return modes.value(workspace, Layout::columns);
}

const TilingStrip& TilingDesktop::strip() const
{
    static const TilingStrip none;
    return index >= 0 && index < spaces.size() ? spaces[index] : none;
}

TilingStrip* TilingDesktop::currentStrip()
{
    return index >= 0 && index < spaces.size() ? &spaces[index] : nullptr;
}

QList<qint64> TilingDesktop::ids() const
{
    QList<qint64> result;
    for (const TilingStrip& space : spaces)
        result += space.ids();
    return result;
}

void TilingDesktop::remove(qint64 id)
{
    if (fullscreen == id)
        fullscreen.reset();
    for (TilingStrip& space : spaces)
        space.remove(id);
}

void TilingDesktop::activate(qint64 id)
{
    for (int i = 0; i < spaces.size(); ++i) {
        if (!spaces[i].holds(id))
            continue;
        if (fullscreen != id)
            fullscreen.reset();
        index = i;
        spaces[i].select(id);
        return;
    }
}

void TilingDesktop::act(QStringView command)
{
    TilingStrip* current = currentStrip();
    const bool listed = layout() != Layout::columns;

    if (command == u"toggle-fullscreen" || (listed && command == u"toggle-container-full-primary-span")) {
        if (fullscreen)
            fullscreen.reset();
        else if (current)
            fullscreen = current->focus;
        return;
    }
    fullscreen.reset();

    for (const QString& prefix : workspacePrefix) {
        if (!command.startsWith(prefix))
            continue;
        const auto number = TilingCommand::number(TilingCommand::lastWord(command));
        if (!number || *number < 1 || *number > spaces.size() || *number - 1 == index)
            return;
        const int target = int(*number - 1);
        if (prefix == workspacePrefix[1]) {
            if (!current || !current->focus)
                return;
            const qint64 id = *current->focus;
            current->remove(id);
            spaces[target].add(id);
        }
        index = target;
        return;
    }

    if (command.startsWith(layoutPrefix)) {
        if (const auto chosen = layoutNamed(command.mid(layoutPrefix.size()))) {
            modes[index] = *chosen;
            return;
        }
    }

    if (!current)
        return;
    if (listed && actOnList(command, *current))
        return;
    current->act(command);
}

// Rows and split keep the windows in one list: focus and move go along it.
// False when the strip has no focused window of its own.
bool TilingDesktop::actOnList(QStringView command, TilingStrip& strip)
{
    if (!strip.focus)
        return false;
    QList<qint64> order = strip.ids();
    const int p = order.indexOf(*strip.focus);
    if (p < 0)
        return false;
    const int n = order.size();
    const int step = TilingCommand::direction(command);
    if (command.startsWith(u"focus ")) {
        strip.select(order[((p + step) % n + n) % n]);
    } else if (command.startsWith(u"move ") || command.startsWith(u"move-column ")) {
        const int q = p + step;
        if (q >= 0 && q < n) {
            order.swapItemsAt(p, q);
            oneColumnEach(strip, order);
        }
    } else if (command == u"cycle-size forward") {
        ratio = ratio > 0.6 ? 0.33 : ratio < 0.4 ? 0.5 : 0.67;
    }
    return true;
}

TilingFrames TilingDesktop::frames(const QRectF& area, double gap) const
{
    if (!tiling::usable(area))
        return {};
    const TilingStrip& shown = strip();
    const double g = std::max(gap, 0.0);
    // A full-screen window of another workspace must not cover this one.
    if (fullscreen && shown.holds(*fullscreen))
        return { { *fullscreen, area } };
    switch (layout()) {
    case Layout::rows:
        return rowFrames(shown, area, g, ratio);
    case Layout::split:
        return splitFrames(shown, area, g, ratio, rotated);
    case Layout::columns:
        break;
    }
    return shown.frames(area, g);
}

double TilingDesktop::gapFrom(std::optional<qint64> setting)
{
    const Setting<qint64>& gap = TilingPrefs::tilingGap;
    const SettingRange range = *gap.form.range;
    return double(setting ? std::clamp<qint64>(*setting, qint64(range.low), qint64(range.high)) : gap.defaultValue());
}

QRectF TilingDesktop::layoutArea(const QRectF& usable, double gap, bool barShown)
{
    QRectF area = usable.adjusted(gap, gap, -gap, -gap);
    if (barShown)
        area.setTop(area.top() + 36);
    // A display smaller than its margins leaves nothing to lay out in.
    area.setWidth(std::max(area.width(), 0.0));
    area.setHeight(std::max(area.height(), 0.0));
    return area;
}
