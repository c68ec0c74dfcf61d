#pragma once

class QWidget;

// Marks one of the program's own top-level windows as a floating surface before
// it is shown: present on every desktop (workspace), and kept out of taskbars,
// pagers and the window switcher. Does nothing where the window system has no
// such notion (the offscreen platform of tests and the self-check).
void floatOnEveryDesktop(QWidget* window);
