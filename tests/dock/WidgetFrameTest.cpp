// The dock's widget frame: which widgets are open, expanding and folding on a
// real strip, the move from one plan to the next, the containers' geometry, the
// widget view's card choice, and pictures of the cards in their frame.
#include "dock/DockPrefs.h"
#include "dock/DockReveal.h"
#include "dock/DockStack.h"
#include "dock/DockToolTile.h"
#include "dock/DockWidget.h"
#include "dock/MusicState.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/WidgetMotion.h"
#include "dock/WidgetPlan.h"
#include "dock/internal/StripViews.h"
#include "panel/views/Controls.h"
#include "platform/Motion.h"
#include "platform/sim/SimMedia.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };
const QString track = QStringLiteral("tool:cmd:track");
const QString chat = QStringLiteral("tool:chat");

// Pending layout and painting are finished first, and the folder is created because saving an
// image does not create one. A picture that can't be written fails the test.
void save(QWidget* view, const QString& name)
{
    drainEvents();
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(view->grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/WidgetFrameTest_%1.png").arg(name)));
}

TEST(WidgetFrameTest, ExpandedListsTheTemporaryWidgetThenTheSavedOnesOnce)
{
    struct Case {
        std::optional<QString> temporary;
        QStringList saved;
        bool off;
        QStringList expanded;
    };
    // The temporary widget comes first, then the saved ones in their order, and a key that occurs
    // again is dropped: temporary "b" with saved a, b, b gives b, a. Turning the widgets off
    // empties the list even with a temporary widget set.
    const Case cases[] = {
        { std::nullopt, { "a", "b", "a" }, false, { "a", "b" } },
        { QString("t"), { "a", "b" }, false, { "t", "a", "b" } },
        { QString("b"), { "a", "b", "b" }, false, { "b", "a" } },
        { QString("t"), { "a" }, true, {} },
        { std::nullopt, {}, false, {} },
    };
    TestEnv env;
    ShelfController shelf;
    // One controller serves all cases, so each case has to set all three inputs; a value left out
    // would carry over from the case before.
    for (const Case& c : cases) {
        shelf.temporaryWidget = c.temporary;
        DockPrefs::dockExpanded.set(c.saved);
        DockPrefs::dockWidgetsOff.set(c.off);
        EXPECT_EQ(shelf.expanded(), c.expanded) << c.saved.join(',').toStdString();
    }
}

// A real strip with the chat tool and the time tracker's command as tool tiles.
struct StripTest : ::testing::Test {
    // The tools must be set before the strip is first built, since the tests look for their tiles
    // on it. Reduced motion is pinned to off so that the machine's own setting can't turn an
    // animation into a rebuild.
    StripTest()
    {
        DockPrefs::dockTools.set({ "chat", "cmd:track" });
        overrideReduceMotion(false);
    }
    // The override of reduced motion outlives the fixture, so it is taken back here; otherwise
    // later tests would run with it.
    ~StripTest() override
    {
        shelf.stop();
        overrideReduceMotion(std::nullopt);
    }
    // Starts the shelf on first use. This leaves a test time to change screens or preferences
    // beforehand, which must happen before the first call to strip() or click().
    ShelfStrip& strip()
    {
        if (!shelf.active)
            shelf.start(style);
        return *shelf.strips.first();
    }
    // A press and release on the tool tile of `key`, with the Alt key when asked.
    void click(const QString& key, Qt::KeyboardModifiers modifiers)
    {
        DockToolTile* tile = nullptr;
        for (DockToolTile* t : strip().toolTiles)
            if (t && t->key() == key)
                tile = t;
        // An ASSERT leaves only this helper, not the test that called it. A missing tile therefore
        // sends no events, and the test goes on to its next check.
        ASSERT_TRUE(tile) << key.toStdString();
        const QPointF at = QRectF(tile->rect()).center();
        QMouseEvent press(
            QEvent::MouseButtonPress, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(tile, &press);
        // The release carries Qt::NoButton as the buttons still held, since Qt reports the state
        // after the event. Both events are sent directly, so the tile has handled them when
        // click() returns.
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(tile, &release);
    }
    // A widget needs both its rectangle in the strip's plan and the container that draws it.
    // During a fold one can still exist without the other being of use, so checking just one would
    // say too little.
    bool shows(const QString& key) { return strip().widgetFrames.contains(key) && strip().reveals.contains(key); }
    TestEnv env;
    ShelfController shelf;
};

TEST_F(StripTest, AltClicksToggleTheTemporaryWidgetAndThePinKeepsItOpen)
{
    // The checks follow each click without waiting, so opening, replacing and closing must be
    // complete when the click returns.
    click(track, Qt::AltModifier);
    EXPECT_EQ(shelf.temporaryWidget, track);
    EXPECT_TRUE(shows(track));
    const QRectF frame = strip().widgetFrames.value(track);
    EXPECT_EQ(frame.width(), 42 + 161) << "the glyph square and a card's width at tile 52";
    ASSERT_TRUE(strip().reveals.at(track)->view);
    EXPECT_EQ(strip().reveals.at(track)->view->card(), DockWidget::Card::info);

    // A second tool replaces the temporary one.
    click(chat, Qt::AltModifier);
    EXPECT_EQ(shelf.temporaryWidget, chat);
    EXPECT_FALSE(shows(track));
    EXPECT_TRUE(shows(chat));
    click(chat, Qt::AltModifier);
    EXPECT_EQ(shelf.temporaryWidget, std::nullopt);
    EXPECT_FALSE(shows(chat));

    // The pin, pressed on the open widget, keeps it open.
    click(track, Qt::AltModifier);
    // The pin belongs to the view inside the container, so it is there to be pressed only while
    // the widget is open.
    QAbstractButton* pin = strip().reveals.at(track)->view->pinButton();
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->toolTip(), "Ausgeklappt lassen");
    QTest::mouseClick(pin, Qt::LeftButton);
    // Pinning moves the key from the temporary slot into the saved list. If it stayed in both, the
    // next Alt-click would have two places to clear.
    EXPECT_EQ(DockPrefs::dockExpanded.value(), QStringList { track });
    EXPECT_EQ(shelf.temporaryWidget, std::nullopt);
    ASSERT_TRUE(shows(track));
    // The button is looked up again through the strip instead of through `pin`, because the strip
    // may have replaced its view when the saved list changed.
    EXPECT_EQ(strip().reveals.at(track)->view->pinButton()->toolTip(), "Widget einklappen");
    EXPECT_EQ(qobject_cast<PlainButton*>(strip().reveals.at(track)->view->pinButton())->symbol(), "pin.fill");

    // Toggling a saved widget also unpins it.
    click(track, Qt::AltModifier);
    // The key must leave the saved list without becoming the temporary widget, or the widget would
    // stay open after the click.
    EXPECT_EQ(DockPrefs::dockExpanded.value(), QStringList());
    EXPECT_FALSE(shows(track));

    // With the widgets off an Alt-click is a plain click.
    DockPrefs::dockWidgetsOff.set(true);
    // The last argument chooses where the key goes: true means the saved list, false the temporary
    // widget. With the widgets off, neither the list nor the strip may change.
    shelf.expand(track, &strip(), true);
    EXPECT_EQ(DockPrefs::dockExpanded.value(), QStringList());
    EXPECT_FALSE(shows(track));
}

TEST_F(StripTest, PinningPutsTheKeyFirstKeepsAHundredAndPinningAgainUnpins)
{
    QStringList many;
    // None of these keys has a tile on the strip, which holds only the chat tool and the tracker.
    // They still count towards the hundred, as the list is cut by length and not by what can be
    // shown.
    for (int i = 0; i < 150; ++i)
        many.append(QStringLiteral("tool:x%1").arg(i));
    DockPrefs::dockExpanded.set(many);
    shelf.expand(track, &strip(), true);
    const QStringList saved = DockPrefs::dockExpanded.value();
    // The new key goes to the front and the end is cut: track and x0 to x98 make a hundred, while
    // x99 to x149 fall away. The key just pinned is thus never the one that is lost.
    ASSERT_EQ(saved.size(), 100);
    EXPECT_EQ(saved.first(), track);
    EXPECT_EQ(saved.at(1), "tool:x0");
    EXPECT_TRUE(shows(track));

    // The same call with the same arguments toggles: a key that is already saved is taken out
    // again.
    shelf.expand(track, &strip(), true);
    EXPECT_FALSE(DockPrefs::dockExpanded.value().contains(track));
    EXPECT_FALSE(shows(track));
}

TEST_F(StripTest, WithoutRoomTheWidgetIsRecordedAndItsDetailsOpenInstead)
{
    // The screen has to be replaced before strip() starts the shelf, so that the strip is laid out
    // for a width of 420 from the beginning.
    simScreens().setScreens({ ScreenInfo { "Schmal", QRectF(0, 0, 420, 700), QRectF(0, 25, 420, 675) } });
    // Asks for the temporary widget. The wish is recorded although the plan has no rectangle for
    // it, so the checks below expect an entry in the controller but none in the strip.
    shelf.expand(track, &strip(), false);
    EXPECT_EQ(shelf.temporaryWidget, track);
    EXPECT_FALSE(strip().widgetFrames.contains(track));
    auto* popup = qobject_cast<DockStack*>(shelf.stack.data());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->key, "widget:" + track);
    // The large card's content of 298 × 188 with a margin of 17 on each side: 298 + 34 = 332 and
    // 188 + 34 = 222.
    EXPECT_EQ(popup->size(), QSize(332, 222));
    EXPECT_TRUE(QRectF(0, 0, 420, 700).contains(QRectF(popup->geometry())));
    // In the stack's panel, the large card following the strip's visibility.
    auto* card = popup->findChild<DockWidget*>("StackWidget");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->size(), QSize(332, 222));
    EXPECT_FALSE(popup->visibility) << "the strip's own";
    EXPECT_FALSE(popup->editing);

    // The details a second time on the same strip close the popup.
    const std::optional<WidgetSource> source = strip().source(track);
    ASSERT_TRUE(source);
    // details() toggles. The popup opened by expand() counts as the open one for this key, so the
    // first call closes it and the second opens it again.
    source->details();
    EXPECT_EQ(shelf.stack, nullptr);
    source->details();
    EXPECT_TRUE(qobject_cast<DockStack*>(shelf.stack.data()));
}

