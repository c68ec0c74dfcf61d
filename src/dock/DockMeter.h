#pragma once

#include <QRectF>
#include <QSet>

#include <limits>
#include <optional>

// The measured system Dock, in global coordinates with the origin at the bottom
// left of the main screen (y upwards).
struct DockGeometry {
    QRectF screen; // the full frame of the screen the Dock shows on
    double right = 0; // x of the Dock's right edge
    double height = 0; // above the screen's bottom edge
    double baseSlots = 0; // tile units without minimised windows (DockSlot::baseSlots)

    bool operator==(const DockGeometry&) const = default;

    // One tile unit: (height − 7) × 0.78.
    double unit() const { return (height - 7) * 0.78; }
    // How many extra tiles (minimised windows) stand right of the placeholder run.
    double minimized() const;
    // The frame of the search bar over the placeholder run.
    QRectF frame() const;
};

// Measures the system Dock through its windows: which are the Dock's, and which
// window lies topmost at a few points. Keeps what it found, so that a Dock that
// did not change costs five hit tests. Main thread.
class DockMeter {
public:
    // The Dock's windows at its window level.
    QSet<quint32> dockWindows;
    // When dockWindows was last read (the clock's seconds).
    double renewed = -std::numeric_limits<double>::infinity();
    // The last geometry accepted.
    std::optional<DockGeometry> last;
    // When last's baseSlots was last counted.
    double counted = -std::numeric_limits<double>::infinity();

    // The Dock's geometry on the first screen where it shows and measures
    // plausibly; none when it is hidden, not running or not measurable.
    std::optional<DockGeometry> visible();

private:
    bool onDock(double x, double y);
    void renew(double now);
    std::optional<DockGeometry> measure(const QRectF& frame, const QRectF& visibleFrame, double now);
};
