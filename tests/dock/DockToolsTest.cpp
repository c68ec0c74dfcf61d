// The dock's tool model: the tool ids of launcher routes and the tools behind
// them, the stored groups, the one editing operation with its carrying of a
// folder's edge place, and the stored side-folder anchors.
#include "base/Defaults.h"
#include "dock/DockGroups.h"
#include "dock/DockPrefs.h"
#include "dock/DockQuickAction.h"
#include "dock/FolderAnchor.h"
#include "dock/ShelfController.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"
#include "support/dock/DockFakes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Groups = QList<QStringList>;

} // namespace

void PrintTo(const ShortcutTool& tool, std::ostream* out)
{
    *out << "{" << tool.id.toStdString() << ", " << tool.command.toStdString() << ", " << tool.icon.toStdString()
         << ", " << tool.title.toStdString() << "}";
}

namespace {

PluginInfo plugin(
    const QString& id, const QString& name, const QStringList& commands, std::optional<QString> icon = std::nullopt)
{
    PluginInfo info;
    info.id = id;
    info.name = name;
    info.commands = commands;
    info.icon = std::move(icon);
    return info;
}

class DockToolsTest : public ::testing::Test {
protected:
    void SetUp() override { clearGlobalRegistry(); }
    void TearDown() override { clearGlobalRegistry(); }

    // The first-party plug-ins "quarn", "slack" and "dock" installed, `on` of
    // them active; and two script plug-ins, both on: "notes" (commands "notes" and
    // "grep") and "board", whose first command "ask" is taken by the panel and so
    // stands under "board:ask".
    void install(const QStringList& on)
    {
        editRegistry([&on](Plugins::Tables& t) {
            t.active.clear();
            t.installed = { plugin("quarn", "Quarn", { "agents" }), plugin("slack", "Slack", { "slack" }),
                plugin("dock", "Dock-Stil", { "dock" }), plugin("notes", "Notizen", { "notes", "grep" }, "note.text"),
                plugin("board", "Brett", { "ask" }, "../../etc/passwd") };
            for (const PluginInfo& info : std::as_const(t.installed))
                if (on.contains(info.id) || info.id == "notes" || info.id == "board")
                    t.active.insert(info.id, info);
            const PluginInfo& notes = t.installed.at(3);
            const PluginInfo& board = t.installed.at(4);
            t.commands = { { "notes", notes }, { "grep", notes }, { "board:ask", board } };
            t.actions = { { "notes", "note.text", "Notizen", "" }, { "grep", "magnifyingglass", "Durchsuchen", "" },
                { "board:ask", "list.bullet", "Brett", "" } };
        });
    }

    QString bundle(const QString& name)
    {
        const QString path = env.path("Applications/" + name + ".app");
        QDir().mkpath(path);
        return path;
    }