TEST_F(StripTest, WithExtraMotionWidgetsGrowAtTheDisplaysRateAndEndAtThePlan)
{
    DockPrefs::dockExtraMotion.set(true);
    ShelfStrip& s = strip();
    shelf.expand(track, &s, true);
    ASSERT_TRUE(s.motionRun) << "growing animates";
    // In milliseconds, the 0.41 seconds that WidgetMotion::duration gives for growing; shrinking
    // takes 0.36 and so 360 below.
    EXPECT_EQ(s.motionRun->duration(), 410);
    EXPECT_TRUE(s.finishMotion);
    // The final rectangle is known from the start.
    EXPECT_EQ(s.widgetFrames.value(track).width(), 42 + 161);
    // The plan holds the target width at once, while the container is still on its way there. Code
    // that needs the final place must read widgetFrames and not the container's current size.
    EXPECT_LT(s.reveals.at(track)->width(), 161);
    // motionRun is empty again once the run has ended, which makes it the sign to wait for.
    ASSERT_TRUE(waitUntil([&] { return !s.motionRun; }, 30));
    EXPECT_EQ(s.reveals.at(track)->width(), 161);

    shelf.expand(track, &s, true);
    ASSERT_TRUE(s.motionRun) << "shrinking animates";
    EXPECT_EQ(s.motionRun->duration(), 360);
    // Jumping to the end takes the container down at once.
    const std::function<void()> finish = s.finishMotion;
    finish();
    // While the widget shrinks its container is still needed for drawing, so it goes only when the
    // run ends.
    EXPECT_FALSE(s.reveals.contains(track));
    EXPECT_FALSE(s.widgetFrames.contains(track));
    EXPECT_FALSE(s.motionRun);
}

