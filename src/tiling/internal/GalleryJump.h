#pragma once

#include "platform/Accessibility.h"

class TilingSession;

// The window gallery's way into the layout: while the session is live and the
// element is that of a window it arranges (not a floating one), jumps there (no
// summoning) and answers true; otherwise does nothing and answers false.
bool galleryJump(TilingSession& session, const AXElement& element);
