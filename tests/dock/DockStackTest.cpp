// The dock's stack on a strip: its sizes and place, a tool folder's stack with
// the keys and presses that close it, a member's click and its drag back to the
// dock; quick actions dragged from the launcher; what drops on the strip do; and
// the tools section of the dock settings.
#include "dock/DockStack.h"
#include "base/Defaults.h"
#include "dock/DockActionDrag.h"
#include "dock/DockDropView.h"
#include "dock/DockGroups.h"
#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/DockToolOptions.h"
#include "dock/DockToolTile.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/StripViews.h"
#include "panel/Model.h"
#include "platform/Motion.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Drives the dock inside the test process: tool groups are saved, a controller is started on them,
// and hand-made mouse, key and drag events go straight to its widgets and windows. Results are
// read back from the controller's open stack, the strip's state and the saved groups and
// preferences. One fixture sets up the registry, shell and controller for each test, and a second
// one derived from it adds drag helpers. Groups have to be saved before the controller starts.
// Tiles are looked up again before each new click, because a change can replace them.
const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };

// Pure arithmetic on static functions, so neither a controller nor a widget is needed.
TEST(DockStackGeometryTest, FolderSizesAndThePlaceAboveTheDock)
{
    struct Size {
        int members;
        QSizeF size;
    };
    // A row holds four members. Each further column adds 94 to the width (118, 212, up to 400) and
    // each further row adds 80 to the height, so five members need two rows (212) and nine need
    // three (292).
    const Size sizes[]
        = { { 1, { 118, 132 } }, { 2, { 212, 132 } }, { 4, { 400, 132 } }, { 5, { 400, 212 } }, { 9, { 400, 292 } } };
    for (const Size& s : sizes)
        EXPECT_EQ(DockStack::folderSize(s.members), s.size) << s.members;

    const QRectF screen(0, 0, 1440, 900);
    const QRectF dock(400, 820, 640, 70);
    struct Place {
        QRectF anchor;
        double x;
    };
    // The stack is 400 wide, so the first anchor's centre at 725 puts its left edge at 725 - 200 =
    // 525. The second would start at 27 - 200 = -173 and is held at 8; the third would end at 1420
    // + 200 = 1620 and is pulled back to 1032.
    const Place places[] = {
        { { 700, 830, 50, 50 }, 525 }, // centred on the anchor
        { { 2, 830, 50, 50 }, 8 }, // 8 inside the left edge
        { { 1400, 830, 40, 50 }, 1440 - 400 - 8 }, // and the right one
    };
    for (const Place& p : places) {
        const QRectF frame = DockStack::place(QSizeF(400, 212), p.anchor, screen, dock);
        EXPECT_EQ(frame.x(), p.x);
        // QRectF's bottom is top plus height, so this needs no correction by one: 820 - 15 = 805.
        // The QRect comparisons in the widget tests add 1 instead.
        EXPECT_EQ(frame.bottom(), dock.top() - 15) << "15 points above the dock panel";
        EXPECT_EQ(frame.size(), QSizeF(400, 212));
    }
}

class DockStackTest : public ::testing::Test {
protected:
    // The registry and the app shell are global, so every test begins with an empty registry and
    // its own recording shell.
    void SetUp() override
    {
        clearGlobalRegistry();
        setAppShell(&shell);
    }
    void TearDown() override
    {
        // The controller stops while the shell is still set; only then are the shell and the
        // registry taken away.
        shelf.stop();
        setAppShell(nullptr);
        clearGlobalRegistry();
    }

    // A strip with the folder [chat, cmd:files] after the tools given alone.
    ShelfStrip* startWithFolder(const QStringList& alone = {})
    {
        QList<QStringList> groups;
        for (const QString& id : alone)
            groups.append(QStringList { id });
        // The folder comes last, and its first member gives the stack its key, "chat".
        groups.append(QStringList { "chat", "cmd:files" });
        // Saved before the start, so that the strip is built with these groups.
        DockGroups(groups).save();
        shelf.start(style);
        // A fatal assertion can't be used in a function that returns a value. Without a strip the
        // result is null, which is why each caller asserts it.
        EXPECT_FALSE(shelf.strips.isEmpty());
        return shelf.strips.value(0);
    }