TEST(WidgetMotionTest, RebuildJumpOrAnimate)
{
    using WidgetMotion::Way;
    struct Case {
        const char* name;
        std::function<void(WidgetMotion::Conditions&)> change;
        Way way;
    };
    // Each case changes only what it names, and the first one shows that the untouched conditions
    // animate. Most single obstacles force a rebuild, while missing extra motion or an unchanged
    // plan leads to a jump.
    const Case cases[] = {
        { "animated", [](auto&) {}, Way::animate },
        { "no layout yet", [](auto& c) { c.hasLayout = false; }, Way::rebuild },
        { "no islands", [](auto& c) { c.islands = false; }, Way::rebuild },
        { "panel hidden", [](auto& c) { c.panelVisible = false; }, Way::rebuild },
        { "reduced motion", [](auto& c) { c.reduceMotion = true; }, Way::rebuild },
        { "a drag", [](auto& c) { c.dragActive = true; }, Way::rebuild },
        { "search in use", [](auto& c) { c.searchInUse = true; }, Way::rebuild },
        { "panel attached", [](auto& c) { c.panelHere = true; }, Way::rebuild },
        { "search change while in use",
            [](auto& c) {
                // A search that is in use normally forces a rebuild, but not when the change comes
                // from the search itself.
                c.searchChange = true;
                c.searchInUse = true;
            },
            Way::animate },
        { "tiles change size", [](auto& c) { c.stepChanged = true; }, Way::rebuild },
        { "tiles change size as the search opens",
            [](auto& c) {
                // A new tile size alone means a rebuild. The exception needs all three together:
                // the search changes, it is wider than its glyph, and no field exists yet. The
                // next case adds the field and falls back to a rebuild.
                c.stepChanged = true;
                c.searchChange = true;
                c.searchWiderThanGlyph = true;
            },
            Way::growSearch },
        { "tiles change size, field there already",
            [](auto& c) {
                c.stepChanged = true;
                c.searchChange = true;
                c.searchWiderThanGlyph = true;
                c.hasField = true;
            },
            Way::rebuild },
        { "extra motion off", [](auto& c) { c.extraMotion = false; }, Way::jump },
        { "nothing changes", [](auto& c) { c.unchanged = true; }, Way::jump },
    };
    for (const Case& c : cases) {
        WidgetMotion::Conditions conditions;
        // Set before the case's own change, so that the case "extra motion off" can still switch
        // it off.
        conditions.extraMotion = true;
        c.change(conditions);
        EXPECT_EQ(WidgetMotion::decide(conditions), c.way) << c.name;
    }
    // With the first argument true the widths don't matter. Otherwise the width before and the
    // width after decide: 0 to 155 grows, 310 to 155 shrinks.
    EXPECT_EQ(WidgetMotion::duration(true, 500, 0), 0.235);
    EXPECT_EQ(WidgetMotion::duration(false, 155, 155), 0.41) << "staying counts as growing";
    EXPECT_EQ(WidgetMotion::duration(false, 0, 155), 0.41);
    EXPECT_EQ(WidgetMotion::duration(false, 310, 155), 0.36);
    // The curve is 3t² − 2t³: at 0.25 it gives 0.1875 − 0.03125 = 0.15625. Values outside 0 to 1
    // are held at the ends, so a late timer tick can't overshoot the plan.
    for (const auto& [t, y] : { std::pair { -1.0, 0.0 }, { 0.0, 0.0 }, { 0.25, 0.15625 }, { 0.5, 0.5 },
             { 0.75, 0.84375 }, { 1.0, 1.0 }, { 2.0, 1.0 } })
        EXPECT_DOUBLE_EQ(WidgetMotion::smoothstep(t), y) << t;
}

