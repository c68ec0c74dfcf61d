#include "tools/api/TrackWindow.h"

QList<TrackWindow> TrackWindow::list(bool)
{
    return {};
}
