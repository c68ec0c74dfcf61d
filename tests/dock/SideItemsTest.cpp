// What the slots' menus offer in the segmented look (position items, widget
// items, the folder's own entries), the widget standing beside an expanded side
// folder, and files dropped on the downloads and Trash at a side: on strips as the
// controller builds them over the sim workspace and screens, pressed through their
// windows.
#include "base/XdgFolders.h"
#include "dock/DockActionDrag.h"
#include "dock/DockGroups.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/DockToolTile.h"
#include "dock/DockWidget.h"
#include "dock/FolderAnchor.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SlotKey.h"
#include "dock/internal/StripViews.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWorkspace.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };
// The bundle paths also serve as slot keys: tiles, side folders and anchors are all looked up by
// them.
const QString app0 = QStringLiteral("/Applications/App 0.app");
const QString app1 = QStringLiteral("/Applications/App 1.app");
const QString clock = QStringLiteral("/Applications/Clock.app");

// Without a segment and rank the folder stands alone at its edge; the tests pass "G" with ranks 0
// and 1 to stack two folders in one group, rank 0 on top.
FolderAnchor anchor(bool right, double height, std::optional<QString> segment = {}, std::optional<int> rank = {})
{
    FolderAnchor a;
    a.screen = QStringLiteral("Haupt");
    a.right = right;
    a.height = height;
    a.segment = segment;
    a.rank = rank;
    return a;
}

// Separators become a dash, so one joined string checks the texts, their order and the separators
// together.
QStringList titles(const QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// The strip opens its menus itself and hands back no pointer, so the menu is found among the
// top-level widgets. A closed menu that still exists is passed over; null means none is open.
QMenu* shownMenu()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Prepares a sim desktop but does not start the shelf: each test first sets its anchors or groups
// and then calls start, so that the strip is built with them. strip() may only be called after
// that.
class SideItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int pid = 600;
        // The base name ends at the first dot, so "App 0.app" gives the name "App 0" and the id
        // "local.test.App 0". The clock alone gets a real application's id.
        for (const QString& path : { app0, app1, clock }) {
            RunningApp app;
            app.pid = pid++;
            app.name = QFileInfo(path).baseName();
            app.bundleId = path == clock ? QStringLiteral("org.gnome.clocks") : "local.test." + app.name;
            app.bundlePath = path;
            simWorkspace().addApp(app);
        }
        // The usable area starts 25 points down and is 875 high, so it still ends at the screen's
        // bottom edge, 900.
        simScreens().setScreens({ { "Haupt", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) } });
        DockPrefs::shelfLook.set(QStringLiteral("Segmented"));
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave its menu open; it is closed while the
        // strip it came from still exists.
        if (QMenu* menu = shownMenu())
            menu->close();
        shelf.stop();
    }

    // Looked up anew on each call and valid only between start and stop: first() must not be
    // called on an empty list.
    ShelfStrip& strip() { return *shelf.strips.first(); }

    // A right click on a view as the window system delivers it; the menu it opened.
    QStringList rightClick(QWidget* view)
    {
        // A key with no folder yields a null view. Returning a text instead of crashing lets the
        // caller's comparison fail with a readable message.
        if (!view || !view->window()->windowHandle())
            return { "no view" };
        QWindow* window = view->window()->windowHandle();
        const QPoint at = view->mapTo(view->window(), view->rect().center());
        // Qt tracks the pressed buttons for the whole application, so one still held from an
        // earlier click would carry over into this one. It is released far outside the window,
        // where no view lies under it.
        for (const Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton })
            if (QGuiApplication::mouseButtons().testFlag(button))
                QTest::mouseRelease(window, button, {}, QPoint(-100, -100));
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::RightButton, {}, at);
        QTest::mouseRelease(window, Qt::RightButton, {}, at);
        // This line is reached with the menu still open only because the menu is shown without an
        // event loop of its own; with a blocking exec() the release above would not return until
        // it closed.
        QMenu* menu = shownMenu();
        if (!menu)
            return { "no menu" };
        const QStringList texts = titles(menu);
        menu->close();
        // No event loop runs between two clicks, so whatever was released with deleteLater is
        // destroyed here. Otherwise old menus could pile up until the next wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }
    // The segment entries of a slot as the strip makes them, and the separator after them.
    QString segments(const QString& key)
    {
        // The expected strings take these entries from the strip itself, so the tests check that
        // they appear and where, not their wording.
        QMenu menu;
        strip().segmentMenu(&menu, key);
        return titles(&menu).join('|');
    }

    // Order matters: installed refers to shell and must come after it, and shelf comes last so
    // that it is destroyed first, while the others still exist.
    TestEnv env;
    RecordingShell shell;
    InstalledShell installed { shell };
    ShelfController shelf;
};