TEST(DockRevealTest, ThePlateFadesInTheIconShrinksAndTheMaskFallsOnPixels)
{
    // Tile 52, step 58, height 64: g = 42.
    const StripLayout layout { 52, 58, 240, 600, 64 };
    // The icon's own frame, centred in its step: (58 − 42) / 2 = 8 across and (64 − 42) / 2 = 11
    // down.
    const QRectF natural(8, 11, 42, 42);
    struct Case {
        double width;
        double alpha;
    };
    // The plate is fully visible from a width of 65 on, and before that in proportion: 32.5 / 65 =
    // 0.5. Its rectangle always starts at the icon's square, here 100 + 8 = 108, and grows to the
    // right only.
    for (const Case& c : { Case { 0, 0 }, Case { 32.5, 0.5 }, Case { 65, 1 }, Case { 155, 1 } }) {
        const DockReveal::Place at = DockReveal::place(layout, 1, 100, c.width, natural, {});
        EXPECT_DOUBLE_EQ(at.alpha, c.alpha) << c.width;
        EXPECT_EQ(at.plate, QRectF(108, 11, 42 + c.width, 42));
    }
    // Inset by max(round(42 × 0.095), 2) = 4.
    const DockReveal::Place open = DockReveal::place(layout, 1, 0, 155, natural, {});
    // The square moves in by 4 on each side: 8 + 4 = 12, 11 + 4 = 15 and 42 − 8 = 34.
    EXPECT_EQ(open.square, QRectF(12, 15, 34, 34));
    EXPECT_EQ(open.symbol, open.square) << "fully open: the icon sits inside the plate";
    EXPECT_EQ(DockReveal::place(layout, 1, 0, 0, natural, {}).symbol, natural) << "closed: its own frame";
    // Halfway the icon is halfway.
    EXPECT_EQ(DockReveal::place(layout, 1, 0, 32.5, natural, {}).symbol, QRectF(10, 13, 38, 38));

    // A plate at a fractional x: whole points at scale 1, half points at scale 2.
    const StripLayout odd { 52, 58.5, 240, 600, 64.5 };
    const DockReveal::Place one = DockReveal::place(odd, 1, 0.3, 100, natural, {});
    const DockReveal::Place two = DockReveal::place(odd, 2, 0.3, 100, natural, {});
    // Plate x = 8.25 + 0.3 = 8.55, y = 11.25, top 53.25.
    EXPECT_DOUBLE_EQ(one.mask.left(), 53);
    EXPECT_DOUBLE_EQ(two.mask.left(), 53);
    // The top and bottom edges are rounded inwards, so the mask never reaches past the plate:
    // 11.25 becomes 12 at scale 1 and 11.5 at scale 2, while the lower edge of 53.25 falls to 53
    // at both.
    EXPECT_DOUBLE_EQ(one.mask.top(), 12);
    EXPECT_DOUBLE_EQ(two.mask.top(), 11.5);
    EXPECT_DOUBLE_EQ(one.mask.bottom(), 53);
    EXPECT_DOUBLE_EQ(two.mask.bottom(), 53);
    // The right edge is not rounded: the plate ends at 8.55 + 142 = 150.55, and the mask stops one
    // point before that.
    EXPECT_DOUBLE_EQ(one.mask.width(), 8.55 + 142 - 53 - 1);
    // A badge keeps inside the square's top edge, and below it where it was.
    EXPECT_DOUBLE_EQ(DockReveal::place(layout, 1, 0, 100, natural, QRectF(40, 2, 11, 11)).badgeY, 11);
    // The larger of the badge's own y and the plate's top of 11 wins: 2 is pushed down to 11, 20
    // stays.
    EXPECT_DOUBLE_EQ(DockReveal::place(layout, 1, 0, 100, natural, QRectF(40, 20, 11, 11)).badgeY, 20);
}

