#pragma once

#include "tiling/TilingStrip.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The tiling state of one display: ten workspaces, the layout of each, and the
// arithmetic that turns the current one into a frame per window. A plain value
// that knows no window, setting or screen; the session feeds it commands and
// applies its frames.
class TilingDesktop {
public:
    enum class Layout { columns, rows, split };
    // In the order the pages list them.
    static constexpr std::array<Layout, 3> allLayouts { Layout::columns, Layout::rows, Layout::split };
    // "niri", "rows", "dwindle": the word of "set-workspace-layout".
    static QString rawValue(Layout layout);
    // "columns", "rows", "split": the word of the port's status line.
    static QString statusName(Layout layout);
    // Exactly the three raw values; anything else is none.
    static std::optional<Layout> layoutNamed(QStringView raw);

    static constexpr int workspaceCount = 10;

    QList<TilingStrip> spaces = QList<TilingStrip>(workspaceCount); // shown as 1 to 10
    QMap<int, Layout> modes; // a workspace without an entry uses columns
    int index = 0; // the current workspace
    double ratio = 0.5; // share of the first split or of the focused row
    bool rotated = false; // the first split goes across the other axis
    int lastSpace = 0; // kept by the command language for "back-and-forth"
    std::optional<qint64> fullscreen; // covers the whole layout area

    Layout layoutOf(int workspace) const;
    Layout layout() const { return layoutOf(index); }
    // The current workspace (an empty strip when `index` names none).
    const TilingStrip& strip() const;

    // Every workspace, the first first, each in strip order.
    QList<qint64> ids() const;
    void remove(qint64 id);
    // Shows the workspace that holds `id` and focuses it there.
    void activate(qint64 id);
    // The workspace, layout and full-screen commands; the rest goes on to the
    // current strip. What does not apply changes nothing but the full-screen window.
    void act(QStringView command);

    // Frames for the shown windows of the current workspace; the others get none.
    TilingFrames frames(const QRectF& area, double gap) const;

    // The gap between tiles from the stored setting: clamped to 0…36, 12 without one.
    static double gapFrom(std::optional<qint64> setting);
    // The usable area of a display inset by the gap, and below the workspace bar
    // while it is shown.
    static QRectF layoutArea(const QRectF& usable, double gap, bool barShown);

    bool operator==(const TilingDesktop&) const = default;

private:
    TilingStrip* currentStrip();
    bool actOnList(QStringView command, TilingStrip& strip);
};
