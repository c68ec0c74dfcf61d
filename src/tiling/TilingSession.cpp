#include "tiling/TilingSession.h"

TilingSession::TilingSession() = default;

void TilingSession::key(quint32) { }

void TilingSession::stop(bool)
{
    live = false;
    Q_EMIT changed();
}