TEST(DockWidgetTest, TheSmallCardScalesWithTheDock)
{
    // The scale is (h − 2) / 34, held between 0.5 and 1. A height of 30 gives 28 / 34, 44 stops at
    // 1, and 10 would give 8 / 34 but stays at 0.5.
    for (const auto& [h, k] :
        { std::pair { 30.0, 28.0 / 34 }, { 22.0, 20.0 / 34 }, { 36.0, 1.0 }, { 44.0, 1.0 }, { 10.0, 0.5 } })
        EXPECT_DOUBLE_EQ(DockWidget::smallScale(h), k) << h;
    EXPECT_NEAR(DockWidget::smallScale(30), 0.8235, 1e-4);
    // The height divided by its scale is the room the card has before scaling, so a dock of 30
    // still lays it out on about 36.43 points.
    EXPECT_NEAR(30 / DockWidget::smallScale(30), 36.43, 0.01);
    EXPECT_NEAR(DockWidget::smallScale(22), 0.588, 1e-3);
}

TEST(DockWidgetTest, TheCardIsChosenByTheSlotsIdentity)
{
    TestEnv env;
    PluginInfo weather;
    weather.id = "weather";
    weather.widgetCommand = QStringLiteral("today");
    PluginInfo plain;
    plain.id = "plain";
    // The plug-in without a widget command stands first, so a choice that took the first entry
    // instead of matching the id would fail.
    const QList<PluginInfo> installed { plain, weather };

    // Without a bundle id the item has no running instance. The card must then be chosen from the
    // path alone, as an application that isn't running still has its slot.
    auto app = [](const QString& path, const QString& bundleId) {
        ShelfItem item;
        item.url = QUrl::fromLocalFile(path);
        if (!bundleId.isEmpty()) {
            RunningApp running;
            running.pid = 40;
            running.bundleId = bundleId;
            running.bundlePath = path;
            item.instances = { running };
        }
        return WidgetSource(nullptr, path, item, {});
    };
    auto tools = [](const QString& key, const QStringList& ids) {
        QList<ShortcutTool> list;
        for (const QString& id : ids)
            list.append(ShortcutTool { id, {}, {}, id });
        return WidgetSource(nullptr, key, std::nullopt, list);
    };
    using Card = DockWidget::Card;
    struct Case {
        const char* name;
        WidgetSource source;
        Card card;
    };
    // A folder of several tools gets the info card even if its first plug-in has a widget command,
    // since the slot no longer stands for one tool.
    const Case cases[] = {
        { "Music, not running", app("/Applications/Music.app", {}), Card::media },
        { "Spotify running", app("/usr/share/applications/spotify.desktop", "spotify.desktop"), Card::media },
        { "Rhythmbox stands for Music", app("/usr/share/applications/org.gnome.Rhythmbox3.desktop", {}), Card::media },
        { "GNOME Clocks", app("/usr/share/applications/org.gnome.clocks.desktop", {}), Card::clock },
        { "the Clock application", app("/System/Applications/Clock.app", {}), Card::clock },
        { "the monitor tool", tools("tool:monitor", { "monitor" }), Card::system },
        { "Notes", app("/System/Applications/Notes.app", {}), Card::note },
        { "the chat tool", tools("tool:chat", { "chat" }), Card::agents },
        { "Terminal", app("/usr/share/applications/org.gnome.Terminal.desktop", "org.gnome.Terminal.desktop"),
            Card::agents },
        { "a plug-in with a widget command", tools("tool:weather", { "weather" }), Card::script },
        { "a plug-in without one",
            tools("tool:plain",
                {
                    "plain",
                }),
            Card::info },
        { "a folder of two plug-ins", tools("tool:weather", { "weather", "plain" }), Card::info },
        { "anything else", app("/usr/share/applications/firefox.desktop", "firefox.desktop"), Card::info },
    };
    for (const Case& c : cases) {
        const DockWidget::Choice choice = DockWidget::choose(c.source, installed);
        EXPECT_EQ(choice.card, c.card) << c.name;
        // The plug-in and its command are looked at only for the script card. The ASSERT guards
        // the access to `plugin` below it.
        if (c.card == Card::script) {
            ASSERT_TRUE(choice.plugin);
            EXPECT_EQ(choice.plugin->id, "weather");
            EXPECT_EQ(choice.command, "today");
        }
    }
    // Several tools under one key take the identity and title of a folder, while a single tool
    // keeps its own key as identity.
    EXPECT_EQ(tools("tool:a", { "a", "b", "c" }).bundle, "folder");
    EXPECT_EQ(tools("tool:a", { "a", "b", "c" }).title, "Ordner");
    EXPECT_EQ(tools("tool:monitor", { "monitor" }).bundle, "tool:monitor");
    EXPECT_FALSE(tools("tool:monitor", { "monitor" }).saved()) << "no strip: never saved";
}

