#pragma once

namespace selfcheck {

// The tiling model's check ("Tiling · columns, tabs, splits, …"): a sample strip
// through the column commands, full screen, workspaces and the split layout, the
// default hot keys, and 1500 key commands that must lose no window.
void tilingTests();

} // namespace selfcheck
