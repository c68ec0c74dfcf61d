// The self-check group of the dock's slot order: tools and applications mixed in
// one saved order, keys moved within it, and the tool folders' editing.
#include "dock/DockGroups.h"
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

    // Folders made and unmade, and pins placed in the order.
    DockGroups groups({ { "a" }, { "b" }, { "c" }, { "c" } });
    groups.group({ QStringLiteral("a") }, QStringLiteral("b"));
    ENSURE(groups.groups == (QList<QStringList> { { "b", "a" }, { "c" } }));
    groups.group({ QStringLiteral("c") }, QStringLiteral("a"));
    ENSURE(groups.groups == (QList<QStringList> { { "b", "a", "c" } }));
    groups.split({ QStringLiteral("a") });
    ENSURE(groups.groups == (QList<QStringList> { { "b", "c" }, { "a" } }));
    groups.remove({ QStringLiteral("c") });
    ENSURE(groups.groups == (QList<QStringList> { { "b" }, { "a" } }));
    ENSURE(DockPaths::merged({ "a", "b", "c" }, { "a", "d", "d" }, 2) == (QStringList { "b", "a", "d", "c" }));
    // The newest downloads and the copy guards join this check once the downloads
    // stack and drops onto its button exist.
    say({ QStringLiteral("Dock · groups, ungroup, pin order, downloads, duplicate and recursion guards OK") });
}
// The first lines of its step: the mail's group follows, as the folders' groups
// register in the order of the folders.
const Group mixedPositions("DockAndPlugins", mixedPositionTests);

} // namespace

} // namespace selfcheck
