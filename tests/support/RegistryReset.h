#pragma once

#include "plugins/Plugins.h"

// Empties the global plug-in registry's tables, the way a reload of an empty
// plug-in folder leaves them. Tests that fill the tables by hand call it before
// and after.
inline void clearGlobalRegistry()
{
    Plugins& registry = plugins();
    {
        QMutexLocker locker(&registry.lock);
        registry.active.clear();
    }
    registry.commands.clear();
    registry.links.clear();
    registry.actions.clear();
    registry.installed.clear();
}
