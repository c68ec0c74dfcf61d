#pragma once

#include "plugins/Plugins.h"

// Changes the global plug-in registry's tables the way a test needs them.
template <class Edit> void editRegistry(Edit&& edit)
{
    Plugins::Tables tables = plugins().tablesForTesting();
    edit(tables);
    plugins().setTablesForTesting(std::move(tables));
}

// Empties the global plug-in registry's tables, the way a reload of an empty
// plug-in folder leaves them. Tests that fill the tables by hand call it before
// and after.
inline void clearGlobalRegistry()
{
    plugins().setTablesForTesting({});
}