TEST(WidgetPlanTest, APlayerGetsItsInlineWidthAndTheClockItsOwn)
{
    // The width function is shared by the whole program and has to be put back at the end. Only
    // EXPECT checks stand in between; an ASSERT that failed would leave the test early and keep
    // the replacement in place.
    const auto old = WidgetPlan::playerWidth;
    // Answers by player id. The plan is given desktop file paths, so a width of 148 for Spotify
    // shows that the path was translated to this id first.
    WidgetPlan::playerWidth = [](const QString& id) { return id == "com.spotify.client" ? 148.0 : 116.0; };
    const QString spotify = "/usr/share/applications/spotify.desktop";
    const QString clocks = "/usr/share/applications/org.gnome.clocks.desktop";
    const QString music = "/Applications/Music.app";
    const WidgetPlan plan = WidgetPlan::make(
        { spotify, clocks, music, "tool:chat" }, { spotify, clocks, music }, 1800, 52, 6, std::nullopt, true, 0);
    EXPECT_EQ(plan.widths.value(spotify), 148);
    EXPECT_EQ(plan.widths.value(music), 116);
    // The replaced function would have answered 116 here, so the clock's width must come from
    // elsewhere.
    EXPECT_EQ(plan.widths.value(clocks), 106);
    WidgetPlan::playerWidth = old;
}

