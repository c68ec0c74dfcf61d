#pragma once

#include <QGraphicsOpacityEffect>
#include <QWidget>

// Draws `view` at `alpha` (a ghost, a pressed tile, a dragged slot); 1 or more
// draws it as it is.
inline void fade(QWidget* view, double alpha)
{
    if (!view)
        return;
    if (alpha >= 1) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(alpha);
    view->setGraphicsEffect(effect);
}
