#include "tiling/internal/GalleryJump.h"

#include "tiling/TilingSession.h"
#include "tiling/TilingWindow.h"

bool galleryJump(TilingSession& session, const AXElement& element)
{
    if (!session.live())
        return false;
    for (auto it = session.windows.cbegin(); it != session.windows.cend(); ++it) {
        if (it.value()->element != element)
            continue;
        if (session.free.contains(it.key()))
            return false;
        session.jump(it.key(), false);
        return true;
    }
    return false;
}
