#pragma once

#include "selfcheck/Groups.h"

namespace selfcheck {

// The first group function: the catalogue and search checks, the file index, the
// base commands, plug-in discovery and the tracker.
void testV5(const Groups& groups, Run& run);
// The second: the question parser and the dock checks.
void dockTests(const Groups& groups, Run& run);

} // namespace selfcheck