    TestEnv env;
};

TEST_F(DockToolsTest, TheToolIdOfARoute)
{
    struct Case {
        QStringList on;
        const char* route;
        std::optional<QString> id;
    };
    const Case cases[] = {
        { {}, "", std::nullopt },
        { {}, "chat", "chat" },
        { {}, "track", "cmd:track" },
        { {}, "ask", "cmd:ask" },
        { {}, "agents", std::nullopt }, // the Quarn plug-in is off
        { { "quarn" }, "agents", "quarn" }, // its first command
        { {}, "slack", std::nullopt },
        { { "slack" }, "slack", "slack" },
        { { "slack" }, "slackRoom", std::nullopt }, // on, but neither its first command nor in a table
        { {}, "dock", std::nullopt },
        { { "dock" }, "dock", "dock" },
        { {}, "notes", "notes" }, // a plug-in's first command is the plug-in
        { {}, "grep", "cmd:grep" }, // its second one a command tool
        { {}, "board:ask", "board" }, // the last part of the key is its first command
        { {}, "unregistered", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        install(c.on);
        EXPECT_EQ(DockQuickAction::key(c.route), c.id);
    }
}

TEST_F(DockToolsTest, TheToolOfAnId)
{
    const QString mail = bundle("Mail");
    struct Case {
        QStringList on;
        QString id;
        std::optional<ShortcutTool> tool;
    };
    const Case cases[] = {
        { {}, "chat", ShortcutTool { "chat", "chat", "sparkles", "Chat" } },
        { {}, "cmd:ask", ShortcutTool { "cmd:ask", "ask", "bubble.left.and.bubble.right", "KI fragen" } },
        { {}, "cmd:files", ShortcutTool { "cmd:files", "files", "folder", "Dateien" } },
        { {}, "cmd:invalid", std::nullopt },
        { {}, "cmd:chat", std::nullopt }, // the chat is the tool "chat"
        { {}, "cmd:", std::nullopt },
        { {}, "cmd:notes", std::nullopt }, // the plug-in's own tool is "notes"
        { {}, "cmd:grep", ShortcutTool { "cmd:grep", "grep", "magnifyingglass", "Durchsuchen" } },
        { {}, "quarn", std::nullopt },
        { { "quarn" }, "quarn", ShortcutTool { "quarn", "agents", "square.stack.3d.up", "Agenten" } },
        { { "slack" }, "slack", ShortcutTool { "slack", "slack", "number", "Slack" } },
        { { "dock" }, "dock", ShortcutTool { "dock", "dock", "dock.rectangle", "Dock-Stil" } },
        { {}, "dock", std::nullopt },
        { {}, "notes", ShortcutTool { "notes", "notes", "note.text", "Notizen" } },
        // A symbol name with a path in it is refused.
        { {}, "board", ShortcutTool { "board", "board:ask", "puzzlepiece.extension", "Brett" } },
        { {}, "unknown", std::nullopt },
        { {}, mail, ShortcutTool { mail, "", "app", "Mail" } },
        { {}, env.path("Applications/Gone.app"), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        install(c.on);
        EXPECT_EQ(ShelfController::tool(c.id), c.tool);
    }
}

TEST_F(DockToolsTest, GroupingSplittingAndRemoving)
{
    DockGroups model(Groups { { "a" }, { "b" }, { "c" }, { "c" } });
    EXPECT_EQ(model.groups, (Groups { { "a" }, { "b" }, { "c" } }));
    model.group({ "a" }, "b");
    EXPECT_EQ(model.groups, (Groups { { "b", "a" }, { "c" } }));
    model.group({ "c" }, "a");
    EXPECT_EQ(model.groups, (Groups { { "b", "a", "c" } }));
    model.split({ "a" });
    EXPECT_EQ(model.groups, (Groups { { "b", "c" }, { "a" } }));
    model.remove({ "c" });
    EXPECT_EQ(model.groups, (Groups { { "b" }, { "a" } }));

    const DockGroups before = model;
    model.group({ "x" }, "y"); // no group holds "y"
    EXPECT_EQ(model, before);
    model.group({ "b", "a" }, "b"); // the key among the ids
    EXPECT_EQ(model, before);

    EXPECT_EQ(DockGroups(Groups { { "", "a", "a" }, { "" }, { "a", "b" } }).groups, (Groups { { "a" }, { "b" } }));
    EXPECT_EQ(model.ids(), (QStringList { "b", "a" }));
}

TEST_F(DockToolsTest, TheSlotOfAGroup)
{
    EXPECT_EQ(DockGroups::slot({ "/Applications/Mail.app" }), "/Applications/Mail.app");
    EXPECT_EQ(DockGroups::slot({ "/Applications/Mail.app", "chat" }), "tool:/Applications/Mail.app");
    EXPECT_EQ(DockGroups::slot({ "cmd:files" }), "tool:cmd:files");
    EXPECT_EQ(DockGroups::slot({ "chat" }), "tool:chat");
}

TEST_F(DockToolsTest, LoadingAndSavingTheModel)
{
    Defaults& store = Defaults::standard();
    // Nothing stored.
    EXPECT_EQ(DockGroups::load().groups, (Groups { { "chat" }, { "quarn" } }));

    // The example: a folder of Quarn, the file search and Mail, then the chat.
    DockPrefs::dockTools.set(QStringList { "chat", "quarn", "cmd:files" });
    store.setArray("dockGroups",
        QJsonArray { QJsonArray { "quarn", "cmd:files", "/Applications/Mail.app" }, QJsonArray { "chat" } });
    EXPECT_EQ(DockGroups::load().groups, (Groups { { "quarn", "cmd:files", "/Applications/Mail.app" }, { "chat" } }));

    // An id that "dockTools" does not list goes; a listed one that no group holds
    // comes at the end; an application stays though never listed.
    DockPrefs::dockTools.set(QStringList { "chat", "cmd:track" });
    // (An array of one array is built with <<: braces around a single array copy
    // it instead, with some compilers.)
    store.setArray("dockGroups", (QJsonArray() << QJsonArray { "quarn", "/Applications/Mail.app", "chat" }));
    DockGroups model = DockGroups::load();
    EXPECT_EQ(model.groups, (Groups { { "/Applications/Mail.app", "chat" }, { "cmd:track" } }));

    // A group left with one application is not written, and no application is
    // ever listed as a tool.
    model.remove({ "chat" });
    model.save();
    EXPECT_EQ(store.raw("dockGroups").toArray(), (QJsonArray() << QJsonArray { "cmd:track" }));
    EXPECT_EQ(DockPrefs::dockTools.value(), QStringList { "cmd:track" });
    EXPECT_EQ(DockGroups::load().groups, (Groups { { "cmd:track" } }));

    // Every tool removed: stored empty, and the default no longer applies.
    DockGroups().save();
    EXPECT_TRUE(DockPrefs::dockTools.present());
    EXPECT_EQ(DockGroups::load().groups, Groups {});

    // Values of the wrong type: "dockTools" counts as absent, "dockGroups" as empty.
    store.setString("dockTools", "chat");
    store.setArray("dockGroups", (QJsonArray() << QJsonArray { "quarn", 3 }));
    EXPECT_EQ(DockGroups::load().groups, (Groups { { "chat" }, { "quarn" } }));
}

TEST_F(DockToolsTest, TheTilesTheStripsDraw)
{
    install({});
    const QString mail = bundle("Mail");
    DockPrefs::dockTools.set(QStringList { "chat", "quarn", "cmd:track", "notes" });
    Defaults::standard().setArray(
        "dockGroups", QJsonArray { QJsonArray { "quarn", mail }, QJsonArray { "cmd:track", "chat" } });
    CallLog log;
    FakeShelf shelf(log);
    // With the Quarn plug-in off its folder holds Mail alone: an application
    // tile, no tool tile.
    const QList<QList<ShortcutTool>> tiles = shelf.shortcuts();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0].size(), 2);
    EXPECT_EQ(tiles[0][0].id, "cmd:track");
    EXPECT_EQ(tiles[0][1].id, "chat");
    EXPECT_EQ(tiles[1], (QList<ShortcutTool> { *ShelfController::tool("notes") }));

    // Switched on, the Quarn tool comes back at its place.
    install({ "quarn" });
    ASSERT_EQ(shelf.shortcuts().size(), 3);
    EXPECT_EQ(shelf.shortcuts()[0].first().id, "quarn");
}

class EditToolsTest : public DockToolsTest {
protected:
    void SetUp() override
    {
        DockToolsTest::SetUp();
        DockPrefs::dockTools.set(QStringList { "a", "b", "c" });
        DockGroups(Groups { { "a", "b", "c" } }).save();
        shelf.strips = { &strip };
        log.listen();
    }
    void TearDown() override
    {
        shelf.strips.clear();
        DockToolsTest::TearDown();
    }

