#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QMenu;

// The program's item in the menu bar (on Linux: the tray): an image, an optional
// title beside it, a length in points, a tooltip and a click.
class StatusItem {
public:
    enum class ImagePosition { ImageOnly, ImageLeading };

    virtual ~StatusItem() = default;
    // Puts the item into the status bar with the given length.
    virtual void show(double length) = 0;
    virtual void setLength(double length) = 0;
    virtual void setImage(const QImage& image, const QString& accessibilityDescription) = 0;
    // An empty title shows none.
    virtual void setTitle(const QString& title) = 0;
    virtual void setImagePosition(ImagePosition position) = 0;
    virtual void setFont(const QFont& font) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The item's own menu (the tray's context menu); not owned.
    virtual void setMenu(QMenu* menu) = 0;
    // Called on the main thread with the click's x offset from the item's left edge.
    virtual void setClickHandler(std::function<void(double x)> handler) = 0;
};

StatusItem& statusItem();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimStatusItem.h.
void installStatusItem(std::unique_ptr<StatusItem> backend);
