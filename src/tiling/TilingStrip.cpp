#include "tiling/TilingStrip.h"

#include "tiling/internal/TilingGeometry.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr double widthPresets[] = { 1.0 / 3.0, 0.5, 2.0 / 3.0 };

// Column commands come in pairs; the first of each pair goes back (left or up).
int stepOf(QStringView command, QStringView back)
{
    return command.endsWith(back) ? -1 : 1;
}

bool isOneOf(QStringView command, QStringView a, QStringView b)
{
    return command == a || command == b;
}

} // namespace

// ---- Column -----------------------------------------------------------------

TilingStrip::Column TilingStrip::Column::holding(qint64 id)
{
    Column column;
    column.ids = { id };
    return column;
}

std::optional<qint64> TilingStrip::Column::shown() const
{
    if (last && ids.contains(*last))
        return last;
    if (ids.isEmpty())
        return std::nullopt;
    return ids.first();
}

// ---- Strip ------------------------------------------------------------------

const TilingStrip& TilingStrip::sample()
{
    static const TilingStrip strip = [] {
        TilingStrip s;
        Column first;
        first.ids = { 0, 1 };
        Column second = Column::holding(2);
        second.width = 0;
        s.columns = { first, second, Column::holding(3) };
        s.focus = 1;
        return s;
    }();
    return strip;
}

QList<qint64> TilingStrip::ids() const
{
    QList<qint64> result;
    for (const Column& column : columns)
        result += column.ids;
    return result;
}

bool TilingStrip::holds(qint64 id) const
{
    return column(id).has_value();
}

std::optional<int> TilingStrip::column(qint64 id) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].ids.contains(id))
            return i;
    return std::nullopt;
}

std::optional<int> TilingStrip::current() const
{
    if (!focus)
        return std::nullopt;
    return column(*focus);
}

void TilingStrip::select(qint64 id)
{
    const auto at = column(id);
    if (!at)
        return;
    focus = id;
    columns[*at].last = id;
}

void TilingStrip::add(qint64 id)
{
    if (!holds(id)) {
        const auto at = current();
        columns.insert(at ? *at + 1 : columns.size(), Column::holding(id));
    }
    select(id);
}

void TilingStrip::remove(qint64 id)
{
    const auto at = column(id);
    if (!at)
        return;
    const int i = *at;
    columns[i].ids.removeAll(id);
    if (columns[i].ids.isEmpty())
        columns.removeAt(i);
    if (focus != id)
        return;
    focus.reset();
    if (columns.isEmpty())
        return;
    const Column& heir = columns[std::min(i, int(columns.size()) - 1)];
    focus = heir.shown();
}

void TilingStrip::act(QStringView command)
{
    if (!focus)
        return;
    const auto at = column(*focus);
    if (!at)
        return;
    const qint64 id = *focus;
    const int i = *at;
    const int count = columns.size();
    Column& column = columns[i];
    const int k = column.ids.indexOf(id);
    const int length = column.ids.size();

    if (isOneOf(command, u"focus left", u"focus right")) {
        const int j = i + stepOf(command, u"left");
        if (j >= 0 && j < count)
            if (const auto shown = columns[j].shown())
                select(*shown);
    } else if (isOneOf(command, u"focus up", u"focus down")) {
        select(column.ids[(k + stepOf(command, u"up") + length) % length]);
    } else if (isOneOf(command, u"move up", u"move down")) {
        const int j = k + stepOf(command, u"up");
        if (j >= 0 && j < length)
            column.ids.swapItemsAt(k, j);
    } else if (isOneOf(command, u"move-column left", u"move-column right")) {
        const int j = i + stepOf(command, u"left");
        if (j >= 0 && j < count)
            columns.swapItemsAt(i, j);
    } else if (isOneOf(command, u"move left", u"move right")) {
        const int step = stepOf(command, u"left");
        const int j = i + step;
        if (j >= 0 && j < count) {
            columns[j].ids.append(id);
            column.ids.removeAt(k);
            if (column.ids.isEmpty())
                columns.removeAt(i);
        } else if (length >= 2) {
            column.ids.removeAt(k);
            columns.insert(step < 0 ? i : i + 1, Column::holding(id));
        } else {
            return;
        }
        select(id);
    } else if (command == u"expel-window-from-column") {
        if (length < 2)
            return;
        column.ids.removeAt(k);
        columns.insert(i + 1, Column::holding(id));
        select(id);
    } else if (command == u"toggle-column-tabbed") {
        column.tabs = !column.tabs;
        column.last = id;
    } else if (command == u"cycle-size forward") {
        column.width = (std::clamp(column.width, 0, 2) + 1) % 3;
        column.full = false;
    } else if (command == u"toggle-container-full-primary-span") {
        column.full = !column.full;
    }
}

TilingFrames TilingStrip::frames(const QRectF& area, double gap) const
{
    TilingFrames result;
    const auto c = current();
    if (!c || !tiling::usable(area))
        return result;
    const double W = area.width();
    const double H = area.height();
    const double g = std::max(gap, 0.0);
    const int n = columns.size();

    // Widths are whole points, so that two halves or three thirds and their gaps
    // fill the area exactly. A column never gets narrower than a point.
    QVarLengthArray<double, 64> widths(n);
    double total = 0;
    double offset = 0;
    for (int i = 0; i < n; ++i) {
        const Column& column = columns[i];
        const double preset = widthPresets[std::clamp(column.width, 0, 2)];
        widths[i] = column.full ? W : std::max(tiling::roundPoint((W + g) * preset - g), 1.0);
        if (i < *c)
            offset += widths[i] + g;
        total += widths[i];
    }
    total += (n - 1) * g;

    // Centre the current column, but never scroll before the strip's start or past its end.
    const double scroll = std::clamp(offset - (W - widths[*c]) / 2, 0.0, std::max(total - W, 0.0));

    result.reserve(n);
    double x = area.x() - scroll;
    for (int i = 0; i < n; ++i) {
        const Column& column = columns[i];
        const auto place = [&](qint64 id, int j, int k) {
            const double step = (H + g) / k;
            result.insert(id, tiling::snap(x, area.y() + j * step, widths[i], std::max(step - g, 1.0)));
        };
        if (column.tabs) {
            if (const auto shown = column.shown())
                place(*shown, 0, 1);
        } else {
            const int k = column.ids.size();
            for (int j = 0; j < k; ++j)
                place(column.ids[j], j, k);
        }
        x += widths[i] + g;
    }
    return result;
}
