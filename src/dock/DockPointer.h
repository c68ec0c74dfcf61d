#pragma once

class QWidget;

// The arrow panels that point from a pop-up at its dock tile.
class DockPointer {
public:
    // Removes and hides the arrows attached to a window.
    static void clear(QWidget* window);
};