    DockToolTile* folderTile(ShelfStrip* strip)
    {
        // The tiles are guarded pointers that turn null when a tile is deleted, hence the check
        // before reading its tools.
        for (const QPointer<DockToolTile>& tile : std::as_const(strip->toolTiles))
            if (tile && tile->tools.size() > 1)
                return tile;
        return nullptr;
    }

    // Sends press, move and release synchronously, each with local and global positions. With both
    // points equal it is a plain click; a different second point tests how far the pointer may
    // travel before a click becomes a drag.
    static void click(QWidget* view, const QPointF& at, const QPointF& to)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &press);
        // A move names no button of its own but reports the left one as held; the release below
        // does the reverse.
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(view, &release);
    }

    // Null when no stack is open, and also when the open one is of another class.
    DockStack* open() { return qobject_cast<DockStack*>(shelf.stack.data()); }

    TestEnv env;
    RecordingShell shell;
    Model model;
    // Declared last and therefore destroyed first, while the model it points to still exists.
    ShelfController shelf { &model };
};

TEST_F(DockStackTest, AFolderTileOpensItsStackAboveItselfAndASecondClickClosesIt)
{
    ShelfStrip* strip = startWithFolder();
    ASSERT_TRUE(strip);
    DockToolTile* tile = folderTile(strip);
    ASSERT_TRUE(tile);
    const QPointF middle = QRectF(tile->rect()).center();
    click(tile, middle, middle);
    DockStack* stack = open();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->key, "chat");
    EXPECT_EQ(stack->slotKey(), "tool:chat");
    EXPECT_EQ(stack->size(), QSize(212, 132));
    EXPECT_TRUE(stack->isVisible());
    // QRect's bottom is the last row inside the rectangle, so 1 is added to get the edge before
    // comparing it with the 15 points of distance.
    EXPECT_EQ(stack->geometry().bottom() + 1, strip->panel->geometry().top() - 15);
    // The tolerance takes up the rounding of centres to whole points.
    EXPECT_NEAR(stack->geometry().center().x(), tile->mapToGlobal(tile->rect().center()).x(), 1.5);
    QStringList titles;
    for (const StackCell* cell : stack->findChildren<StackCell*>())
        titles << cell->title;
    EXPECT_EQ(titles, QStringList({ "Chat", "Dateien" }));
    EXPECT_EQ(stack->findChild<QLabel*>("StackTitle")->text(), "Plugins");
    // The panel was laid out anew meanwhile, with a new tile.
    click(folderTile(strip), middle, middle);
    EXPECT_FALSE(shelf.stack);
    QApplication::processEvents();
}