// Pictures: the clock card small and large, the media card in its frame on the
// strip, the script card and a details popup.
TEST(WidgetPicturesTest, TheCardsInTheirFrames)
{
    TestEnv env;
    ShelfItem clock;
    clock.url = QUrl::fromLocalFile("/usr/share/applications/org.gnome.clocks.desktop");
    const WidgetSource clockSource(nullptr, clock.path(), clock, {});
    // The widgets hold a pointer to this object. It is declared before the frames that own them
    // and so is destroyed after them.
    WidgetVisibility visibility;

    // Takes the widget into a new frame of the same size. The frame belongs to the caller, who
    // keeps it in a unique_ptr, and deleting it deletes the widget too.
    auto onGlass = [](QWidget* widget, QSize size) {
        auto* frame = new QWidget;
        frame->setAttribute(Qt::WA_DontShowOnScreen);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, QColor(0x2A, 0x2C, 0x34));
        frame->setPalette(palette);
        widget->setParent(frame);
        widget->setGeometry(QRect(QPoint(0, 0), size));
        frame->resize(size);
        frame->show();
        return frame;
    };
    auto* small = new DockWidget(clockSource, false, &visibility);
    EXPECT_EQ(small->card(), DockWidget::Card::clock);
    std::unique_ptr<QWidget> clockStrip(onGlass(small, QSize(103, 42)));
    const QStringList texts = [&] {
        QStringList list;
        for (QLabel* label : small->findChildren<QLabel*>())
            list << label->text();
        return list;
    }();
    // The minute may turn between drawing and checking. A card drawn at 10:59 and read at 11:00
    // still passes through the second comparison, which looks one minute back.
    EXPECT_TRUE(texts.contains(ClockCard::timeText(QDateTime::currentDateTime()))
        || texts.contains(ClockCard::timeText(QDateTime::currentDateTime().addSecs(-60))));
    save(clockStrip.get(), "clock_small");

    auto* large = new DockWidget(clockSource, true, &visibility);
    std::unique_ptr<QWidget> clockPopup(onGlass(large, QSize(332, 222)));
    bool timer = false;
    for (PlainButton* button : large->findChildren<PlainButton*>())
        timer = timer || button->accessibleName() == "Timer in Delvane";
    EXPECT_TRUE(timer);
    save(clockPopup.get(), "clock_details");

    // Music with a playing track, in its frame on the strip.
    simMedia().setRunning(MusicState::musicId, true);
    simMedia().answer(MusicState::musicId,
        { QJsonDocument(QJsonObject { { "playing", true }, { "title", "Westerland" }, { "artist", "Die Ärzte" },
                            { "album", "13" }, { "art", "" }, { "position", 75.0 }, { "duration", 214.0 },
                            { "volume", 64.0 }, { "shuffle", false }, { "loop", false } })
                .toJson(QJsonDocument::Compact),
            {} });
    ShelfItem music;
    music.url = QUrl::fromLocalFile("/Applications/Music.app");
    const WidgetSource musicSource(nullptr, music.path(), music, {});
    auto* player = new DockWidget(musicSource, false, &visibility);
    EXPECT_EQ(player->card(), DockWidget::Card::media);
    std::unique_ptr<QWidget> musicStrip(onGlass(player, QSize(int(MusicState::music().inlineWidth()) + 20, 42)));
    // The card uses the shared player, and its track arrives only after a fetch. Without this wait
    // the picture could show an empty card.
    EXPECT_TRUE(waitUntil([] { return MusicState::music().track().title == "Westerland"; }, 30));
    save(musicStrip.get(), "media_small");

    // Nothing is drawn while the strip is hidden.
    visibility.setVisible(false);
    // Asked relative to the widget, because only its content is hidden; the widget itself keeps
    // its place in the frame.
    EXPECT_FALSE(player->content()->isVisibleTo(player));
    visibility.setVisible(true);
    EXPECT_TRUE(player->content()->isVisibleTo(player));
}

