#pragma once

#include <Qt>

class QWidget;

// Marks one of the program's own top-level windows as a floating surface before
// it is shown: present on every desktop (workspace), and kept out of taskbars,
// pagers and the window switcher. Does nothing where the window system has no
// such notion (the offscreen platform of tests and the self-check).
void floatOnEveryDesktop(QWidget* window);

// Keeps the program's floating windows stacked by level: a window of a higher level
// stays above every shown window of ours with a lower one, also after the window
// manager raised a lower one (a new window, a click). Window managers keep all
// windows that stay on top in one layer, so the order is kept by restacking our own
// whenever the stacking changes. Main thread; a window leaves when it is destroyed.
// Does nothing without an X11 window system.
void setWindowLevel(QWidget* window, int level);

// Keeps a dialog that belongs to `over` (a panel that floats above other windows)
// above it: stays on top, one level higher. Call before the dialog shows. Does
// nothing for a window of no level.
void floatAbove(QWidget* dialog, QWidget* over);

// Whether what the program draws translucent shows translucent: a compositing
// manager owns the screen's _NET_WM_CM selection. Without one the X server shows
// the colour of a translucent pixel as if it were opaque, and a clear one black.
// True where the window system is not X11 (the offscreen platform keeps the alpha).
bool translucentWindows();

// Makes one of the program's own top-level windows a dock bar before it is first
// shown: of the dock type (no frame, above ordinary windows, on every desktop),
// never given the keyboard focus, and reserving no room at the screen's edge (so
// other windows keep the whole screen, and the bar floats over them). Call before
// the window is created (before winId() or show()). `extra`: further flags of the
// window (Qt::WindowTransparentForInput for one the pointer goes through).
void prepareDockWindow(QWidget* window, Qt::WindowFlags extra = {});

// Gives the keyboard to one of the program's dock bars (prepared with
// prepareDockWindow) while text is typed into it: the window system sets its
// input focus on the window directly, since a bar that never accepts the focus is
// never given it by the window manager. Elsewhere the window is made active.
void focusDockWindow(QWidget* window);
