#include "panel/Shortcut.h"

#include "platform/HotKeys.h"

const QList<Shortcut>& Shortcut::choices()
{
    static const QList<Shortcut> table = {
        { QStringLiteral("⌥ Leertaste"), 49, hotkey::optionKey },
        { QStringLiteral("⌃ ⌥ K"), 40, hotkey::controlKey | hotkey::optionKey },
        { QStringLiteral("⌘ ⇧ Leertaste"), 49, hotkey::cmdKey | hotkey::shiftKey },
        { QStringLiteral("⌥ K"), 40, hotkey::optionKey },
        { QStringLiteral("⌘ Leertaste"), 49, hotkey::cmdKey },
    };
    return table;
}
