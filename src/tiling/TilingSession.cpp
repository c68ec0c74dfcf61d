#include "tiling/TilingSession.h"

#include "base/Probe.h"

TilingSession::TilingSession()
{
    probe::note(QStringLiteral("TilingSession"));
}

void TilingSession::key(quint32 id)
{
    probe::note(QStringLiteral("TilingSession.key %1").arg(id));
}

void TilingSession::stop(bool)
{
    probe::note(QStringLiteral("TilingSession.stop"));
    live = false;
    Q_EMIT changed();
}