// With extra motion the members fan out of the tile and the stack fades out
// sinking; with it off, or the desktop's animations off, both happen at once.
TEST_F(DockStackTest, TheFanOutAndTheFadeRunOnlyWithExtraMotionAndTheDesktopsAnimations)
{
    // The members move only with extra motion on and reduced motion off; either setting alone is
    // enough to stop them.
    struct Case {
        bool extra;
        bool reduce;
        bool moves;
    };
    const Case cases[] = { { true, false, true }, { true, true, false }, { false, false, false } };
    ShelfStrip* strip = startWithFolder();
    ASSERT_TRUE(strip);
    for (const Case& c : cases) {
        // Both settings are in place before the click, since the opening itself already depends on
        // them.
        DockPrefs::dockExtraMotion.set(c.extra);
        overrideReduceMotion(c.reduce);
        const QPointF middle = QRectF(folderTile(strip)->rect()).center();
        click(folderTile(strip), middle, middle);
        // A guarded pointer, because the loop has to see when the widget is really deleted, not
        // only when the controller lets go of it.
        QPointer<DockStack> stack = open();
        ASSERT_TRUE(stack);
        QList<StackCell*> cells = stack->findChildren<StackCell*>();
        ASSERT_EQ(cells.size(), 2);
        // Laid out at (12, 44) and (106, 44) from the top left.
        const QPoint laid(106, 44);
        QPointer<StackCell> second = cells.at(1);
        if (c.moves) {
            // Checked right after the click, before events are processed, so the animation can't
            // have reached its end.
            EXPECT_NE(second->pos(), laid) << "starts nearer the tile and lower";
            EXPECT_TRUE(second->graphicsEffect()) << "transparent at first";
            // The end of the fan-out is both the final place and the removal of the effect, so the
            // wait asks for the two together.
            ASSERT_TRUE(waitUntil([&] { return second->pos() == laid && !second->graphicsEffect(); }));
        } else {
            EXPECT_EQ(second->pos(), laid) << c.extra << c.reduce;
            EXPECT_FALSE(second->graphicsEffect());
        }
        ASSERT_EQ(DockPointer::arrows(stack).size(), 1);
        const QRect arrow = DockPointer::arrows(stack).first()->geometry();
        // The arrow is not inside the stack: both geometries are compared in the same coordinates.
        // As QRect's bottom is the last row inside, equal values mean one shared row.
        EXPECT_EQ(arrow.top(), stack->geometry().bottom()) << "overlapping the stack's bottom by a point";
        EXPECT_NEAR(arrow.center().x(), folderTile(strip)->mapToGlobal(middle.toPoint()).x(), 1.5);

        shelf.closeStack();
        // The controller forgets the stack at once in both cases, even while the widget is still
        // fading, so a test that follows the widget needs its own pointer.
        EXPECT_FALSE(shelf.stack);
        if (c.moves) {
            EXPECT_TRUE(stack->isVisible()) << "fading out";
            ASSERT_TRUE(waitUntil([&] { return !stack; }));
        } else {
            EXPECT_FALSE(stack->isVisible()) << "gone at once";
            // Deferred deletions are not carried out by ordinary event processing outside an event
            // loop, so they are delivered explicitly here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(stack);
        }
    }
    // The override is not part of the fixture; the empty value lifts it again for the tests that
    // follow.
    overrideReduceMotion(std::nullopt);
}

TEST_F(DockStackTest, EscapeClosesTheStackAndGoesNoFurtherOtherKeysPass)
{
    ShelfStrip* strip = startWithFolder();
    ASSERT_TRUE(strip);
    const QPointF middle = QRectF(folderTile(strip)->rect()).center();
    click(folderTile(strip), middle, middle);
    ASSERT_TRUE(open());
    // The keys go to the strip's native window rather than to the stack or one of its widgets: the
    // stack closes on Escape although the key arrives at the dock.
    QWindow* window = strip->panel->windowHandle();
    ASSERT_TRUE(window);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(window, &other);
    EXPECT_TRUE(open()) << "another key passes";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(window, &escape)) << "swallowed";
    EXPECT_FALSE(shelf.stack);
}

TEST_F(DockStackTest, APressElsewhereClosesItUnlessAMembersMenuIsOpen)
{
    ShelfStrip* strip = startWithFolder();
    ASSERT_TRUE(strip);
    const QPointF middle = QRectF(folderTile(strip)->rect()).center();
    click(folderTile(strip), middle, middle);
    QPointer<DockStack> stack = open();
    ASSERT_TRUE(stack);
    QWidget elsewhere;
    elsewhere.setGeometry(20, 20, 100, 100);
    // Showing the widget creates its native window; before that the handle below would be null.
    elsewhere.show();
    QWindow* window = elsewhere.windowHandle();
    auto press = [&] {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(25, 25), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(window, &down);
        // Runs what the press has queued, so that the checks see the final state in both cases.
        QApplication::processEvents();
    };
    // Set by hand in place of a real menu. The same press is sent twice, so only this flag can
    // account for the different outcome.
    stack->memberMenu = true;
    press();
    EXPECT_TRUE(shelf.stack) << "the menu keeps it";
    stack->memberMenu = false;
    press();
    EXPECT_FALSE(shelf.stack);
}

