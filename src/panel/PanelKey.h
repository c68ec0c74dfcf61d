#pragma once

#include <optional>

class QKeyEvent;

// One key-down event as the panel keyboard sees it: the virtual key code of the
// keys it knows, whether Command is held (Ctrl on Linux, the way Qt maps ⌘ on a
// Mac), and whether the event is an automatic repeat.
struct PanelKey {
    enum Code {
        Other = -1,
        R = 15,
        BracketLeft = 33,
        Return = 36,
        K = 40,
        Comma = 43,
        Space = 49,
        Delete = 51,
        Escape = 53,
        Down = 125,
        Up = 126,
    };

    int code = Other;
    bool command = false;
    bool repeat = false;

    static PanelKey from(const QKeyEvent& event);
};
