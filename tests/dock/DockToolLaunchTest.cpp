// Running a dock tool: an application opens, a route opens in the panel at the
// tile that shows it, a second click on the page that shows hides the panel, and
// a tool whose plug-in went off does nothing.
#include "base/Defaults.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The controller keeps a pointer to the model and the global app shell points at this fixture's
// recorder, so both are declared before the controller and outlive it.
class DockToolLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearGlobalRegistry();
        setAppShell(&shell);
        simWorkspace().clearCalls();
    }
    // The shelf stops while the recorder is still installed; the global pointer is then reset
    // before the recorder is destroyed with the fixture.
    void TearDown() override
    {
        shelf.stop();
        setAppShell(nullptr);
        clearGlobalRegistry();
    }

    TestEnv env;
    RecordingShell shell;
    Model model;
    ShelfController shelf { &model };
    const ShortcutTool chat { "chat", "chat", "sparkles", "Chat" };
};

TEST_F(DockToolLaunchTest, TheChatToolTogglesThePanelOffOnlyOnTheChatPage)
{
    struct Case {
        bool visible;
        QString route;
        bool hides;
    };
    // Only a visible panel already on the chat page hides. From "clipboard" the visible panel
    // stays and changes to "Chat"; a hidden panel on "Chat" is shown again.
    const Case cases[] = {
        { true, "Chat", true },
        { true, "clipboard", false },
        { false, "Chat", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.toStdString() + (c.visible ? " showing" : " hidden"));
        // The recorder, the model and the shelf are shared by all rows, so each row sets its own
        // starting state.
        shell.calls.clear();
        shell.visible = c.visible;
        model.route = c.route;
        shelf.launchTool(chat, nullptr);
        if (c.hides) {
            EXPECT_EQ(shell.calls, QStringList { "hide" });
        } else {
            // Only the last call must be "show"; others may precede it. With no calls, value(-1)
            // gives an empty string, so the check fails instead of reading out of range.
            EXPECT_EQ(shell.calls.value(shell.calls.size() - 1), "show") << shell.calls.join(", ").toStdString();
            EXPECT_FALSE(shell.calls.contains("hide"));
        }
        EXPECT_EQ(model.route(), "Chat");
        EXPECT_EQ(shell.visible, !c.hides);
    }
}

TEST_F(DockToolLaunchTest, AToolWhosePluginWentOffDoesNothing)
{
    // SetUp emptied the registry, so nothing provides this route, and both the shell and the route
    // must stay untouched.
    const ShortcutTool slack { "slack", "slack", "number", "Slack" };
    model.route = "clipboard";
    shelf.launchTool(slack, nullptr);
    EXPECT_TRUE(shell.calls.isEmpty());
    EXPECT_EQ(model.route(), "clipboard");
}

TEST_F(DockToolLaunchTest, AnApplicationOpensWithoutThePanel)
{
    const QString app = env.path("Applications/Mail.app");
    QDir().mkpath(app);
    shelf.launchTool(ShortcutTool { app, QString(), "app", "Mail" }, nullptr);
    // The launch may be recorded only after launchTool returns, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return simWorkspace().calls().contains("launch " + app); }))
        << simWorkspace().calls().join(", ").toStdString();
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST_F(DockToolLaunchTest, ThePanelOpensAtTheFolderThatHoldsTheTool)
{
    const QString app = env.path("Applications/Mail.app");
    QDir().mkpath(app);
    // One folder with the application first and the chat second. The folder's tile is keyed by its
    // first member, so launching the chat anchors the panel at "tool:" plus the application's
    // path, not at "tool:chat".
    Defaults::standard().setArray("dockGroups", (QJsonArray() << QJsonArray { app, "chat" }));
    ASSERT_FALSE(shelf.shortcuts().isEmpty());
    ShelfStrip strip;
    model.route = "clipboard";
    shelf.launchTool(chat, &strip);
    EXPECT_EQ(shelf.widgetStrip.data(), &strip);
    EXPECT_EQ(shelf.widgetKey, "tool:" + app);
    EXPECT_EQ(shell.calls.value(shell.calls.size() - 1), "show");
}

} // namespace
