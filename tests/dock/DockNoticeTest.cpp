// Toast cards as notices at a dock tile, on real strips and the test's clock:
// whether a card shows, where, with what text, how long, and how its bubble and
// the sender's portrait look.
#include "dock/DockNotice.h"
#include "dock/DockNoticeView.h"
#include "dock/DockPrefs.h"
#include "dock/DockReveal.h"
#include "dock/DockWidget.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/Model.h"
#include "panel/PanelPrefs.h"
#include "panel/views/Card.h"
#include "platform/Motion.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Offers toast cards to a running dock and follows each one from showNotice() to its end. The
// controller either refuses the card or sets liveNotice with the slot's key; the strip then opens
// that slot, and a bubble and perhaps a portrait appear in its reveal. Time passes only when a
// test advances the clock in TestEnv, so delays are checked to the hundredth of a second. Bubbles
// are looked up after pending events have run. The last tests check the text rules without a strip
// and save pictures of the result.
const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };
const QString chat = QStringLiteral("tool:chat");
const QString slack = QStringLiteral("tool:slack");

// Only these three fields are filled; the rest keep their defaults.
PluginInfo firstParty(const QString& id, const QString& name, const QStringList& commands)
{
    PluginInfo info;
    info.id = id;
    info.name = name;
    info.commands = commands;
    return info;
}

// The shell that opens a clicked card as the application does: it records it.
class OpeningShell : public RecordingShell {
public:
    using RecordingShell::RecordingShell;
    // Nothing is opened; the click test looks for this exact string in calls.
    void openCard(Card* card) override { calls << QStringLiteral("openCard ") + card->title; }
};

QImage photo()
{
    QImage image(72, 72, QImage::Format_ARGB32);
    QPainter painter(&image);
    // A new QImage holds uninitialised pixels, so the fill must cover all of it before anything
    // else is drawn.
    painter.fillRect(image.rect(), QColor(0xE8, 0x8E, 0x3C));
    painter.setBrush(QColor(0x7A, 0x3B, 0x10));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(22, 12, 28, 28));
    // Reaches down to y 84 and is cut off at the image's edge at 72.
    painter.drawEllipse(QRectF(10, 44, 52, 40));
    return image;
}

// Each test gets a new fixture, but the registry, the shell pointer and the motion override are
// global. The constructor sets them and the destructor puts them back, so one test's state does
// not leak into the next.
struct DockNoticeTest : ::testing::Test {
    DockNoticeTest()
    {
        clearGlobalRegistry();
        // The active entry copies the first installed one, so installed has to be filled first.
        editRegistry([](Plugins::Tables& t) {
            t.installed = { firstParty("slack", "Slack", { "slack" }) };
            t.active.insert("slack", t.installed.first());
        });
        // Fixed to false, so that the timings do not depend on the desktop's own setting.
        overrideReduceMotion(false);
        setAppShell(&shell);
        // Away from the strip, because a pointer resting on it would keep notices from showing.
        simScreens().setMouseLocation(QPointF(5, 5));
        // Stored without the prefix: "chat" becomes the slot key "tool:chat".
        DockPrefs::dockTools.set({ "chat", "slack", "cmd:track" });
        PanelPrefs::slackPreviews.set(true);
    }
    // The order matters: the dock stops while its cards and the shell still exist, and the shell
    // pointer is cleared before the member it points to is destroyed.
    ~DockNoticeTest() override
    {
        shelf.stop();
        qDeleteAll(cards);
        setAppShell(nullptr);
        overrideReduceMotion(std::nullopt);
        clearGlobalRegistry();
    }
    // Starts the dock on first use and again after a stop, so a test can set preferences before
    // the strip is built.
    ShelfStrip& strip()
    {
        if (!shelf.active)
            shelf.start(style);
        return *shelf.strips.first();
    }
    // A job id and a Slack room are what make a card eligible for a notice; with neither it gets
    // none. The fixture owns the card and deletes it at the end, so a card stays valid after its
    // notice is over.
    Card* card(const QString& title, const QString& info, bool job, std::optional<QString> room)
    {
        auto* made = new Card(title, info, job ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt);
        made->setSlackRoom(std::move(room));
        cards.append(made);
        return made;
    }
    // The info starts with the sender's name and " · ", the part that is cut when the same sender
    // is passed to showNotice().
    Card* slackCard() { return card("Slack · #team", "Ada Lovelace · Wann ist das Review?", false, QString("C1")); }
    Card* jobCard() { return card("Bericht", "Abgeschlossen · Ergebnis öffnen", true, std::nullopt); }
    // The strip's widget of `key` shows the notice's bubble.
    DockNoticeView* bubble(const QString& key)
    {
        // Run first, so that the lookup sees the widgets as they stand after all queued work.
        drainEvents();
        const auto found = strip().reveals.find(key);
        if (found == strip().reveals.end() || !found->second->view)
            return nullptr;
        // A hidden bubble may still be among the children, so only a visible one counts.
        for (DockNoticeView* view : found->second->view->findChildren<DockNoticeView*>())
            if (view->isVisible())
                return view;
        return nullptr;
    }
    // Makes an application both pinned and running. The desktop file, the running app and the pin
    // share one path, which is then the slot key the tests expect. Pins are overwritten, so a
    // second call replaces the first application's pin.
    void runApp(const QString& desktop, const QString& id)
    {
        const QString path = env.path(".local/share/applications/" + desktop);
        env.write(".local/share/applications/" + desktop, "[Desktop Entry]\nType=Application\nName=App\nExec=true\n");
        // The fixed process id is what a test passes to quitApp(); quit one application before
        // running another.
        simWorkspace().addApp(RunningApp { 4242, "App", id, path, false, false, true });
        DockPrefs::shelfPins.set({ path });
        strip();
        shelf.refresh(true);
    }

