// Tool folders made and unmade by dragging, the tiles' menus and Alt-clicks, and
// the gap's slide under the desktop's reduced motion: the arithmetic as tables,
// the rest on strips as the controller builds them, driven by mouse events.
#include "dock/DockGrouping.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/DockToolTile.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/StripViews.h"
#include "panel/Model.h"
#include "platform/Motion.h"
#include "platform/sim/SimWorkspace.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace {

using Groups = QList<QStringList>;

// The table calls combine() with plain lists, so no strip or saved setting takes part. A filled
// saved order is the one that gets edited, and an empty one is replaced by the strip's slots. The
// dragged slot leaves the list and the target's slot stays in place under the key "tool:" plus the
// target's id.
TEST(DockGroupingTest, CombiningRenamesTheTargetsSlotAndKeepsTheApplications)
{
    const QString mail = "/usr/share/applications/mail.desktop";
    const QString notes = "/usr/share/applications/notes.desktop";
    struct Case {
        const char* name;
        QStringList ids;
        QString target;
        QStringList slots;
        QStringList saved;
        QStringList pins;
        QStringList order;
        QStringList pinsAfter;
        QString folder;
    };
    // In the first row "/elsewhere.desktop" is in the saved order but not among the slots, and it
    // must survive the edit. In the second row the pins go from none to { mail }: an application
    // put into a folder becomes pinned as well. In the third row the application's slot, notes,
    // turns into "tool:" + notes, because it now stands for a folder.
    const Case cases[] = {
        { "the chat onto Quarn", { "chat" }, "quarn", { "tool:quarn", "tool:chat", mail },
            { "tool:quarn", "tool:chat", mail, "/elsewhere.desktop" }, { mail },
            { "tool:quarn", mail, "/elsewhere.desktop" }, { mail }, "tool:quarn" },
        { "an application onto a tool", { mail }, "cmd:files", { "tool:cmd:files", mail, "dock:trash" }, {}, {},
            { "tool:cmd:files", "dock:trash" }, { mail }, "tool:cmd:files" },
        { "a tool onto an application", { "chat" }, notes, { notes, "tool:chat" }, { notes, "tool:chat" }, { notes },
            { "tool:" + notes }, { notes }, "tool:" + notes },
        { "a folder onto a folder", { "cmd:track", "chat" }, "quarn", { "tool:cmd:track", "tool:quarn" }, {}, {},
            { "tool:quarn" }, {}, "tool:quarn" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DockGrouping::Combined> result
            = DockGrouping::combine(c.ids, c.target, c.slots, c.saved, c.pins);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->order, c.order);
        EXPECT_EQ(result->pins, c.pinsAfter);
        EXPECT_EQ(result->folder, c.folder);
    }
    // Nothing dragged gives no result, and neither does a target that is itself among the dragged
    // ids, so callers have to check the optional before they use it.
    EXPECT_FALSE(DockGrouping::combine({}, "quarn", { "tool:quarn" }, {}, {}));
    EXPECT_FALSE(DockGrouping::combine({ "quarn", "chat" }, "quarn", { "tool:quarn" }, {}, {}));

    // The model: a target it does not hold yet becomes a group first.
    const DockGroups model(Groups { { "chat" }, { "quarn" } });
    // The chat leaves its old group { "chat" }, which is then empty and disappears, and joins
    // behind "quarn". The target stays first, and the first id is what names the folder's slot.
    EXPECT_EQ(DockGrouping::combined(model, { "chat" }, "quarn").groups, (Groups { { "quarn", "chat" } }));
    // The new group for notes is appended at the end of the model, and the chat then joins it as
    // the second member.
    EXPECT_EQ(DockGrouping::combined(model, { "chat" }, notes).groups, (Groups { { "quarn" }, { notes, "chat" } }));
}