const QString positions = "Am linken Rand einrasten|Am rechten Rand einrasten|Rechts ziehen für freie Höhe|—";
// For a slot already at a side: the same entries with the way back into the dock as the third.
const QString placed
    = "Am linken Rand einrasten|Am rechten Rand einrasten|Zurück ins Dock|Rechts ziehen für freie Höhe|—";
const QString widget = "Widget ausklappen|Ausgeklappt lassen|Widget-Details …|—";

TEST_F(SideItemsTest, EachKindOfSlotsMenuOffersItsPositionAndWidgetItems)
{
    // This covers the placements the cases need: app1 alone on the left, the Trash and the clock
    // grouped on the right, and app0 without an anchor, so it stays in the strip.
    shelf.setFolderAnchors({ { app1, anchor(false, 0.5) }, { SlotKey::trash, anchor(true, 0.5, "G", 0) },
        { clock, anchor(true, 0.5, "G", 1) } });
    shelf.start(style);
    ASSERT_TRUE(strip().sideFolders.value(app1));
    ASSERT_TRUE(strip().sideFolders.value(SlotKey::trash));
    DockToolTile* chat = nullptr;
    // The list holds guarded pointers that turn null when a tile is deleted, hence the check
    // before asking for the key.
    for (const QPointer<DockToolTile>& tile : std::as_const(strip().toolTiles))
        if (tile && tile->key() == "tool:chat")
            chat = tile;
    ASSERT_TRUE(chat);

    struct Case {
        const char* kind;
        QWidget* view;
        QString entries;
    };
    // Ends in a bar, so the position entries are appended to it directly.
    const QString appTail
        = "Im Dock behalten|Programm schließen|Im Finder zeigen|—|Automatisch einklappen|Dock-Einstellungen …|";
    // The views are raw pointers taken once, before the first click. Opening and closing a menu
    // must therefore not rebuild the strip, or the later cases would click on deleted widgets.
    const Case cases[] = {
        { "an application tile", strip().tile(app0),
            "Neues Fenster|Neue Instanz|Fenster anzeigen|—|" + segments(app0) + "|" + widget + "|" + appTail
                + positions },
        { "a tool tile", chat, segments("tool:chat") + "|" + positions + "|" + widget + "|Aus Dock entfernen" },
        { "the downloads button", strip().downloadsButton,
            "Letzte Downloads|—|" + segments(SlotKey::downloads) + "|Dock-Einstellungen …|" + positions },
        { "a lone side folder", strip().sideFolders.value(app1), placed + "|" + widget },
        { "the Trash in a side group", strip().sideFolders.value(SlotKey::trash),
            placed + "|Ganzes Segment zurück ins Dock|—" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(rightClick(c.view).join('|').toStdString(), c.entries.toStdString());
        EXPECT_FALSE(strip().busy) << "the strip is free again once the menu closed";
    }

    // A widget kept open folds from the menu; with the widgets off there are no widget items.
    shelf.expand(app1, &strip(), true);
    // Once the widget is kept open, the two entries for unfolding give way to a single one for
    // folding, while the details entry stays.
    EXPECT_EQ(rightClick(strip().sideFolders.value(app1)).join('|').toStdString(),
        (placed + "|Widget einklappen|Widget-Details …|—").toStdString());
    // The setting takes effect at the next menu without restarting the shelf, even for app1, whose
    // widget was just kept open.
    DockPrefs::dockWidgetsOff.set(true);
    EXPECT_EQ(rightClick(strip().sideFolders.value(app1)).join('|').toStdString(), placed.toStdString());
    EXPECT_EQ(rightClick(strip().tile(app0)).join('|').toStdString(),
        ("Neues Fenster|Neue Instanz|Fenster anzeigen|—|" + segments(app0) + "|" + appTail + positions).toStdString());
}

TEST_F(SideItemsTest, ThePositionItemOfATilesMenuPutsTheSlotAtThatEdge)
{
    shelf.start(style);
    QWidget* tile = strip().tile(app0);
    ASSERT_TRUE(tile);
    // The click is spelled out because rightClick closes the menu and returns only its texts,
    // while here the menu must stay open until its action has been triggered.
    QWindow* window = tile->window()->windowHandle();
    const QPoint at = tile->mapTo(tile->window(), tile->rect().center());
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::RightButton, {}, at);
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    QMenu* menu = shownMenu();
    ASSERT_TRUE(menu);
    QAction* left = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Am linken Rand einrasten")
            left = action;
    ASSERT_TRUE(left);
    left->trigger();
    menu->close();
    // The new anchor has the default height 0.5 and no segment or rank. Its screen is compared in
    // the form FolderAnchor::display gives, not as the bare name the helper fills in.
    EXPECT_EQ(shelf.folderAnchors().value(app0), [] {
        FolderAnchor a = anchor(false, 0.5);
        a.screen = FolderAnchor::display(ScreenInfo { "Haupt", {}, {} });
        return a;
    }());
    EXPECT_FALSE(strip().slots.contains(app0));
    SideFolder* folder = strip().sideFolders.value(app0);
    ASSERT_TRUE(folder);
    // The screen starts at 0, so this is a gap of 7 points to its left edge.
    EXPECT_EQ(folder->panel->geometry().left(), 7);
}

