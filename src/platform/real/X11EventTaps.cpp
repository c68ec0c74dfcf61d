#include "platform/real/X11EventTaps.h"

std::unique_ptr<EventMonitor> X11EventTaps::monitorScroll(std::function<void(const ScrollEvent&)>)
{
    return nullptr;
}