// The script card's view in the real worker: the text as it answers, two lines
// small and five large, and "Plugin öffnen" only in the popup.
TEST(WidgetPicturesTest, TheScriptCardShowsWhatTheWorkerAnswers)
{
    TestEnv env;
    // The answer is made longer than a card shows: 32 characters and twenty times 17 give 372, so
    // the check for 280 below really tests the cut.
    env.write(QStringLiteral("Plugins/probe.delvane/main.js"),
        "const plugin=definePlugin({run:()=>'Noch 3 Tage bis zum Wochenende. ' + 'Sonne und 21 °C. '.repeat(20)})");
    PluginInfo plugin;
    plugin.api = 2;
    plugin.id = QStringLiteral("probe");
    plugin.name = QStringLiteral("Probe");
    plugin.commands = { QStringLiteral("stand") };
    plugin.widgetCommand = QStringLiteral("stand");
    // The worker loads the script from this folder, so it must be the one main.js was written to.
    plugin.dir = env.path(QStringLiteral("Plugins/probe.delvane"));
    plugin.revision = QStringLiteral("0123abcd");
    const WidgetSource source(nullptr, "tool:probe", std::nullopt, { ShortcutTool { "probe", {}, {}, "Probe" } });

    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, QColor(0x2A, 0x2C, 0x34));
    frame.setPalette(palette);
    auto* small = new ScriptCardView(plugin, "stand", source, false, &frame);
    small->setGeometry(0, 0, 180, 42);
    frame.resize(180, 42);
    frame.show();
    // Read directly after show(), before any events are handled. The worker's answer can't have
    // been delivered yet, so the placeholder is certain to be seen.
    EXPECT_EQ(small->shown(), "Lädt …");
    ASSERT_TRUE(waitUntil([&] { return small->shown() != "Lädt …"; }, 30));
    EXPECT_TRUE(small->shown().startsWith("Noch 3 Tage"));
    EXPECT_EQ(small->shown().size(), 280);
    save(&frame, "script_small");

    QWidget popup;
    popup.setAttribute(Qt::WA_DontShowOnScreen);
    auto* large = new ScriptCardView(plugin, "stand", source, true, &popup);
    // The popup of 332 × 222 less a margin of 17 on each side, the place a details popup gives its
    // card.
    large->setGeometry(17, 17, 298, 188);
    popup.resize(332, 222);
    popup.show();
    ASSERT_TRUE(waitUntil([&] { return large->shown() != "Lädt …"; }, 30));
    bool open = false;
    for (PlainButton* button : popup.findChildren<PlainButton*>())
        open = open || button->accessibleName() == "Plugin öffnen";
    EXPECT_TRUE(open);
    save(&popup, "script_large");
    // Hidden, the loop stops; shown again it starts anew.
    frame.hide();
    frame.show();
    // The earlier answer must not remain: showing the card again starts with the placeholder until
    // the worker has answered anew.
    EXPECT_EQ(small->shown(), "Lädt …");
}

} // namespace