    FolderAnchor left { "DP-1", false, 0.25, std::nullopt, std::nullopt };
    CallLog log;
    FakeShelf shelf { log };
    FakeShelfStrip strip { log };
};

TEST_F(EditToolsTest, AFolderRenamedTakesItsPlaceAtTheEdgeAlong)
{
    shelf.setFolderAnchors({ { "tool:a", left } });
    shelf.active = true;
    shelf.editTools([](DockGroups& model) { model.remove({ "a" }); });
    EXPECT_EQ(DockGroups::load().groups, (Groups { { "b", "c" } }));
    EXPECT_EQ(shelf.folderAnchors(), (QMap<QString, FolderAnchor> { { "tool:b", left } }));
    EXPECT_EQ(log.take(),
        (QStringList { "ShelfController.closeStack", "ShelfController.closeStack", "ShelfStrip.populate" }));
    shelf.active = false;

    // Down to one tool, it is no folder: the anchor is forgotten.
    shelf.editTools([](DockGroups& model) { model.remove({ "b" }); });
    EXPECT_EQ(DockGroups::load().groups, (Groups { { "c" } }));
    EXPECT_TRUE(shelf.folderAnchors().isEmpty());
    EXPECT_EQ(log.take(), QStringList { "ShelfController.closeStack" }); // off: nothing rebuilt
}

TEST_F(EditToolsTest, ANewNameWithAnAnchorOfItsOwnKeepsIt)
{
    const FolderAnchor right { "DP-2", true, 0.5, std::nullopt, std::nullopt };
    shelf.setFolderAnchors({ { "tool:a", left }, { "tool:b", right } });
    shelf.editTools([](DockGroups& model) { model.remove({ "a" }); });
    EXPECT_EQ(shelf.folderAnchors(), (QMap<QString, FolderAnchor> { { "tool:b", right } }));

    // A folder that keeps its first id keeps its anchor.
    shelf.setFolderAnchors({ { "tool:b", right } });
    shelf.editTools([](DockGroups& model) {
        model.remove({ "c" });
        model.groups.first().append("d");
    });
    EXPECT_EQ(shelf.folderAnchors(), (QMap<QString, FolderAnchor> { { "tool:b", right } }));
}

TEST_F(EditToolsTest, TheSelfCheckAnchorsLeaveTheSettingsAlone)
{
    shelf.testAnchors = QMap<QString, FolderAnchor> { { "tool:a", left } };
    shelf.editTools([](DockGroups& model) { model.remove({ "a" }); });
    EXPECT_EQ(*shelf.testAnchors, (QMap<QString, FolderAnchor> { { "tool:b", left } }));
    EXPECT_FALSE(DockPrefs::dockFolderAnchors.present());
}

TEST(FolderAnchorTest, TheStoredForm)
{
    TestEnv env;
    const FolderAnchor alone { "DP-1", true, 0.25, std::nullopt, std::nullopt };
    const QJsonObject written = QJsonDocument::fromJson(FolderAnchor::encode({ { "tool:chat", alone } })).object();
    EXPECT_EQ(written.value("tool:chat").toObject(),
        (QJsonObject { { "screen", "DP-1" }, { "right", true }, { "height", 0.25 } }));

    const FolderAnchor grouped { "DP-1", false, 1, "6B1C2A8E-0000-4000-8000-000000000001", 2 };
    const QMap<QString, FolderAnchor> map { { "tool:chat", alone }, { "/Applications/Mail.app", grouped } };
    EXPECT_EQ(FolderAnchor::decode(FolderAnchor::encode(map)), map);

    // One bad member spoils the whole map.
    for (const char* json : {
             R"({"a":{"screen":"x","right":true,"height":0.5},"b":{"screen":"x","right":true}})",
             R"({"a":{"screen":"x","right":"yes","height":0.5}})",
             R"({"a":{"screen":"x","right":true,"height":0.5,"rank":1.5}})",
             R"({"a":{"screen":"x","right":true,"height":0.5,"segment":7}})",
             R"({"a":[]})",
             R"([])",
             "nicht json",
         }) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(FolderAnchor::decode(json).isEmpty());
    }

