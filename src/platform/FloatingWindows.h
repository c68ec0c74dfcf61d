#pragma once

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
