// The self-check groups of the dock: its menu commands for a new window, the
// placeholder run and the measured geometry of the system Dock, its quick actions
// and the transcript parser.
#include "agents/ChatTranscript.h"
#include "dock/DockLaunch.h"
#include "dock/DockLease.h"
#include "dock/DockMeter.h"
#include "dock/DockQuickAction.h"
#include "dock/DockSections.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "selfcheck/Packages.h"

#include <QVariantMap>

#include <algorithm>

namespace selfcheck {

namespace {

// Which menu titles ask for a new window, and which bundles get a script.
void dockMenuCommandsTests(Run&)
{
    ENSURE(DockLaunch::priority(QStringLiteral("Neu")) < DockLaunch::priority(QStringLiteral("Neues Fenster")));
    ENSURE(DockLaunch::priority(QStringLiteral("New Window")) == 2);
    for (const char* title : { "New Private Window", "New Message", "Neues privates Fenster" })
        ENSURE(DockLaunch::priority(QString::fromUtf8(title)) == 0);
    ENSURE(!DockLaunch::script(QStringLiteral("unbekannt")));
    ENSURE(DockLaunch::script(QStringLiteral("com.apple.finder")));
    say({ QStringLiteral("Targeted Dock menu commands OK") });
}
const Group dockMenuCommands("DockMenuCommands", dockMenuCommandsTests);

// The segment gaps of the segmented look: two tool folders between plain slots
// make three cuts, and the width they add.
void dockShortcutsTests(Run&)
{
    const QStringList slots { QStringLiteral("a"), QStringLiteral("folder"), QStringLiteral("other"),
        QStringLiteral("b"), QStringLiteral("c") };
    const DockSections sections(slots, { QStringLiteral("folder"), QStringLiteral("other") }, {}, DockLook::segmented);
    ENSURE(sections.extra() == 66);
    ENSURE(sections.cuts.contains(3));
    ENSURE(!sections.cuts.contains(4));
    say({ QStringLiteral("Dock shortcuts inside hit areas with search on either side OK") });
}
const Group dockShortcuts("DockShortcuts", dockShortcutsTests);

QVariantMap tile(const QString& type)
{
    return QVariantMap { { QStringLiteral("tile-type"), type } };
}

// The placeholder run in a fixture's tile list, and the bar's frame over two
// measured Docks.
void dockSlotGeometryTests(Run&)
{
    QVariantList tiles { tile(QStringLiteral("file-tile")), tile(QStringLiteral("directory-tile")) };
    ENSURE(!DockSlot::slot(tiles));
    QVariantList run;
    for (const QString& type : DockSlot::group())
        run.append(tile(type));
    ENSURE(DockSlot::slot(tiles + run) == TileRange({ 2, 9 }));
    ENSURE(!DockSlot::slot(tiles + run + run));

    const DockGeometry a { QRectF(0, 0, 1800, 1169), 1482, 77, 20 };
    const DockGeometry b { QRectF(0, 0, 1800, 1169), 1509, 77, 20 };
    ENSURE(a.minimized() == 0);
    ENSURE(b.minimized() == 1);
    ENSURE(a.frame().right() < 1447);
    ENSURE(b.frame().right() < 1396);
    ENSURE(a.frame().bottom() < a.screen.top() + 77 + 6);
    say({ QStringLiteral("Dock slot, adjacent minimized window and results geometry OK") });
}
const Group dockSlotGeometry("DockSlotGeometry", dockSlotGeometryTests);

// The dock's slot keys of launcher routes and the tool behind one, and the
// transcript parser on a snapshot of a waiting agent.
void quickActionRoutingTests(Run&)
{
    ENSURE(DockQuickAction::key(QStringLiteral("track")) == QStringLiteral("cmd:track"));
    ENSURE(DockQuickAction::key(QStringLiteral("chat")) == QStringLiteral("chat"));
    ENSURE(!DockQuickAction::key(QStringLiteral("agents")));
    ENSURE(!DockQuickAction::key(QStringLiteral("unregistered")));

    ShelfController* shelf = appShell().shelf();
    ENSURE(shelf);
    const std::optional<ShortcutTool> ask = shelf->tool(QStringLiteral("cmd:ask"));
    ENSURE(ask && ask->command == QStringLiteral("ask"));
    ENSURE(!shelf->tool(QStringLiteral("cmd:invalid")));

    const QList<ChatTranscript::Block> blocks = ChatTranscript::parse(
        QStringLiteral("Worked for 3s\n\n› 1. Test\n  2. Option\n[quarnctl] incomplete: older output may be missing"));
    const auto has = [&blocks](ChatTranscript::Kind kind) {
        return std::any_of(blocks.begin(), blocks.end(), [kind](const auto& block) { return block.kind == kind; });
    };
    ENSURE(has(ChatTranscript::Kind::activity) && has(ChatTranscript::Kind::choices));

    say({ QStringLiteral("Quick action routing and terminal snapshot formatting OK") });
}
const Group quickActionRouting("QuickActionRouting", quickActionRoutingTests);

// Every native package's first command is its quick action and its dock tool.
const CommandResolver dockResolves([](Run&, const QString& id, const QString& command) {
    ENSURE(DockQuickAction::key(command) == id);
    ShelfController* shelf = appShell().shelf();
    ENSURE(shelf);
    const std::optional<ShortcutTool> tool = shelf->tool(id);
    ENSURE(tool && tool->command == command);
});

} // namespace

} // namespace selfcheck