    // Members are destroyed in reverse order, so the environment and the shell outlive the
    // controller.
    TestEnv env;
    OpeningShell shell;
    ShelfController shelf;
    QList<Card*> cards;
};

TEST_F(DockNoticeTest, ACardShowsOnlyWhileTheDockIsOnAndIdle)
{
    struct Case {
        const char* what;
        std::function<void(DockNoticeTest&)> change;
    };
    // Each row puts one obstacle in the way of an otherwise idle dock; only the first row, which
    // changes nothing, expects a notice.
    const Case cases[] = {
        { "nothing in the way", [](DockNoticeTest&) {} },
        { "dock off", [](DockNoticeTest& t) { t.shelf.stop(); } },
        { "widgets off", [](DockNoticeTest&) { DockPrefs::dockWidgetsOff.set(true); } },
        { "notices off", [](DockNoticeTest&) { DockPrefs::dockNoticesOff.set(true); } },
        { "a stack open", [](DockNoticeTest& t) { t.shelf.stack = new QWidget; } },
        { "a temporary widget", [](DockNoticeTest& t) { t.shelf.temporaryWidget = QStringLiteral("tool:cmd:track"); } },
        { "the search in use", [](DockNoticeTest& t) { t.shelf.inputStrip = &t.strip(); } },
        { "the launcher shown", [](DockNoticeTest& t) { t.shell.visible = true; } },
        { "a strip busy", [](DockNoticeTest& t) { t.strip().busy = true; } },
        { "a strip dragging", [](DockNoticeTest& t) { t.strip().dragActive = true; } },
        { "the pointer on the strip",
            [](DockNoticeTest& t) {
                simScreens().setMouseLocation(QRectF(t.strip().panel->frameGeometry()).center());
            } },
        { "the strip hidden", [](DockNoticeTest& t) { t.strip().widgetVisibility->setVisible(false); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarts the dock after the row that stopped it.
        strip();
        c.change(*this);
        Card* offered = jobCard();
        shelf.showNotice(offered, std::nullopt, {});
        const bool expected = std::string(c.what) == "nothing in the way";
        EXPECT_EQ(shelf.liveNotice.has_value(), expected);
        EXPECT_EQ(shelf.noticeCard.data(), expected ? offered : nullptr);
        // Back to an idle dock for the next case.
        shelf.endNotice(std::nullopt, true);
        // Deleting a null pointer does nothing, so rows without a stack pass through here too.
        delete shelf.stack.data();
        shelf.temporaryWidget.reset();
        shelf.inputStrip = nullptr;
        shell.visible = false;
        DockPrefs::dockWidgetsOff.set(false);
        DockPrefs::dockNoticesOff.set(false);
        simScreens().setMouseLocation(QPointF(5, 5));
        // After the "dock off" row there is no strip to reset; the next pass starts one.
        if (shelf.active) {
            strip().busy = strip().dragActive = false;
            strip().widgetVisibility->setVisible(true);
        }
    }
}

TEST_F(DockNoticeTest, TheScreensAsleepAndACardOfNeitherSlackNorAJobGetNoNotice)
{
    Model model;
    // The fixture's controller has no model, so this test builds its own. The model is declared
    // first and outlives it.
    ShelfController withModel(&model);
    withModel.start(style);
    model.screenAsleep = true;
    withModel.showNotice(jobCard(), std::nullopt, {});
    EXPECT_FALSE(withModel.liveNotice);
    model.screenAsleep = false;
    withModel.showNotice(card("Hinweis", "Nur ein Text", false, std::nullopt), std::nullopt, {});
    EXPECT_FALSE(withModel.liveNotice);
    // The same kind of card is accepted once the screen is awake, so the first refusal came from
    // the sleep flag alone.
    withModel.showNotice(jobCard(), std::nullopt, {});
    EXPECT_TRUE(withModel.liveNotice);
    withModel.stop();
}

TEST_F(DockNoticeTest, AJobGoesToTheChatToolBeforeATerminalAndElseToTheFirstRunningTerminal)
{
    runApp("org.gnome.Terminal.desktop", "org.gnome.Terminal.desktop");
    // The fixture's tools include chat, so both targets are available and the tool must win.
    shelf.showNotice(jobCard(), std::nullopt, {});
    ASSERT_TRUE(shelf.liveNotice);
    EXPECT_EQ(shelf.liveNotice->key, chat) << "the chat tool even while Terminal runs";
    shelf.endNotice(std::nullopt, true);

    // Takes away the chat tool and Slack's tool alike; the Slack part further down relies on that.
    DockPrefs::dockTools.set({ "cmd:track" });
    shelf.rebuild();
    shelf.showNotice(jobCard(), std::nullopt, {});
    ASSERT_TRUE(shelf.liveNotice) << strip().slots.join(' ').toStdString() << " items " << shelf.items.size();
    EXPECT_EQ(shelf.liveNotice->key, env.path(".local/share/applications/org.gnome.Terminal.desktop"));
    shelf.endNotice(std::nullopt, true);

    // The application stays pinned, but a pin without a running instance is no target.
    simWorkspace().quitApp(4242);
    shelf.refresh(true);
    shelf.showNotice(jobCard(), std::nullopt, {});
    EXPECT_FALSE(shelf.liveNotice) << "no tool, no running terminal: no notice";

    // A card with a Slack room and a job counts as Slack's; without Slack's tool
    // or application it shows nowhere.
    Card* both = card("Slack", "x", true, QString("C1"));
    shelf.showNotice(both, std::nullopt, {});
    EXPECT_FALSE(shelf.liveNotice);
    // The same card now finds a place, since the running Slack application stands in for the tool.
    runApp("slack.desktop", "slack.desktop");
    shelf.showNotice(both, std::nullopt, {});
    ASSERT_TRUE(shelf.liveNotice);
    EXPECT_EQ(shelf.liveNotice->key, env.path(".local/share/applications/slack.desktop"));
}

TEST_F(DockNoticeTest, TheSenderPrefixIsCutAndHiddenPreviewsSayOnlyNeueNachricht)
{
    struct Case {
        std::optional<QString> sender;
        QString info;
        bool previews;
        std::optional<QString> room;
        QString kind, text;
        std::optional<QString> shownSender;
    };
    // Only the exact sender followed by " · " is cut, and only once: "Ada · Ada kommt später"
    // leaves "Ada kommt später". Another name, a dot without spaces or a missing sender leaves the
    // text whole.
    const Case cases[] = {
        { "Ada", "Ada · Ada kommt später", true, "C1", "Titel", "Ada kommt später", "Ada" },
        { "Ada", "Bob · Ada kommt", true, "C1", "Titel", "Bob · Ada kommt", "Ada" },
        { "Ada", "Ada·ohne Abstand", true, "C1", "Titel", "Ada·ohne Abstand", "Ada" },
        { std::nullopt, "Ada · Text", true, "C1", "Titel", "Ada · Text", std::nullopt },
        { "Ada", "Ada · Text", false, "C1", "Slack", "Neue Nachricht", std::nullopt },
        // A job's card shows its text whatever the Slack switch says.
        { std::nullopt, "Abgeschlossen", false, std::nullopt, "Titel", "Abgeschlossen", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info.toStdString());
        PanelPrefs::slackPreviews.set(c.previews);
        strip();
        // A row without a room becomes a job card, so it still qualifies for a notice.
        shelf.showNotice(card("Titel", c.info, !c.room, c.room), c.sender, photo());
        ASSERT_TRUE(shelf.liveNotice);
        EXPECT_EQ(shelf.liveNotice->kind, c.kind);
        EXPECT_EQ(shelf.liveNotice->text, c.text);
        EXPECT_EQ(shelf.liveNotice->sender, c.shownSender);
        // Hidden previews drop the photo of a Slack card as well; the job's row keeps its photo
        // although the switch is off.
        EXPECT_EQ(shelf.liveNotice->photo.isNull(), !c.previews && c.room.has_value());
        shelf.endNotice(std::nullopt, true);
    }
}

TEST_F(DockNoticeTest, TheBubbleOpensTheSlotAndEndsAfterItsTime)
{
    ShelfStrip& s = strip();
    shelf.showNotice(slackCard(), QString("Ada Lovelace"), photo());
    ASSERT_TRUE(shelf.liveNotice);
    EXPECT_EQ(shelf.expanded().value(0), slack) << "the notice's slot counts as expanded";
    EXPECT_TRUE(s.widgetFrames.contains(slack));
    DockNoticeView* shown = bubble(slack);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->notice().text, "Wann ist das Review?");

    // Stops 0.1 s short of the end; the next step reaches 4.4 s exactly.
    env.clock().advance(4.3);
    EXPECT_TRUE(shelf.liveNotice) << "still there before 4.4 s";
    env.clock().advance(0.1);
    EXPECT_FALSE(shelf.liveNotice);
    EXPECT_EQ(shelf.noticeCard, nullptr);
    // Advancing by zero gives work queued for the current moment its turn before the slot is
    // checked.
    env.clock().advance(0);
    EXPECT_FALSE(s.widgetFrames.contains(slack)) << "the slot closed";
    EXPECT_FALSE(s.widgetVisibility->notice());
}

TEST_F(DockNoticeTest, ASecondNoticeReplacesTheFirstAndStaysItsFullTime)
{
    strip();
    shelf.showNotice(slackCard(), QString("Ada Lovelace"), {});
    // Kept to show later that an outdated id ends nothing.
    const QUuid first = shelf.liveNotice->id;
    env.clock().advance(2);
    shelf.showNotice(jobCard(), std::nullopt, {});
    ASSERT_TRUE(shelf.liveNotice);
    EXPECT_NE(shelf.liveNotice->id, first);
    EXPECT_EQ(shelf.liveNotice->key, chat);
    EXPECT_TRUE(bubble(chat));
    EXPECT_FALSE(bubble(slack));
    // Now at 4.5 s, past the first notice's end at 4.4 s. The second began at 2 s and runs until
    // 6.4 s, which the step of 1.9 s below reaches.
    env.clock().advance(2.5);
    EXPECT_TRUE(shelf.liveNotice) << "the first one's end no longer counts";
    shelf.endNotice(first, false);
    EXPECT_TRUE(shelf.liveNotice) << "an id that is no longer live ends nothing";
    env.clock().advance(1.9);
    EXPECT_FALSE(shelf.liveNotice);
}

TEST_F(DockNoticeTest, WhileTheUserHoldsATileTheEndWaitsForTheRetryAfterTheRelease)
{
    ShelfStrip& s = strip();
    shelf.showNotice(jobCard(), std::nullopt, {});
    // Set after the notice is up, since a busy strip would have refused it.
    s.busy = true;
    env.clock().advance(4.4);
    EXPECT_TRUE(shelf.liveNotice);
    // The end was due at 4.4 s; retries follow at 4.7, 5.0 and 5.3 s and all find the strip busy.
    env.clock().advance(0.9);
    EXPECT_TRUE(shelf.liveNotice) << "retried every 0.3 s, still busy";
    s.busy = false;
    // The next retry is due at 5.6 s. This step stops at 5.59 s and the following one at 5.61 s.
    env.clock().advance(0.29);
    EXPECT_TRUE(shelf.liveNotice);
    env.clock().advance(0.02);
    EXPECT_FALSE(shelf.liveNotice) << "the first retry after the release ends it";
}

TEST_F(DockNoticeTest, ASavedWidgetStaysOpenWhenItsNoticeEnds)
{
    // Saved before the strip starts, so the widget is already open when the notice arrives.
    DockPrefs::dockExpanded.set({ chat });
    ShelfStrip& s = strip();
    ASSERT_TRUE(s.widgetFrames.contains(chat));
    shelf.showNotice(jobCard(), std::nullopt, {});
    EXPECT_TRUE(bubble(chat));
    env.clock().advance(4.4);
    // Leaves time for any closing to finish, so a slot that wrongly shut would be noticed.
    env.clock().advance(1);
    EXPECT_TRUE(s.widgetFrames.contains(chat)) << "the widget stays open";
    EXPECT_FALSE(bubble(chat)) << "only the bubble went";
    ASSERT_TRUE(s.reveals.at(chat)->view);
    // isVisibleTo() asks whether the content itself was hidden, regardless of whether the windows
    // above it are shown.
    EXPECT_TRUE(s.reveals.at(chat)->view->content()->isVisibleTo(s.reveals.at(chat)->view));
}

TEST_F(DockNoticeTest, AClickOnTheBubbleEndsItAndOpensTheCardAtItsTile)
{
    ShelfStrip& s = strip();
    shelf.showNotice(slackCard(), QString("Ada Lovelace"), photo());
    DockNoticeView* shown = bubble(slack);
    ASSERT_TRUE(shown);
    // The click ends the notice at once, without waiting for its time.
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
    EXPECT_FALSE(shelf.liveNotice);
    // openCard() receives only the card, so the strip and key left on the controller are what tie
    // it to the tile.
    EXPECT_EQ(shelf.widgetStrip, &s);
    EXPECT_EQ(shelf.widgetKey, slack);
    EXPECT_TRUE(shell.calls.contains("openCard Slack · #team"));
}

TEST_F(DockNoticeTest, ThePortraitFollowsTheBubbleAndGoesWithIt)
{
    ShelfStrip& s = strip();
    shelf.showNotice(slackCard(), QString("Ada Lovelace"), {});
    ASSERT_TRUE(s.reveals.contains(slack));
    EXPECT_FALSE(s.reveals.at(slack)->avatar) << "the portrait comes a turn later";
    // The portrait is queued, not built inside showNotice(); a zero step lets it appear.
    env.clock().advance(0);
    ASSERT_TRUE(s.reveals.at(slack)->avatar);
    auto* glyph = s.reveals.at(slack)->avatar->findChild<PortraitGlyph*>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->name(), "Ada Lovelace");
    // The portrait covers the tile's icon square, inset.
    const QRect tile = s.tile(slack)->geometry();
    // geometry() is relative to the parent, so this comparison needs tile and portrait in the same
    // coordinates.
    EXPECT_TRUE(tile.contains(s.reveals.at(slack)->avatar->geometry()));

    // A notice without a sender has none; it replaces the portrait of the first.
    shelf.showNotice(jobCard(), std::nullopt, {});
    env.clock().advance(0);
    // The old slot may be gone already or still be closing; either way its portrait must be gone.
    EXPECT_TRUE(s.reveals.find(slack) == s.reveals.end() || !s.reveals.at(slack)->avatar);
    ASSERT_TRUE(s.reveals.contains(chat));
    EXPECT_FALSE(s.reveals.at(chat)->avatar);

    // With extra motion the portrait waits 0.38 s.
    DockPrefs::dockExtraMotion.set(true);
    shelf.showNotice(slackCard(), QString("Ada Lovelace"), {});
    // The checks at 0.37 and 0.39 s lie on either side of the 0.38 s delay.
    env.clock().advance(0.37);
    drainEvents();
    ASSERT_TRUE(s.reveals.contains(slack));
    EXPECT_FALSE(s.reveals.at(slack)->avatar);
    env.clock().advance(0.02);
    EXPECT_TRUE(s.reveals.at(slack)->avatar);
}

