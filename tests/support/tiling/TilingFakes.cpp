/*
 * Records key presses and stops of the tiling session before the real session handles them. The
 * registered step puts the fake into the quick tools first and then relays it, as the relay takes
 * the stored object.
 */
#include "support/tiling/TilingFakes.h"

#include "support/tools/ToolFakes.h"

FakeTiling::FakeTiling(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("TilingSession"));
}

void FakeTiling::key(quint32 id)
{
    log_.add(QStringLiteral("TilingSession.key %1").arg(id));
    TilingSession::key(id);
}

void FakeTiling::stop(bool wait)
{
    log_.add(QStringLiteral("TilingSession.stop"));
    TilingSession::stop(wait);
}

namespace {
const FakesRegistration tilingFakes([](FeatureFakes& fakes, CallLog& log) {
    fakes.tools("tiling", [&log](QuickTools& t) {
        t.tiling = makeOwned<TilingSession, FakeTiling>(log);
        relay(t, t.tiling.get());
    });
});
} // namespace