    // Through the controller: the setting, untouched when no anchor was forgotten.
    CallLog log;
    FakeShelf shelf(log);
    EXPECT_TRUE(shelf.folderAnchors().isEmpty());
    shelf.setFolderAnchors(map);
    EXPECT_EQ(shelf.folderAnchors(), map);
    Defaults::standard().setData("dockFolderAnchors", "kaputt");
    shelf.forgetFolder("tool:chat");
    EXPECT_EQ(DockPrefs::dockFolderAnchors.value(), QByteArray("kaputt"));
}

TEST(FolderAnchorTest, ADropNearAnEdge)
{
    // A usable area from y 100 to 900 (Qt's y downwards), its middle at 500.
    const QRectF area(0, 100, 1600, 800);
    struct Case {
        QPointF point;
        bool right;
        double height;
    };
    const Case cases[] = {
        { { 800, 500 }, true, 0.5 }, // on the middle line: the right edge
        { { 799, 478 }, false, 0.5 }, // 22 points above the middle snaps to it
        { { 10, 477 }, false, 423.0 / 800 }, // 23 points above does not
        { { 10, 522 }, false, 0.5 }, { { 10, 950 }, false, 0 }, // below the area
        { { 1500, 20 }, true, 1 }, // above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.y());
        const FolderAnchor anchor = FolderAnchor::drop(c.point, area, "DP-1");
        EXPECT_EQ(anchor.right, c.right);
        EXPECT_DOUBLE_EQ(anchor.height, c.height);
        EXPECT_EQ(anchor.screen, "DP-1");
        EXPECT_FALSE(anchor.segment || anchor.rank);
    }
}

TEST(FolderAnchorTest, PlacingAFolderOnItsEdge)
{
    const QRectF area(0, 100, 1600, 800); // bottom at 900
    const FolderAnchor middle { "DP-1", true, 0.5, std::nullopt, std::nullopt };
    // Without a length a square, 7 points in from the right edge, centred.
    EXPECT_EQ(middle.place(area, 60, {}, std::nullopt), QRectF(1533, 470, 60, 60));
    // At the bottom and the top, 7 points inside.
    const FolderAnchor bottom { "DP-1", false, 0, std::nullopt, std::nullopt };
    const FolderAnchor top { "DP-1", false, 1, std::nullopt, std::nullopt };
    EXPECT_EQ(bottom.place(area, 60, {}, 200), QRectF(7, 693, 60, 200));
    EXPECT_EQ(top.place(area, 60, {}, 200), QRectF(7, 107, 60, 200));
    // An area shorter than the length and both margins holds none.
    EXPECT_TRUE(middle.place(area, 60, {}, 786));
    EXPECT_FALSE(middle.place(area, 60, {}, 787));

    // A folder where this one would go: just above or below it, 6 points apart,
    // whichever is nearer; equally near, below.
    const QRectF other(1533, 450, 60, 100);
    EXPECT_EQ(middle.place(area, 60, { other }, 100), QRectF(1533, 556, 60, 100)) << "a tie goes below";
    const FolderAnchor higher { "DP-1", true, 0.52, std::nullopt, std::nullopt };
    EXPECT_EQ(higher.place(area, 60, { other }, 100), QRectF(1533, 344, 60, 100));
    // No room on either side of it.
    const QRectF tall(1533, 150, 60, 700);
    EXPECT_FALSE(middle.place(area, 60, { tall }, 100));
}

} // namespace