TEST_F(DockNoticeTest, TheDotsStepOnlyWithExtraMotion)
{
    for (const bool extra : { false, true }) {
        DockPrefs::dockExtraMotion.set(extra);
        strip();
        shelf.showNotice(jobCard(), std::nullopt, {});
        // The slot's opening jumps to its end.
        if (strip().finishMotion)
            strip().finishMotion();
        env.clock().advance(0.5);
        DockNoticeView* shown = bubble(chat);
        ASSERT_TRUE(shown);
        // The checks fall 1.31 and 2.61 s after the notice began, well before it ends at 4.4 s.
        // With extra motion the phase is 1 and then 2; without it, it stays 0.
        env.clock().advance(0.81);
        EXPECT_EQ(shown->phase(), extra ? 1 : 0);
        env.clock().advance(1.3);
        EXPECT_EQ(shown->phase(), extra ? 2 : 0);
        // Ended here so that the next pass starts with a new notice and not a leftover phase.
        shelf.endNotice(std::nullopt, true);
    }
}

TEST(DockNoticeViewTest, TextSizesAndLinesFollowTheHeight)
{
    // Heights 30 and 38 both give 10, so small bubbles share a smallest size; above that the text
    // grows to 13 at 60 and 14 at 80.
    const std::pair<double, double> sizes[] = { { 30, 10 }, { 38, 10 }, { 60, 13 }, { 80, 14 } };
    for (const auto& [height, size] : sizes)
        EXPECT_EQ(DockNoticeView::textSize(height), size) << height;

    DockNotice withSender { QUuid::createUuid(), chat, QString("Ada"), "Slack · #team", "Hallo", {}, {} };
    DockNotice without { QUuid::createUuid(), chat, std::nullopt, "Bericht", "Fertig", {}, {} };
    struct Case {
        const DockNotice* notice;
        double height;
        QStringList texts;
        double spacing;
    };
    // The middle line needs room: at 38 only sender and text fit, at 40 the kind joins them, and
    // at 48 the lines also get a spacing of 2. Without a sender the kind takes the first line.
    const Case cases[] = {
        { &withSender, 38, { "Ada", "Hallo" }, 0 },
        { &withSender, 40, { "Ada", "Slack · #team", "Hallo" }, 0 },
        { &withSender, 48, { "Ada", "Slack · #team", "Hallo" }, 2 },
        { &without, 60, { "Bericht", "Fertig" }, 2 },
    };
    for (const Case& c : cases) {
        QStringList texts;
        for (const DockNoticeView::Line& line : DockNoticeView::lines(*c.notice, c.height))
            texts << line.text;
        EXPECT_EQ(texts, c.texts) << c.height;
        EXPECT_EQ(DockNoticeView::spacing(c.height), c.spacing) << c.height;
    }
    const QList<DockNoticeView::Line> three = DockNoticeView::lines(withSender, 60);
    // For a height of 60 the base size is 13. The sender uses it as it is, the kind is 1.5 smaller
    // and the text 0.5 larger.
    EXPECT_EQ(three.at(0).size, 13);
    EXPECT_EQ(three.at(1).size, 11.5);
    EXPECT_EQ(three.at(2).size, 13.5);
    EXPECT_TRUE(three.at(0).secondary);
    EXPECT_FALSE(three.at(2).secondary);
}

