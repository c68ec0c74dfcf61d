#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The visual style of the own dock, from the "dock" plug-in's layout file. Every
// key is required; a missing key, a value of another type, or a value the dock
// cannot use (a preview width of 0 or less, fewer than one card, a negative
// hover time or margin, a number that is not finite) gives no style at all.
struct ShelfStyle {
    QString style;
    qint64 hoverMS = 0; // before hovering over a tile opens its window preview
    qint64 maximumCards = 0; // of the window preview
    double previewWidth = 0;
    double spacing = 0;
    double margin = 0; // above the screen's bottom edge, and the auto-hide edge's height
    double corner = 0;

    bool operator==(const ShelfStyle&) const = default;

    // The style a JSON text describes, none when it describes none.
    static std::optional<ShelfStyle> decode(const QByteArray& json);
    // The style of the active "dock" plug-in; none while it is off or its layout
    // gives none.
    static std::optional<ShelfStyle> installed();
};

// The look of the own dock, stored by its name in "shelfLook".
enum class DockLook { classic, segmented, taskbar };

namespace DockLooks {
// Every look, in the order the settings offer them.
const QList<DockLook>& all();
// "Classic Dock", "Segmented", "Taskbar".
QString rawValue(DockLook look);
// The look of exactly that name (letter case counts); none for any other text.
std::optional<DockLook> fromRawValue(const QString& raw);
} // namespace DockLooks