// The folder { a, b, c } shows on the strip as the single slot "tool:a", named after its first
// member. Taking members out therefore has to place their new slots and, when "a" itself leaves,
// also give the folder a new key.
TEST(DockGroupingTest, ExtractingPlacesTheSlotsAndCarriesTheSegment)
{
    const QString held = "drop:8E0C";
    const DockGroups model(Groups { { "a", "b", "c" }, { "x" } });
    struct Case {
        const char* name;
        QStringList ids;
        std::optional<qsizetype> index;
        QStringList order;
    };
    const QStringList slots { "tool:x", "tool:a", "/y.desktop" };
    // Without an index the new slots go right behind the folder. In the first row the rest { b, c
    // } takes over the place of "tool:a" as "tool:b", and "tool:a" follows as a single tool. An
    // index counts positions on the strip, so 3 puts "tool:b" behind all three slots. When the
    // whole folder is emptied, the slots follow the order of the passed ids, c, a, b, and not the
    // order inside the folder.
    const Case cases[] = {
        { "the first member, after the folder", { "a" }, std::nullopt, { "tool:x", "tool:b", "tool:a", "/y.desktop" } },
        { "a later member", { "c" }, std::nullopt, { "tool:x", "tool:a", "tool:c", "/y.desktop" } },
        { "at the strip's end", { "b" }, 3, { "tool:x", "tool:a", "/y.desktop", "tool:b" } },
        { "at the front", { "b" }, 0, { "tool:b", "tool:x", "tool:a", "/y.desktop" } },
        { "every member", { "c", "a", "b" }, std::nullopt, { "tool:x", "tool:c", "tool:a", "tool:b", "/y.desktop" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DockGrouping::Extracted> result
            = DockGrouping::extract(c.ids, model, slots, { "tool:a", "tool:gone" }, { { "tool:a", held } }, c.index);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->order.mid(0, c.order.size()), c.order);
        // The saved order passed in is { "tool:a", "tool:gone" }. Entries that are not on the
        // strip are kept behind the visible slots, so "tool:gone" ends up last, while "tool:a"
        // must not be added a second time.
        EXPECT_EQ(result->order.mid(c.order.size()), QStringList { "tool:gone" }) << "the old folder slot goes";
    }
    // Named anew after "b", the folder keeps its held segment; the old entry stays.
    const auto renamed = DockGrouping::extract({ "a" }, model, slots, {}, { { "tool:a", held } }, std::nullopt);
    // The segments are optional and are set when the folder's key changes. The check comes first
    // because the next two lines dereference them.
    ASSERT_TRUE(renamed && renamed->segments);
    EXPECT_EQ(renamed->segments->value("tool:b"), held);
    EXPECT_EQ(renamed->segments->value("tool:a"), held);
    EXPECT_FALSE(DockGrouping::extract({ "b" }, model, slots, {}, { { "tool:a", held } }, std::nullopt)->segments)
        << "still named after a: nothing to carry";
    // Both members of a two-member folder stand where it stood.
    const DockGroups pair(Groups { { "a", "b" } });
    EXPECT_EQ(DockGrouping::extract({ "a", "b" }, pair, { "tool:a", "/y.desktop" }, {}, {}, std::nullopt)->order,
        (QStringList { "tool:a", "tool:b", "/y.desktop" }));
    EXPECT_FALSE(DockGrouping::extract({ "x" }, model, slots, {}, {}, std::nullopt)) << "x is in no folder";
    EXPECT_FALSE(DockGrouping::extract({}, model, slots, {}, {}, std::nullopt));
}

// A strip with the chat, the tracker and the files tools, a folder of Quarn and
// the grep tool, and two running applications.
class DockGroupingStripTest : public ::testing::Test {
protected:
    // The order of the steps matters: the desktop files, the running applications and the settings
    // are in place before start(), so that the strip built there already shows them. The global
    // opener is saved before a test can replace it.
    void SetUp() override
    {
        setAppShell(&shell);
        // The program's own opener of stacks comes back after the test.
        opener = ShelfController::folderStack();
        for (int i = 0; i < 2; ++i) {
            env.write(QStringLiteral("app%1.desktop").arg(i),
                QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nExec=true\n").arg(i).toUtf8());
            RunningApp app;
            app.pid = 800 + i;
            app.name = QStringLiteral("App %1").arg(i);
            app.bundleId = QStringLiteral("local.test.app%1").arg(i);
            // A tile of an application is found by this path, which also serves as its id in
            // groups and pins. The "this->" is needed because the local variable app hides the
            // method of the same name.
            app.bundlePath = this->app(i);
            simWorkspace().addApp(app);
        }
        DockPrefs::shelfLook.set(QStringLiteral("Segmented"));
        DockPrefs::dockTools.set({ "chat", "cmd:track", "cmd:files", "cmd:jobs", "cmd:apps" });
        // Five tools in four groups give four tool slots. The folder of cmd:jobs and cmd:apps
        // appears once, as "tool:cmd:jobs", after its first member.
        DockGroups(Groups { { "chat" }, { "cmd:track" }, { "cmd:files" }, { "cmd:jobs", "cmd:apps" } }).save();
        shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
        // strip() takes the first element without a check, so an empty list has to stop the test
        // here. A fatal failure in SetUp keeps the test body from running, while TearDown still
        // runs.
        ASSERT_FALSE(shelf.strips.isEmpty());
        ASSERT_TRUE(strip().slots.mid(0, 4)
            == (QStringList { "tool:chat", "tool:cmd:track", "tool:cmd:files", "tool:cmd:jobs" }))
            << strip().slots.join(' ').toStdString();
    }
    // The motion override, the opener and the shell pointer outlive the fixture, so they are put
    // back here for the next test. The shelf stops while the shell is still registered, and the
    // pointer is cleared before the shell member is destroyed.
    void TearDown() override
    {
        overrideReduceMotion(std::nullopt);
        ShelfController::folderStack() = opener;
        shelf.stop();
        setAppShell(nullptr);
    }
    std::function<QWidget*(ShelfStrip*, const QString&, const QRectF&, const QList<ShortcutTool>&)> opener;
    ShelfStrip& strip() { return *shelf.strips.first(); }
    QString app(int i) { return env.path(QStringLiteral("app%1.desktop").arg(i)); }
    // Gives null both for an unknown key and for a tile of another kind, such as an application's.
    // Rebuilding the strip replaces its tiles, so look a tile up again after a change instead of
    // keeping the old pointer.
    DockToolTile* toolTile(const QString& key) { return qobject_cast<DockToolTile*>(strip().tile(key)); }
    static QRectF screenFrame(QWidget* view) { return QRectF(QPointF(view->mapToGlobal(QPoint(0, 0))), view->size()); }
    // Separators are written as a dash, so that one joined string checks the texts, their order
    // and the grouping of a menu at once.
    static QStringList titles(QMenu* menu)
    {
        QStringList list;
        for (QAction* action : menu->actions())
            list.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        return list;
    }
    // Compares the whole text, including a trailing " …", and returns the first match or null.
    // Tests that trigger an entry without checking it first rely on the text being exact.
    static QAction* entry(QMenu* menu, const QString& title)
    {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    // Sends one mouse event to a view at a point on the screen.
    static void send(
        QWidget* to, QEvent::Type type, QPointF global, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
    {
        // The local position is worked out for each event, since the view may have moved since the
        // last one while the screen position is what the test means.
        const QPointF local = to->mapFromGlobal(global);
        // Qt's convention for a move is that no button changed, while the held ones are in the
        // second set. A press or a release names the left button as the one that changed.
        QMouseEvent event(
            type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
        // The event goes straight to the given view, wherever the pointer is. All events of one
        // gesture must therefore go to the view that was pressed, even when the point lies over
        // another tile.
        QApplication::sendEvent(to, &event);
    }
    // Presses a view, carries it to `to` on the screen and lets go there.
    static void drag(QWidget* view, QPointF to, Qt::KeyboardModifiers modifiers = {}, bool release = true)
    {
        // The start is read once, before the press, so the path stays straight even if the tile
        // shifts on the way. From 100 to 180 the moves go to 120, 140, 160 and 180, so the last
        // one lands exactly on the goal.
        const QPointF from = screenFrame(view).center();
        send(view, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        for (int n = 1; n <= 4; ++n)
            send(view, QEvent::MouseMove, from + (to - from) * n / 4, Qt::LeftButton, modifiers);
        // With release set to false the button stays down and the drag goes on, so the caller can
        // look at the state in between and has to send the release itself.
        if (release)
            send(view, QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
    }
    // Press and release share one point with no move between them, so the gesture cannot turn into
    // a drag.
    static void click(QWidget* view, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF at = screenFrame(view).center();
        send(view, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
        send(view, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
    }

    // Members are destroyed in reverse order. The shelf holds a pointer to the model and so has to
    // stay below it, and the environment with its files goes last.
    TestEnv env;
    RecordingShell shell;
    Model model;
    ShelfController shelf { &model };
};

// The target area leaves out 26 % of the width on the left and right and 17 % of the height at the
// top and bottom. The points lie half a pixel on either side of these borders: for a tile 50 wide
// starting at 100 the left border is 113, so 113.5 hits and 112.5 misses.
TEST_F(DockGroupingStripTest, OnlyTheMiddleOfATileIsAGroupingTarget)
{
    DockToolTile* files = toolTile("tool:cmd:files");
    ASSERT_TRUE(files);
    // The borders are measured on a QRectF, whose right() and bottom() are exactly left plus width
    // and top plus height. With an integer QRect they would be one less, and the half-pixel points
    // would fall on the wrong side.
    const QRectF f = screenFrame(files);
    const double cy = f.center().y();
    const double cx = f.center().x();
    struct Case {
        QPointF point;
        bool target;
    };
    const Case cases[] = {
        { { cx, cy }, true },
        { { f.left() + 0.26 * f.width() + 0.5, cy }, true },
        { { f.left() + 0.26 * f.width() - 0.5, cy }, false },
        { { f.right() - 0.26 * f.width() - 0.5, cy }, true },
        { { f.right() - 0.26 * f.width() + 0.5, cy }, false },
        { { cx, f.top() + 0.17 * f.height() + 0.5 }, true },
        { { cx, f.top() + 0.17 * f.height() - 0.5 }, false },
        { { cx, f.bottom() - 0.17 * f.height() + 0.5 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        // The answer is the bare id, "cmd:files", without the "tool:" prefix of the slot key. For
        // an application the id and the slot key are the same path.
        EXPECT_EQ(
            strip().groupTarget(c.point, { "chat" }), c.target ? std::optional<QString>("cmd:files") : std::nullopt);
    }
    // The dragged tile itself is never its own target; an application tile is one.
    EXPECT_EQ(strip().groupTarget(f.center(), { "cmd:files" }), std::nullopt);
    QWidget* first = strip().tile(app(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(strip().groupTarget(screenFrame(first).center(), { "chat" }), app(0));
    // A single tool in a held segment takes the dragged tool into its segment instead.
    QMap<QString, QString> segments { { "tool:cmd:files", "drop:1" } };
    DockPrefs::shelfSegments.set(segments);
    // The strip has to be filled again for the new segment to count, and the tile is looked up
    // afterwards because the old pointer may no longer be valid.
    strip().populate();
    EXPECT_EQ(strip().groupTarget(screenFrame(toolTile("tool:cmd:files")).center(), { "chat" }), std::nullopt);
}

TEST_F(DockGroupingStripTest, DraggingAToolOntoAnotherGroupsThemAndAltMovesItInstead)
{
    DockToolTile* chat = toolTile("tool:chat");
    DockToolTile* files = toolTile("tool:cmd:files");
    ASSERT_TRUE(chat && files);
    // While carried over the middle of the files tool, its plate is marked and no gap shows.
    drag(chat, screenFrame(files).center(), {}, false);
    // A marked target and an open gap exclude each other: the first announces grouping, the second
    // a move. The half-transparent ghost leaves the marked plate visible beneath it.
    EXPECT_TRUE(files->targeted());
    EXPECT_EQ(strip().highlightedGroup, "cmd:files");
    EXPECT_EQ(strip().previewGap, std::nullopt);
    EXPECT_NEAR(strip().ghost()->windowOpacity(), 0.5, 0.01);
    const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(strip().dockPanel()->grab().save(shots + "/DockGroupingTest-target.png"));
    // With Alt the mark goes and the gap shows.
    send(chat, QEvent::MouseMove, screenFrame(files).center() + QPointF(1, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_FALSE(files->targeted());
    EXPECT_TRUE(strip().previewGap);
    // This move without Alt brings the drag back to grouping before the button is let go, so that
    // the drop makes a folder and not a move.
    send(chat, QEvent::MouseMove, screenFrame(files).center(), Qt::LeftButton);
    send(chat, QEvent::MouseButtonRelease, screenFrame(files).center(), Qt::NoButton);

    // The chat was alone in the first group. That group is gone after the drop, so the tracker's
    // moves to the front, and the new folder lists the target before the dragged tool.
    EXPECT_EQ(DockGroups::load().groups.first(), (QStringList { "cmd:track" }));
    EXPECT_TRUE(DockGroups::load().groups.contains(QStringList({ "cmd:files", "chat" })));
    EXPECT_FALSE(strip().slots.contains("tool:chat"));
    // The files tool stood at index 2, behind the chat and the tracker. With the chat's slot gone
    // the same place is index 1.
    EXPECT_EQ(strip().slots.indexOf("tool:cmd:files"), 1) << "the folder keeps the target's place";
    EXPECT_FALSE(DockPrefs::shelfOrder.value().contains("tool:chat"));

    // An Alt-drop onto the middle of another tool moves it into a segment of its own.
    DockToolTile* track = toolTile("tool:cmd:track");
    DockToolTile* grep = toolTile("tool:cmd:jobs");
    ASSERT_TRUE(track && grep);
    drag(track, screenFrame(grep).center() + QPointF(2, 0), Qt::AltModifier);
    EXPECT_TRUE(DockGroups::load().groups.contains(QStringList { "cmd:track" })) << "not grouped";
    // A slot without an entry counts as being in "main", so the default makes a missing entry fail
    // the check just like an unchanged one.
    EXPECT_NE(DockPrefs::shelfSegments.value().value("tool:cmd:track", "main"), "main");
}

TEST_F(DockGroupingStripTest, DroppingAnApplicationOntoAToolKeepsItInTheFolder)
{
    QWidget* first = strip().tile(app(0));
    DockToolTile* track = toolTile("tool:cmd:track");
    ASSERT_TRUE(first && track);
    drag(first, screenFrame(track).center());
    // The application joins under its desktop file's path, behind the tool that was the target, so
    // the folder keeps the slot key "tool:cmd:track".
    EXPECT_TRUE(DockGroups::load().groups.contains(QStringList({ "cmd:track", app(0) })));
    EXPECT_TRUE(DockPrefs::shelfPins.value().contains(app(0)));
    EXPECT_FALSE(strip().slots.contains(app(0))) << "it shows in the folder, not as a tile of its own";
    ASSERT_TRUE(toolTile("tool:cmd:track"));
    EXPECT_EQ(toolTile("tool:cmd:track")->tools.size(), 2);

    // "Ordner auflösen" gives both their slots back, after the folder's place.
    std::unique_ptr<QMenu> menu(toolTile("tool:cmd:track")->contextMenu());
    QAction* split = entry(menu.get(), "Ordner auflösen");
    ASSERT_TRUE(split);
    split->trigger();
    // The tracker was the folder's first member and so keeps the same key and place when the
    // folder is undone. The application's slot has to follow directly behind it.
    const qsizetype at = strip().slots.indexOf("tool:cmd:track");
    ASSERT_GE(at, 0);
    EXPECT_EQ(strip().slots.value(at + 1), app(0));
    EXPECT_TRUE(DockGroups::load().groups.contains(QStringList { "cmd:track" }));
}

TEST_F(DockGroupingStripTest, AClickOpensTheFoldersStackAndASecondClickClosesIt)
{
    QList<QString> opened;
    // The opener is a replaceable global function. This one notes the key it was called with and
    // returns an empty widget, so the opening and closing can be tested without the real stack.
    ShelfController::folderStack()
        = [&opened](ShelfStrip*, const QString& key, const QRectF&, const QList<ShortcutTool>&) {
              opened.append(key);
              return new QWidget;
          };
    DockToolTile* folder = toolTile("tool:cmd:jobs");
    ASSERT_TRUE(folder);
    click(folder);
    ASSERT_TRUE(shelf.stack);
    EXPECT_EQ(shelf.stackKey, "cmd:jobs");
    EXPECT_EQ(opened, QList<QString> { "cmd:jobs" });
    // A guarded pointer turns null when the first stack is deleted. With a plain pointer the later
    // comparison could fail by chance if the new widget were given the same address.
    QPointer<QWidget> first = shelf.stack;
    click(folder);
    EXPECT_FALSE(shelf.stack) << "a second click closes it";
    click(folder);
    EXPECT_TRUE(shelf.stack);
    EXPECT_NE(shelf.stack, first);
    // Three clicks, two openings: the closing click in the middle must not call the opener.
    EXPECT_EQ(opened.size(), 2);
    // Without the stacks nothing opens, and nothing pretends to.
    ShelfController::folderStack() = {};
    click(folder);
    EXPECT_FALSE(shelf.stack);
}

TEST_F(DockGroupingStripTest, AltClickExpandsTheWidgetUnlessWidgetsAreOff)
{
    QWidget* first = strip().tile(app(0));
    ASSERT_TRUE(first);
    // Starting from an empty list lets the later check prove that the Alt-clicks themselves asked
    // nothing of the workspace.
    simWorkspace().clearCalls();
    click(first, Qt::AltModifier);
    EXPECT_EQ(shelf.temporaryWidget, app(0));
    EXPECT_TRUE(strip().widgetFrames.contains(app(0)));
    // The tile's view was made anew with the strip: the second click goes to the new one.
    click(strip().tile(app(0)), Qt::AltModifier);
    EXPECT_EQ(shelf.temporaryWidget, std::nullopt) << "a second Alt-click folds the shown widget";
    EXPECT_EQ(simWorkspace().calls(), QStringList()) << "no click rules ran";
    DockToolTile* chat = toolTile("tool:chat");
    click(chat, Qt::AltModifier);
    EXPECT_EQ(shelf.temporaryWidget, "tool:chat");
    // A plain click on the chat would bring up the panel, so a hidden shell shows that the
    // Alt-click took the other path.
    EXPECT_FALSE(shell.visible);

    // With the widgets off an Alt-click is a plain click.
    shelf.temporaryWidget.reset();
    DockPrefs::dockWidgetsOff.set(true);
    click(strip().tile(app(0)), Qt::AltModifier);
    EXPECT_FALSE(shelf.temporaryWidget);
    EXPECT_TRUE(simWorkspace().calls().join(' ').contains(app(0))) << simWorkspace().calls().join('|').toStdString();
    click(toolTile("tool:chat"), Qt::AltModifier);
    EXPECT_TRUE(shell.visible);
    EXPECT_EQ(model.route(), "Chat");
}

TEST_F(DockGroupingStripTest, TheTilesMenusOfferWhatTheirKindAllows)
{
    const QString kept = env.path("kept.desktop");
    env.write("kept.desktop", "[Desktop Entry]\nType=Application\nName=Kept\nExec=true\n");
    DockPrefs::shelfPins.set({ kept });
    // The twin shares the path and bundle id of App 1 and differs in its pid, 811 instead of 801.
    // Both stand behind one tile, whose menu then offers to quit all instances.
    RunningApp twin;
    twin.pid = 811;
    twin.name = "App 1";
    twin.bundleId = "local.test.app1";
    twin.bundlePath = app(1);
    simWorkspace().addApp(twin);
    RunningApp finder;
    finder.pid = 820;
    finder.name = "Finder";
    finder.bundleId = "com.apple.finder";
    finder.bundlePath = "/System/Library/CoreServices/Finder.app";
    simWorkspace().addApp(finder);
    shelf.refresh(true);
    // The applications stand after the folder's segment of its own.
    const QString segments = "Eigenes Segment erstellen|Segment nach links|Segment nach rechts";
    const QString tail = "Im Finder zeigen|—|Automatisch einklappen|Dock-Einstellungen …";
    // Every slot of this strip can open its widget.
    const QString widget = "Widget ausklappen|Ausgeklappt lassen|Widget-Details …|—|";
    struct Case {
        QString key;
        QString entries;
    };
    // The rows cover one instance, two instances, the Finder, which gets neither a new instance
    // nor a quit entry, and a pinned application that is not running and so offers "Öffnen". The
    // shared widget part ends in a separator, so the next entry is joined to it directly.
    const Case cases[] = {
        { app(0),
            "Neues Fenster|Neue Instanz|Fenster anzeigen|—|" + segments + "|—|" + widget
                + "Im Dock behalten|Programm schließen|" + tail },
        { app(1),
            "Neues Fenster|Neue Instanz|Fenster anzeigen|—|" + segments + "|—|" + widget
                + "Im Dock behalten|Alle Instanzen beenden|" + tail },
        { "/System/Library/CoreServices/Finder.app",
            "Neues Fenster|Fenster anzeigen|—|" + segments + "|—|" + widget + "Im Dock behalten|" + tail },
        { kept, "Öffnen|—|" + segments + "|—|" + widget + "Im Dock behalten|" + tail },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        auto* tile = qobject_cast<ShelfTile*>(strip().tile(c.key));
        ASSERT_TRUE(tile);
        std::unique_ptr<QMenu> menu(tile->contextMenu());
        EXPECT_EQ(titles(menu.get()).join('|').toStdString(), c.entries.toStdString());
        // Running alone does not tick the entry. The one pinned path is ticked, although that
        // application is not running.
        EXPECT_EQ(entry(menu.get(), "Im Dock behalten")->isChecked(), c.key == kept);
    }
    // The classic look has no segment entries; a single tool no "Ordner auflösen".
    shelf.setLook(DockLook::classic);
    std::unique_ptr<QMenu> plain(qobject_cast<ShelfTile*>(strip().tile(kept))->contextMenu());
    EXPECT_EQ(
        titles(plain.get()).join('|').toStdString(), ("Öffnen|—|" + widget + "Im Dock behalten|" + tail).toStdString());
    std::unique_ptr<QMenu> single(toolTile("tool:chat")->contextMenu());
    EXPECT_EQ(titles(single.get()).join('|'), widget + "Aus Dock entfernen");
    std::unique_ptr<QMenu> folder(toolTile("tool:cmd:jobs")->contextMenu());
    EXPECT_EQ(titles(folder.get()).join('|'), widget + "Ordner auflösen|Aus Dock entfernen");

    // The entries act.
    simWorkspace().clearCalls();
    auto* tile = qobject_cast<ShelfTile*>(strip().tile(app(1)));
    std::unique_ptr<QMenu> menu(tile->contextMenu());
    entry(menu.get(), "Alle Instanzen beenden")->trigger();
    entry(menu.get(), "Im Finder zeigen")->trigger();
    // Quitting all instances sends one call for each pid behind the tile, in the order they were
    // added, and the list must hold nothing else.
    EXPECT_EQ(simWorkspace().calls(), (QStringList { "terminate 801", "terminate 811", "reveal " + app(1) }));
    // This menu was made before the entries above were triggered. The test owns it, so it can
    // still be used here.
    entry(folder.get(), "Aus Dock entfernen")->trigger();
    EXPECT_FALSE(DockGroups::load().ids().contains("cmd:jobs"));
    EXPECT_FALSE(strip().slots.contains("tool:cmd:jobs"));
    std::unique_ptr<QMenu> again(qobject_cast<ShelfTile*>(strip().tile(kept))->contextMenu());
    entry(again.get(), "Dock-Einstellungen …")->trigger();
    EXPECT_EQ(model.route().toStdString(), "settings") << "the dock's settings";
    EXPECT_TRUE(shell.visible);
}

TEST_F(DockGroupingStripTest, TheToolTilesSegmentEntriesMoveItsSegment)
{
    std::unique_ptr<QMenu> menu(toolTile("tool:cmd:files")->contextMenu());
    QAction* own = entry(menu.get(), "Eigenes Segment erstellen");
    ASSERT_TRUE(own);
    own->trigger();
    // A missing entry would read as an empty string, so the two checks together demand a stored
    // segment other than "main".
    const QString segment = DockPrefs::shelfSegments.value().value("tool:cmd:files");
    EXPECT_FALSE(segment.isEmpty());
    EXPECT_NE(segment, "main");
    std::unique_ptr<QMenu> second(toolTile("tool:cmd:files")->contextMenu());
    QAction* left = entry(second.get(), "Segment nach links");
    ASSERT_TRUE(left);
    left->trigger();
    // The tool is alone in its segment, so moving the segment one step to the left carries its
    // slot to the front, ahead of the chat and the tracker.
    EXPECT_EQ(strip().slots.first(), "tool:cmd:files");
}

TEST_F(DockGroupingStripTest, TheGapSlidesOnlyWithExtraMotionAndWithoutReducedMotion)
{
    // Extra motion stays on in both rounds, so the reduced motion setting alone decides between
    // sliding and jumping.
    DockPrefs::dockExtraMotion.set(true);
    struct Case {
        bool reduce;
        bool slides;
    };
    for (const Case& c : { Case { true, false }, Case { false, true } }) {
        SCOPED_TRACE(c.reduce);
        overrideReduceMotion(c.reduce);
        QWidget* files = toolTile("tool:cmd:files");
        const int before = files->x();
        strip().beginGhost(QPixmap(), "tool:chat");
        // The gap opens before the files tool: it gives way to the right.
        strip().previewInsertion(2);
        // The gap is 0.42 of a step, held between 12 and 26, and the tile behind it gives way by
        // half of that. A step of 50 gives 21, half is 10.5, rounded to 11 pixels; a step of 20
        // would give 8.4, raised to 12, so 6 pixels.
        const int wanted = before + int(std::lround(std::clamp(strip().layout->step * 0.42, 12.0, 26.0) / 2));
        if (c.slides) {
            // No events have been handled since the gap opened, so a sliding tile cannot have
            // arrived yet. The wait below runs the event loop and ends as soon as the tile is
            // there, at the latest after 30 seconds.
            EXPECT_NE(files->x(), wanted) << "it is still on its way";
            EXPECT_TRUE(QTest::qWaitFor([&] { return files->x() == wanted; }, 30000));
        } else {
            // There is no waiting here on purpose: the tile has to be in place as soon as
            // previewInsertion() returns.
            EXPECT_EQ(files->x(), wanted) << "it jumps";
        }
        strip().finishGhost();
        // The tile must be back at rest before the next round, which reads its starting position
        // from the tile again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->x() == before; }, 30000));
    }
}

} // namespace
