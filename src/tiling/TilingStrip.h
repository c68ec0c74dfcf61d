#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QStringView>

#include <optional>

// Where the windows of one workspace go: window number → frame, in global
// top-left coordinates (y grows downwards), in points.
using TilingFrames = QHash<qint64, QRectF>;

// One workspace: a horizontal strip of columns of window numbers. A plain value;
// every operation changes only the value it is called on.
//
// Kept by every operation: no column is empty, a window number occurs at most once,
// and a strip that holds windows has a focus among them. `Column::last` may name a
// window that has left its column; readers go through `Column::shown()`.
class TilingStrip {
public:
    struct Column {
        QList<qint64> ids; // top to bottom
        int width = 1; // index into the width presets 1/3, 1/2, 2/3
        bool full = false; // as wide as the layout area, whatever `width` says
        bool tabs = false; // only the shown window is placed, over the whole height
        std::optional<qint64> last; // the column's last focused window

        // The only way a column comes to be: one window, half wide.
        static Column holding(qint64 id);
        // `last` while it is still in the column, else the first window.
        std::optional<qint64> shown() const;

        bool operator==(const Column&) const = default;
    };

    QList<Column> columns; // left to right
    std::optional<qint64> focus;

    // Columns [0, 1], [2] (one third), [3], focus on window 1: the strip the
    // self-check and the column preview start from.
    static const TilingStrip& sample();

    // Column by column, top to bottom.
    QList<qint64> ids() const;
    bool holds(qint64 id) const;
    // The column that holds `id`.
    std::optional<int> column(qint64 id) const;
    // The column that holds the focus.
    std::optional<int> current() const;

    void select(qint64 id);
    // A new window becomes a column of its own right of the current one, focused.
    void add(qint64 id);
    // The focus moves on to the window shown where the column was.
    void remove(qint64 id);
    // The column commands ("focus left", "move up", "toggle-column-tabbed" …);
    // anything else, or a strip without a focused window, changes nothing.
    void act(QStringView command);

    // The columns layout: the current column centred as far as the strip allows.
    // Columns off the area still get frames; hidden tabs get none.
    TilingFrames frames(const QRectF& area, double gap) const;

    bool operator==(const TilingStrip&) const = default;
};
