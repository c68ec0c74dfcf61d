// The self-check group of the dock's quick actions and the transcript parser.
#include "agents/ChatTranscript.h"
#include "dock/DockQuickAction.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <algorithm>

namespace selfcheck {

namespace {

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

} // namespace

} // namespace selfcheck