TEST_F(SideItemsTest, AnExpandedSideFolderShowsItsWidgetBesideIt)
{
    shelf.setFolderAnchors({ { app1, anchor(false, 0.5) }, { clock, anchor(true, 0.3) } });
    shelf.start(style);
    SideFolder* left = strip().sideFolders.value(app1);
    SideFolder* right = strip().sideFolders.value(clock);
    ASSERT_TRUE(left && right);
    EXPECT_FALSE(left->accessory);

    // A temporary widget: beside the folder on the left half, towards the middle;
    // no details popup instead, the side had room.
    shelf.expand(app1, &strip(), false);
    ASSERT_TRUE(left->accessory);
    EXPECT_FALSE(shelf.stack);
    EXPECT_TRUE(shelf.accessoryShown(app1));
    // QRect::right() is the last column inside, so 1 is added to reach the edge. A cell 52 wide
    // from x 10 has right() 61, and the widget starts at 67. Likewise center() rounds down for an
    // even height, and the 1 restores the true middle before half of 42 is taken off.
    const QRect cell = left->screenFrame().toAlignedRect();
    // Glyph 42 of the side cell's 52-point icon, 208 wide, 5 points off the cell.
    const QRect beside(cell.right() + 1 + 5, cell.center().y() + 1 - 21, 208, 42);
    // The panel may reach its place only after some events have run, and it could vanish
    // meanwhile, so the pointer is tested again on each try.
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->accessory && left->accessory->geometry() == beside; }, 30000))
        << testing::PrintToString(left->accessory->geometry());
    auto* card = left->accessory->findChild<DockWidget*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->source().key, app1);
    EXPECT_FALSE(card->source().tools.size());

    // The clock kept open at the right edge: 122 wide, to the folder's left; the
    // temporary one folds as the saved one opens.
    shelf.expand(clock, &strip(), true);
    EXPECT_FALSE(left->accessory);
    ASSERT_TRUE(right->accessory);
    const QRect clockCell = right->screenFrame().toAlignedRect();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The same gap mirrored: with the cell's left at 1380 the widget must end at 1375 and,
            // being 122 wide, start at 1253.
            return right->accessory && right->accessory->geometry().right() + 1 == clockCell.left() - 5
                && right->accessory->width() == 122;
        },
        30000))
        << testing::PrintToString(right->accessory->geometry());
    EXPECT_EQ(right->accessory->findChild<DockWidget*>()->card(), DockWidget::Card::clock);

    // Repopulating keeps the open widget; folding it closes the panel.
    strip().populate();
    // Populating may replace the folder objects, so from here on the folder is fetched by key and
    // the earlier pointer is no longer used.
    ASSERT_TRUE(strip().sideFolders.value(clock));
    EXPECT_TRUE(strip().sideFolders.value(clock)->accessory);
    // The same call a second time works as a switch: it folds the widget and takes the clock out
    // of the saved list.
    shelf.expand(clock, &strip(), true);
    EXPECT_FALSE(strip().sideFolders.value(clock)->accessory);
    EXPECT_FALSE(DockPrefs::dockExpanded.value().contains(clock));
}