TEST(DockNoticeViewTest, InitialsAreTheFirstLettersOfTheFirstTwoWords)
{
    // Extra spaces do not count as words, a third word is ignored, and letters are raised to upper
    // case even when accented. A name with no letters gives an empty string.
    const std::pair<QString, QString> cases[] = {
        { "Ada Lovelace", "AL" },
        { "ada", "A" },
        { "  Grace   Brewster Hopper ", "GB" },
        { "", "" },
        { "   ", "" },
        { "émile zola", "ÉZ" },
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(PortraitGlyph::initials(name), initials) << name.toStdString();
}

TEST_F(DockNoticeTest, PictureOfABubbleWithItsPortrait)
{
    ShelfStrip& s = strip();
    shelf.showNotice(slackCard(), QString("Ada Lovelace"), photo());
    // Brings in the portrait, which is queued for the next turn.
    env.clock().advance(0);
    drainEvents();
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    QImage shot(s.panel->size(), QImage::Format_ARGB32);
    shot.fill(QColor(0x3A, 0x4E, 0x6B));
    {
        QPainter painter(&shot);
        // DrawChildren without the window background leaves the panel's own backdrop out, so the
        // fill colour shows behind the tiles. The block ends the painter before the image is
        // saved.
        s.panel->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // Only the saving is checked; how the picture looks is left to the eye.
    EXPECT_TRUE(shot.save(DELVANE_BUILD_DIR "/screenshots/DockNoticeTest_bubble.png"));
    shelf.endNotice(std::nullopt, true);

    // No photo this time, so the portrait has only the sender's name to work with.
    shelf.showNotice(slackCard(), QString("Grace Hopper"), {});
    env.clock().advance(0);
    drainEvents();
    // The same image is reused, so the first picture has to be painted over.
    shot.fill(QColor(0x3A, 0x4E, 0x6B));
    {
        QPainter painter(&shot);
        s.panel->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    EXPECT_TRUE(shot.save(DELVANE_BUILD_DIR "/screenshots/DockNoticeTest_initials.png"));
}

} // namespace
