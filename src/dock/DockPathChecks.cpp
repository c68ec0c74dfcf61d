// The self-check group of the dock's slot order: tools and applications mixed in
// one saved order, and keys moved within it.
#include "dock/DockPaths.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

namespace selfcheck {

namespace {

void mixedPositionTests(Run&)
{
    const QStringList tools { QStringLiteral("tool:chat"), QStringLiteral("tool:slack") };
    const QStringList apps { QStringLiteral("/A"), QStringLiteral("/B") };
    const QStringList mixed = DockPaths::sequence(apps, tools, apps);
    ENSURE(mixed == (QStringList { "tool:chat", "tool:slack", "/A", "/B" }));
    const QStringList moved = DockPaths::merged(mixed, { QStringLiteral("tool:chat") }, 3);
    ENSURE(moved == (QStringList { "tool:slack", "/A", "tool:chat", "/B" }));
    ENSURE(DockPaths::sequence(moved, tools, apps) == moved);
    ENSURE(DockPaths::sequence(moved, { QStringLiteral("tool:chat") }, { QStringLiteral("/B") })
        == (QStringList { "tool:chat", "/B" }));
    ENSURE(DockPaths::merged(moved, { QStringLiteral("/B") }, 0)
        == (QStringList { "/B", "tool:slack", "/A", "tool:chat" }));
    say({ QStringLiteral("Mixed app and plugin positions OK") });
}
// The first line of its step: the mail's group follows, as the folders' groups
// register in the order of the folders.
const Group mixedPositions("DockAndPlugins", mixedPositionTests);

} // namespace

} // namespace selfcheck
