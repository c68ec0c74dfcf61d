#pragma once

#include "dock/ShelfItem.h"

#include <QPointer>
#include <QRectF>

class ShelfStrip;

// What shows an application's windows as a gallery above its dock tile. The
// controller is handed one (the window gallery) and opens and closes it; without
// one there are no previews.
class DockPreviews {
public:
    virtual ~DockPreviews() = default;
    // Shows the windows of the item's application above `anchor` (a screen
    // rectangle: the tile, with the hover lens when it shows). `automatic`: the
    // pointer resting on the tile opened it, not a click.
    virtual void open(const ShelfItem& item, const QRectF& anchor, bool automatic) = 0;
    // Takes the gallery off the screen; nothing when none shows.
    virtual void close() = 0;
    // The gallery's frame on the screen; empty while none shows.
    virtual QRectF frame() const = 0;
};

// The one open preview of the dock, as the controller keeps it.
struct DockPreview {
    ShelfItem item;
    QPointer<ShelfStrip> strip;
    QRectF anchor; // on the screen
    bool automatic = false;
};
