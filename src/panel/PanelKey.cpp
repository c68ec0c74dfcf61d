/*
 * Turns a Qt key event into a small plain value, so that page key handlers can compare codes
 * without the event itself.
 */
#include "panel/PanelKey.h"

#include <QKeyEvent>

PanelKey PanelKey::from(const QKeyEvent& event)
{
    PanelKey key;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key.code = Return; break;
    case Qt::Key_Escape: key.code = Escape; break;
    case Qt::Key_K: key.code = K; break;
    case Qt::Key_BracketLeft: key.code = BracketLeft; break;
    case Qt::Key_R: key.code = R; break;
    case Qt::Key_Comma: key.code = Comma; break;
    case Qt::Key_Space: key.code = Space; break;
    // Backspace is what becomes Delete; the forward Delete key has no case and ends up as Other.
    case Qt::Key_Backspace: key.code = Delete; break;
    case Qt::Key_Down: key.code = Down; break;
    case Qt::Key_Up: key.code = Up; break;
    default: key.code = Other; break;
    }
    key.command = event.modifiers().testFlag(Qt::ControlModifier);
    key.repeat = event.isAutoRepeat();
    return key;
}
