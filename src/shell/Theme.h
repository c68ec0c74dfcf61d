#pragma once

#include <QColor>

// The two colours of the panel's views.
//
// dvAccent marks the selection, links and the current page title; it follows the
// light or dark appearance of the application's palette at the time it is read.
QColor dvAccent();
// A faint fill for cards, chips and badges: the text colour at 7.5 % opacity.
QColor soft();
// True when the application's palette is a dark one.
bool darkAppearance();