TEST_F(SideItemsTest, AToolDroppedOntoAToolFolderAtASideJoinsIt)
{
    // Groups are saved before the start so the strip finds them. A group's slot key is "tool:"
    // plus its first id, here "tool:cmd:track".
    DockGroups({ { "cmd:track", "cmd:jobs" }, { "chat" } }).save();
    shelf.setFolderAnchors({ { "tool:cmd:track", anchor(false, 0.5) }, { app1, anchor(false, 0.2) } });
    shelf.start(style);
    SideFolder* folder = strip().sideFolders.value("tool:cmd:track");
    ASSERT_TRUE(folder && folder->group);
    ASSERT_TRUE(strip().sideFolders.value(app1));
    const QRectF cell = folder->screenFrame();
    // The folder's inner area: 4 points in from the sides, 0.26 of a step from top and bottom.
    struct Case {
        QPointF point;
        std::optional<QString> target;
    };
    const double dy = 0.26 * folder->layout.step;
    // The points lie just on either side of the limits: 5 points in from the left hits and 3
    // misses, and one point above the inner area's top misses. With a step of 60 that top would
    // lie 15.6 below the cell's.
    const Case cases[] = {
        { cell.center(), "cmd:track" }, { QPointF(cell.left() + 5, cell.center().y()), "cmd:track" },
        { QPointF(cell.left() + 3, cell.center().y()), std::nullopt },
        { QPointF(cell.center().x(), cell.top() + dy - 1), std::nullopt },
        { strip().sideFolders.value(app1)->screenFrame().center(), std::nullopt }, // not a tool folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.point));
        EXPECT_EQ(strip().groupTarget(c.point, { "chat" }), c.target);
    }
    EXPECT_EQ(strip().groupTarget(cell.center(), { "cmd:track" }), std::nullopt) << "not onto itself";
    strip().indicateGroup(cell.center(), { "chat" }, false);
    EXPECT_TRUE(folder->group->targeted()) << "marked while carried there";

    shelf.combine({ "chat" }, "cmd:track", &strip());
    // The dropped tool goes to the end of the group, and its former group, now empty, disappears
    // from the saved list together with its slot in the strip.
    EXPECT_EQ(DockGroups::load().groups, (QList<QStringList> { { "cmd:track", "cmd:jobs", "chat" } }));
    EXPECT_FALSE(strip().slots.contains("tool:chat"));
    ASSERT_TRUE(strip().sideFolders.value("tool:cmd:track")) << "the folder stays at its side";
    EXPECT_EQ(strip().sideFolders.value("tool:cmd:track")->tools.size(), 3);
}