TEST_F(DockStackTest, AMemberRunsOnAClickAndDraggedToTheDockLeavesItsFolder)
{
    ShelfStrip* strip = startWithFolder({ "cmd:ask" });
    ASSERT_TRUE(strip);
    const QPointF middle = QRectF(folderTile(strip)->rect()).center();
    click(folderTile(strip), middle, middle);
    ASSERT_TRUE(open());
    // Looked up at each call, as every opening builds a new stack with new cells. It must not be
    // called while the stack is closed.
    auto cells = [&] { return open()->findChildren<StackCell*>(); };
    ASSERT_EQ(cells().size(), 2);
    StackCell* chat = cells().first();
    EXPECT_EQ(chat->member, "chat");
    // 4 points is still a click: the member runs and the stack closes.
    const QPointF at = QRectF(chat->rect()).center();
    click(chat, at, at + QPointF(0, 4));
    // The stack is already closed, but its widgets are deleted only later through events, so the
    // cell can still be read before events are processed.
    EXPECT_FALSE(chat->dragging);
    EXPECT_EQ(model.route(), "Chat");
    EXPECT_FALSE(shelf.stack);
    QApplication::processEvents();

    // Dragged onto the dock, past the first tool: out of the folder, placed there.
    click(folderTile(strip), middle, middle);
    ASSERT_TRUE(open());
    chat = cells().first();
    const QRectF dock = strip->panel->geometry();
    // One point inside the dock's left edge at half its height, turned into the cell's
    // coordinates, because the cell keeps receiving the drag's events even outside its own area.
    const QPointF onDock = chat->mapFromGlobal(QPointF(dock.left() + 1, dock.center().y()));
    QMouseEvent press(QEvent::MouseButtonPress, at, chat->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(chat, &press);
    QMouseEvent move(QEvent::MouseMove, onDock, chat->mapToGlobal(onDock), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chat, &move);
    // Between move and release the stack stays open and both sides know of the drag; the release
    // has to clear the strip's flag again.
    EXPECT_TRUE(open()->draggingMember);
    EXPECT_TRUE(strip->dragActive);
    QMouseEvent release(
        QEvent::MouseButtonRelease, onDock, chat->mapToGlobal(onDock), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(chat, &release);
    EXPECT_FALSE(strip->dragActive);
    // The freed tool is appended as a group of its own although it was let go at the left end: the
    // saved groups don't record the place on the strip.
    EXPECT_EQ(DockGroups::load().groups, QList<QStringList>({ { "cmd:ask" }, { "cmd:files" }, { "chat" } }));
    EXPECT_FALSE(shelf.stack);
}

TEST_F(DockStackTest, ReadingAQuickAction)
{
    // Stands for a drag source within this process. A null source means that the drag comes from
    // another program.
    QObject here;
    const QString app = env.path("Applications/Mail.app");
    // The bundle folder really exists, so its path is turned down for not being a tool, not for
    // being missing.
    QDir().mkpath(app);
    struct Case {
        const char* name;
        QByteArray payload;
        bool ours;
        std::optional<QString> id;
    };
    // Only an exact tool id from this process is accepted. "chat" with 508 spaces makes 512 bytes
    // and is refused, "cmd:chat" is refused because the id is plain "chat", and the byte 0xff
    // can't occur in UTF-8.
    const Case cases[] = {
        { "the chat", "chat", true, "chat" },
        { "a command", "cmd:files", true, "cmd:files" },
        { "another program's drag", "chat", false, std::nullopt },
        { "512 bytes", "chat" + QByteArray(508, ' '), true, std::nullopt },
        { "an application", app.toUtf8(), true, std::nullopt },
        { "not canonical", "cmd:chat", true, std::nullopt },
        { "no tool", "cmd:nirgends", true, std::nullopt },
        { "not UTF-8", "ch\xff", true, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        data.setData(DockQuickAction::pasteType(), c.payload);
        EXPECT_EQ(DockQuickAction::read(&data, c.ours ? &here : nullptr), c.id);
    }
    // The payload is the id, nothing else.
    std::unique_ptr<QMimeData> made(DockQuickAction::provider("cmd:files"));
    EXPECT_EQ(made->formats(), QStringList { "local.delvane.dock-action" });
    EXPECT_EQ(made->data("local.delvane.dock-action"), "cmd:files");
}

TEST_F(DockStackTest, WhichLauncherRowsBecomeTools)
{
    auto row = [](const QString& tag, std::optional<QString> path = std::nullopt) {
        Row r = Row::make("folder", "Dateien", "", tag, [] {});
        r.path = std::move(path);
        return r;
    };
    // A refusal comes back as an empty optional; the default tool turns it into a failed
    // comparison of ids instead of a read of a missing value.
    EXPECT_EQ(DockQuickAction::tool(row("/files"), "").value_or(ShortcutTool {}).id, "cmd:files");
    EXPECT_EQ(DockQuickAction::tool(row("/files"), "Schnellaktionen").value_or(ShortcutTool {}).id, "cmd:files");
    EXPECT_FALSE(DockQuickAction::tool(row("/files"), "files")) << "a search result on another page";
    // The tag alone is not enough: a row that carries a path is refused, and so is a tag without
    // the leading slash.
    EXPECT_FALSE(DockQuickAction::tool(row("/files", "/tmp/x"), ""));
    EXPECT_FALSE(DockQuickAction::tool(row("files"), ""));

    DockActionDrag drag { DockQuickAction::tool(row("/files"), "") };
    EXPECT_FALSE(drag.enabled(&shelf)) << "the own dock is off";
    shelf.start(style);
    EXPECT_TRUE(drag.enabled(&shelf));
}

TEST_F(DockStackTest, AQuickActionOfAFolderMemberLeavesTheFolder)
{
    DockGroups({ { "cmd:files", "chat" }, { "cmd:ask" } }).save();
    // "chat" is taken out of its folder and appended alone. The next call moves "cmd:ask", which
    // is already alone, behind it, so the tool prepared last is always at the end.
    shelf.prepareQuickAction("chat");
    EXPECT_EQ(DockGroups::load().groups, QList<QStringList>({ { "cmd:files" }, { "cmd:ask" }, { "chat" } }));
    shelf.prepareQuickAction("cmd:ask");
    EXPECT_EQ(DockGroups::load().groups, QList<QStringList>({ { "cmd:files" }, { "chat" }, { "cmd:ask" } }));
    // Neither an application path nor an unknown command is a tool, so both calls leave the groups
    // as they were.
    shelf.prepareQuickAction("/x/Mail.app");
    shelf.prepareQuickAction("cmd:nirgends");
    EXPECT_EQ(DockGroups::load().groups, QList<QStringList>({ { "cmd:files" }, { "chat" }, { "cmd:ask" } }));
}

// Drags over a real strip's body, as Qt hands them to it.
class StripDropTest : public DockStackTest {
protected:
    DockDropView* body(ShelfStrip* strip) { return strip->panel->findChild<DockDropView*>(); }

    // A drag of another program (no source in this process) entering and moving.
    Qt::DropAction over(ShelfStrip* strip, const QPointF& at, QMimeData* data,
        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
    {
        DockDropView* view = body(strip);
        QDragEnterEvent enter(at.toPoint(), offered, data, Qt::LeftButton, {});
        QApplication::sendEvent(view, &enter);
        // A widget that refuses the enter event gets no moves from Qt, so the helper stops here as
        // well.
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDragMoveEvent move(at.toPoint(), offered, data, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    bool drop(ShelfStrip* strip, const QPointF& at, QMimeData* data)
    {
        // A real drop follows an enter and a move, and the view takes what it knows of the drag
        // from them, so they are sent first.
        if (over(strip, at, data) == Qt::IgnoreAction)
            return false;
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(body(strip), &dropped);
        return dropped.isAccepted();
    }

    QPointF centreOf(QWidget* view, ShelfStrip* strip)
    {
        // The result is in the panel's coordinates while the drag helpers pass it to the body as
        // its own, so the two must share their top left corner.
        return QRectF(view->mapTo(strip->panel, QPoint(0, 0)), QSizeF(view->size())).center();
    }
};

TEST_F(StripDropTest, WhatADragOverTheStripWouldDo)
{
    ShelfStrip* strip = startWithFolder();
    ASSERT_TRUE(strip);
    ASSERT_TRUE(strip->trashButton && strip->downloadsButton);
    env.write("Dokumente/brief.txt", "Hallo");
    QMimeData file;
    file.setUrls({ QUrl::fromLocalFile(env.path("Dokumente/brief.txt")) });
    const QPointF gap(strip->panel->width() / 2.0, strip->panel->height() / 2.0);
    // The place decides the action: the trash moves, the downloads button copies, and the space
    // between slots links. Where only copying is offered, the space falls back to a copy.
    EXPECT_EQ(over(strip, centreOf(strip->trashButton, strip), &file), Qt::MoveAction);
    EXPECT_TRUE(body(strip)->highlight && body(strip)->highlight->isVisible()) << "the trash button lights up";
    EXPECT_EQ(body(strip)->highlight->geometry().size(), strip->trashButton->size());
    EXPECT_EQ(over(strip, centreOf(strip->downloadsButton, strip), &file), Qt::CopyAction);
    EXPECT_EQ(over(strip, gap, &file), Qt::LinkAction);
    // The highlight is hidden rather than deleted, so it can still be asked after the pointer has
    // left the button.
    EXPECT_FALSE(body(strip)->highlight->isVisible());
    EXPECT_TRUE(strip->previewGap.has_value()) << "the gap opens";
    EXPECT_EQ(over(strip, gap, &file, Qt::CopyAction), Qt::CopyAction) << "no link offered";

    QMimeData nothing;
    nothing.setText("Text");
    EXPECT_EQ(over(strip, gap, &nothing), Qt::IgnoreAction);
    QDragLeaveEvent leave;
    QApplication::sendEvent(body(strip), &leave);
    EXPECT_FALSE(strip->previewGap.has_value());

    // A view without a strip takes nothing.
    DockDropView loose(nullptr);
    EXPECT_FALSE(loose.acceptDrops());
    EXPECT_EQ(loose.indicate(gap, true), Qt::IgnoreAction);
}

TEST_F(StripDropTest, AFileDroppedBetweenSlotsIsPinnedThere)
{
    ShelfStrip* strip = startWithFolder();
    ASSERT_TRUE(strip);
    env.write("Dokumente/brief.txt", "Hallo");
    const QString path = env.path("Dokumente/brief.txt");
    QMimeData file;
    file.setUrls({ QUrl::fromLocalFile(path) });
    // One point into the slots' area lies before the middle of the first slot, so the nearest gap
    // is the one in front of it.
    const QPointF start(strip->startX + 1, strip->panel->height() / 2.0);
    EXPECT_TRUE(drop(strip, start, &file));
    // A pinned file is kept in two places: the pins say that it is there, the order says where.
    EXPECT_TRUE(DockPrefs::shelfPins.value().contains(path));
    EXPECT_EQ(DockPrefs::shelfOrder.value().value(0), path) << "at the gap before the first slot";
}

// Qt names a drag's source only for drags it runs itself, so the launcher's
// drag is given to the view as Qt would hand it over.
TEST_F(StripDropTest, AQuickActionFromTheLauncherBecomesAToolSlotAtTheGap)
{
    ShelfStrip* strip = startWithFolder({ "cmd:ask" });
    ASSERT_TRUE(strip);
    QObject launcherRow;
    std::unique_ptr<QMimeData> data(DockQuickAction::provider("cmd:files"));
    DockDropView* view = body(strip);
    const QPointF start(strip->startX + 1, strip->panel->height() / 2.0);
    // Indicating gets no data of its own and works from what reading stored in the view, so
    // reading must come first. With a null source it stores no quick action.
    view->read(data.get(), nullptr);
    EXPECT_FALSE(view->quickAction) << "another program's drag";
    EXPECT_EQ(over(strip, start, data.get()), Qt::IgnoreAction);
    view->read(data.get(), &launcherRow);
    EXPECT_EQ(view->quickAction, "cmd:files");
    EXPECT_EQ(view->indicate(start, true), Qt::CopyAction);
    EXPECT_TRUE(view->drop(start, data.get(), &launcherRow));
    // The tool leaves the folder and is appended to the groups, while the strip's slots below have
    // it first: membership and place are kept apart.
    EXPECT_EQ(DockGroups::load().groups, QList<QStringList>({ { "cmd:ask" }, { "chat" }, { "cmd:files" } }));
    ASSERT_FALSE(shelf.strips.isEmpty());
    EXPECT_EQ(shelf.strips.first()->slots.value(0), "tool:cmd:files");
}

TEST_F(DockStackTest, TheToolsSectionOfTheSettings)
{
    auto install = [](int count) {
        editRegistry([count](Plugins::Tables& t) {
            // The tables are replaced as a whole, so the counts of successive calls don't add up.
            // Each id serves as plug-in, command and action at once.
            t = {};
            for (int i = 0; i < count; ++i) {
                PluginInfo info;
                info.id = QStringLiteral("p%1").arg(i);
                info.name = QStringLiteral("Werkzeug %1").arg(i);
                info.commands = { info.id };
                t.installed.append(info);
                t.active.insert(info.id, info);
                t.commands.insert(info.id, info);
                t.actions.append({ info.id, "hammer", info.name, "" });
            }
        });
    };
    struct Case {
        int plugins;
        bool search;
        qsizetype switches;
    };
    // Chat adds one switch to the plug-ins. The search field appears above 20 tools: 19 plug-ins
    // make 20 and don't show it, 20 make 21 and do. With 59 there are 60 tools, of which 40 are
    // listed.
    for (const Case& c :
        { Case { 0, false, 1 }, Case { 19, false, 20 }, Case { 20, true, 21 }, Case { 59, true, 40 } }) {
        SCOPED_TRACE(c.plugins);
        install(c.plugins);
        DockToolOptions section(nullptr);
        // The section is never shown, so plain visibility would be false throughout; this asks
        // whether the field would show along with it.
        EXPECT_EQ(section.searchField()->isVisibleTo(&section), c.search);
        EXPECT_EQ(section.switches().size(), c.switches);
        EXPECT_EQ(section.switches().first()->text(), "Chat");
    }
    // Typing part of a name finds those past the first 40.
    DockToolOptions section(nullptr);
    section.searchField()->setText("Werkzeug 5");
    section.resize(520, section.sizeHint().height());
    const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(section.grab().save(shots + "/DockStackTest.ToolsSection.png"));
    QStringList names;
    for (const QCheckBox* toggle : section.switches())
        names << toggle->text();
    // The numbers run from 0 to 58, so the text matches 5 itself and 50 to 58, ten names in all.
    EXPECT_EQ(names,
        QStringList({ "Werkzeug 5", "Werkzeug 50", "Werkzeug 51", "Werkzeug 52", "Werkzeug 53", "Werkzeug 54",
            "Werkzeug 55", "Werkzeug 56", "Werkzeug 57", "Werkzeug 58" }));
    const QList<QCheckBox*> all = section.findChildren<QCheckBox*>();
    // Counts what is not explicitly hidden, as switches from before the typing may still be
    // children of the section.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const QCheckBox* c) { return !c->isHidden(); }), 10)
        << "the switches of the earlier filter are gone at once";

    // Off takes the tool out of its folder; on again adds it at the end.
    install(2);
    DockGroups({ { "p0", "chat" }, { "p1" } }).save();
    DockToolOptions tools(&shelf);
    // Searched by object name at each use, because a change can replace the switches and leave a
    // kept pointer dangling.
    auto toggle = [&](const QString& id) { return tools.findChild<QCheckBox*>("DockTool:" + id); };
    ASSERT_TRUE(toggle("chat"));
    EXPECT_TRUE(toggle("chat")->isChecked());
    toggle("chat")->click();
    EXPECT_EQ(DockGroups::load().groups, QList<QStringList>({ { "p0" }, { "p1" } }));
    // The switches follow the saved groups only after events have run, so the state is read
    // afterwards.
    QApplication::processEvents();
    EXPECT_FALSE(toggle("chat")->isChecked());
    toggle("chat")->click();
    EXPECT_EQ(DockGroups::load().groups, QList<QStringList>({ { "p0" }, { "p1" }, { "chat" } }));
}

} // namespace