// A drag of files over a side folder, as the window system hands it to the folder.
struct FileDrag {
    QMimeData data;
    explicit FileDrag(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
    }
    // The action the folder answered on entering, and whether it took the drop.
    std::pair<Qt::DropAction, bool> onto(SideFolder* folder)
    {
        const QPointF at = QRectF(folder->rect()).center();
        // All three actions are offered, so the returned one is the folder's own choice.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(folder, &enter);
        if (!enter.isAccepted())
            return { Qt::IgnoreAction, false };
        const Qt::DropAction answered = enter.dropAction();
        QDropEvent drop(at, offered, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(folder, &drop);
        return { answered, drop.isAccepted() };
    }
};

TEST_F(SideItemsTest, FilesDroppedOnTheDownloadsAtASideAreCopiedThere)
{
    shelf.setFolderAnchors({ { SlotKey::downloads, anchor(true, 0.5) }, { app1, anchor(false, 0.5) } });
    shelf.start(style);
    SideFolder* downloads = strip().sideFolders.value(SlotKey::downloads);
    ASSERT_TRUE(downloads);
    env.write("Dokumente/neu.txt", "neu");
    env.write("Dokumente/alt.txt", "alt");
    QDir().mkpath(Xdg::downloadsFolder());
    // The file in the downloads shares its name with one of the dragged files but has other
    // contents, which shows later which of the two survived. The downloads path is absolute and is
    // made relative to the home for write.
    env.write(QDir(env.home()).relativeFilePath(Xdg::downloadsFolder()) + "/alt.txt", "schon da");
    FileDrag drag({ env.path("Dokumente/neu.txt"), env.path("Dokumente/alt.txt") });
    EXPECT_EQ(drag.onto(downloads), std::make_pair(Qt::CopyAction, true));
    // The copying may finish after the drop has returned; the toast marks its end, so the files
    // are checked only after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.toasts.isEmpty(); }, 30000));
    EXPECT_TRUE(QFile::exists(Xdg::downloadsFolder() + "/neu.txt"));
    EXPECT_TRUE(QFile::exists(env.path("Dokumente/neu.txt"))) << "copied, not moved";
    EXPECT_EQ(shell.toasts.first().title, "Downloads");
    // Of the two files only alt.txt is held back; neu.txt is copied all the same, so one clash
    // does not stop the rest.
    EXPECT_EQ(shell.toasts.first().info, "1 Einträge nicht kopiert. Vorhandene Dateien bleiben erhalten.");
    QFile kept(Xdg::downloadsFolder() + "/alt.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "schon da");

    // A document is no application: a plain folder refuses it.
    FileDrag document({ env.path("Dokumente/neu.txt") });
    EXPECT_EQ(document.onto(strip().sideFolders.value(app1)), std::make_pair(Qt::IgnoreAction, false));
}

// Qt names a drag's source only for drags it runs itself, so the launcher's
// drag is given to the folder as Qt would hand it over.
TEST_F(SideItemsTest, AQuickActionDroppedOnASideFolderJoinsItsGroup)
{
    shelf.setFolderAnchors({ { app1, anchor(false, 0.5, "G", 0) }, { app0, anchor(false, 0.5, "G", 1) } });
    shelf.start(style);
    SideFolder* top = strip().sideFolders.value(app1);
    ASSERT_TRUE(top);
    // A plain QObject is enough as the source: the folder tells its own program's drags from
    // foreign ones by whether there is a source at all.
    QObject launcherRow;
    std::unique_ptr<QMimeData> data(DockQuickAction::provider("cmd:files"));
    EXPECT_EQ(top->answer(data.get(), nullptr, Qt::CopyAction), Qt::IgnoreAction) << "another program's drag";
    // Taking the drop checks the source again and does not rely on the answer given before.
    EXPECT_FALSE(top->take(top->restMiddle(), data.get(), nullptr));
    ASSERT_EQ(top->answer(data.get(), &launcherRow, Qt::CopyAction), Qt::CopyAction);
    EXPECT_TRUE(top->inserting);
    // Dropped on the top folder's upper half: first in the group.
    EXPECT_TRUE(top->take(top->restMiddle() - QPointF(0, 10), data.get(), &launcherRow));
    EXPECT_TRUE(DockGroups::load().ids().contains("cmd:files"));
    // The action has become a tool with a slot of its own, so its anchor is stored under "tool:"
    // plus its id.
    const FolderAnchor placed = shelf.folderAnchors().value("tool:cmd:files");
    EXPECT_EQ(placed.segment, "G");
    EXPECT_EQ(placed.rank, 0);
    // Inserting at rank 0 moves the others down by one: app1 goes from 0 to 1 and app0 from 1 to
    // 2.
    EXPECT_EQ(shelf.folderAnchors().value(app0).rank, 2);
    EXPECT_TRUE(strip().sideFolders.value("tool:cmd:files"));
    EXPECT_FALSE(strip().slots.contains("tool:cmd:files"));
}

} // namespace
