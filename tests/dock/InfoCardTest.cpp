// The information card: its two lines for every kind of slot, the calendar's
// join button and refresh loop, pictures small and large; and the widget
// frame's small scale and the rounded clip of a container.
#include "dock/InfoCard.h"
#include "dock/DockPrefs.h"
#include "dock/DockReveal.h"
#include "dock/DockWidget.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "mail/CalendarStore.h"
#include "mail/MailInbox.h"
#include "mail/MailPrefs.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "platform/sim/SimWorkspace.h"
#include "slack/SlackConnection.h"
#include "slack/SlackInbox.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <QBoxLayout>
#include <QDir>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Cards are built for hand-made slots, and their text, their buttons and the effect of a click are
// checked against a simulated workspace and a recording shell. Where only text matters,
// InfoCard::lines is asked without a widget; otherwise the card goes into a Stage, which shows it
// and so sets off its calendar refresh. The tests arrange the model and the preferences directly,
// before the card or the shelf reads them. Timed steps run when env.clock() is advanced, while
// meeting times are taken from the system clock.
const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };

// The title serves as the identifier too, so meetings in one list need different titles. The
// length is in minutes: a start 3600 seconds ago with 30 minutes gives an end 1800 seconds ago, a
// meeting that is over.
Meeting meeting(const QString& title, const QDateTime& start, int minutes, std::optional<QUrl> url = std::nullopt)
{
    Meeting m;
    m.identifier = title;
    m.title = title;
    m.start = start;
    m.end = start.addSecs(minutes * 60);
    m.url = std::move(url);
    return m;
}

// The optional has three meanings: nullopt is an application that does not run and gets no
// instance, false one that runs behind others, true the one in front. The window count is set in
// all three cases, even without an instance.
ShelfItem application(const QString& path, std::optional<bool> active, int windows = 0)
{
    ShelfItem item;
    item.url = QUrl::fromLocalFile(path);
    item.count = windows;
    if (active) {
        RunningApp running;
        running.pid = 4242;
        running.name = QStringLiteral("Texte");
        running.bundlePath = path;
        running.active = *active;
        item.instances.append(running);
    }
    return item;
}

// The card on the strip's dark glass (small) or the popup's plate (large).
struct Stage {
    Stage(QWidget* card, QSize size, bool large)
    {
        // The frame counts as shown, so the card gets its show event and a layout, yet no window
        // appears on the screen.
        frame.setAttribute(Qt::WA_DontShowOnScreen);
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, large ? QColor(0xEC, 0xEC, 0xEE) : QColor(0x2A, 0x2C, 0x34));
        frame.setPalette(palette);
        auto* layout = new QVBoxLayout(&frame);
        // The size passed in is the card's own; the frame grows around it. A large card of 260x150
        // gets a frame of 294x184, a small one a frame of exactly its size.
        const int margin = large ? 17 : 0;
        layout->setContentsMargins(margin, margin, margin, margin);
        // From here the frame owns the card and deletes it with the Stage, which is why the tests
        // create cards with new and never delete them.
        card->setParent(&frame);
        layout->addWidget(card);
        frame.resize(size + QSize(2 * margin, 2 * margin));
        frame.show();
    }
    void save(const char* name)
    {
        // Pending layout and paint events have to run first, or the picture could show an
        // unfinished card.
        drainEvents();
        // Saving does not create the folder and would fail without it.
        QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
        EXPECT_TRUE(frame.grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/InfoCardTest_%1.png").arg(name)));
    }
    QWidget frame;
};

// Registry, shell and simulated workspace are global, so each test starts with them emptied or set
// anew. The model and the shelf are members and already built when SetUp runs.
class InfoCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearGlobalRegistry();
        setAppShell(&shell);
        simWorkspace().clearCalls();
    }
    void TearDown() override
    {
        // The shelf stops while the shell is still set. The shell pointer is then cleared because
        // it leads to a member that dies with the fixture.
        shelf.stop();
        setAppShell(nullptr);
        clearGlobalRegistry();
    }
    // Gives the names in child order, which the tests compare as a whole list. isVisibleTo asks
    // whether a button would show if the card did, so hidden buttons are left out whatever the
    // state of the card itself.
    QStringList buttons(QWidget* card) const
    {
        QStringList titles;
        for (PlainButton* button : card->findChildren<PlainButton*>())
            if (button->isVisibleTo(card))
                titles << button->accessibleName();
        return titles;
    }

    TestEnv env;
    RecordingShell shell;
    Model model;
    // Declared after the model it points to, and therefore destroyed before it.
    ShelfController shelf { &model };
};

TEST_F(InfoCardTest, LinesForEveryKindOfSlot)
{
    // One moment serves the whole table, so the expected time text and the one the card computes
    // cannot fall on different sides of a minute.
    const QDateTime now = QDateTime::currentDateTime();
    const ShortcutTool a { "a", "a", "star", "A" };
    const ShortcutTool b { "b", "b", "star", "B" };
    const ShortcutTool c { "c", "c", "star", "C" };
    const ShortcutTool wm { "cmd:wm", "wm", "rectangle", "Fenster" };
    const ShelfItem calendar = application("/usr/share/applications/org.gnome.Calendar.desktop", std::nullopt);
    const ShelfItem slack = application("/Applications/Slack.app", std::nullopt);
    const ShelfItem mail = application("/Applications/Mail.app", std::nullopt);
    const QString editor = "/usr/share/applications/org.gnome.TextEditor.desktop";
    ASSERT_TRUE(model.slack && model.slack->inbox && model.mail);

    // The arrange step changes the one shared model, and nothing is reset between cases. Later
    // cases build on earlier ones, so their order matters: the unread Slack chat needs the rooms
    // of the case before it, and the chosen mail accounts need the earlier snapshot.
    struct Case {
        const char* name;
        WidgetSource source;
        std::function<void()> arrange;
        InfoCard::Lines lines;
    };
    const Case cases[] = {
        { "calendar without meetings", WidgetSource(nullptr, calendar.path(), calendar, {}),
            [&] {
                model.meetings = QList<Meeting> {};
                // With no meeting to show, the detail line is this text.
                model.calendarText = QStringLiteral("Keine Termine in den nächsten 7 Tagen");
            },
            { "Kalender", "Keine Termine in den nächsten 7 Tagen" } },
        { "calendar skips an ended meeting", WidgetSource(nullptr, calendar.path(), calendar, {}),
            [&] {
                // The first meeting ended half an hour ago, so the headline comes from the second
                // although it stands later in the list.
                model.meetings = QList<Meeting> { meeting("Vorbei", now.addSecs(-3600), 30),
                    meeting("Planung", now.addSecs(7200), 30) };
            },
            { "Planung", meeting("Planung", now.addSecs(7200), 30).time(now) } },
        { "slack before its directory", WidgetSource(nullptr, slack.path(), slack, {}),
            [&] { model.slack->inbox->rooms.clear(); }, { "Slack", "Posteingang öffnen" } },
        { "slack without unread chats",
            WidgetSource(nullptr, "tool:slack", std::nullopt, { { "slack", "slack", "number", "Slack" } }),
            [&] {
                // Rooms without any read state count as read. That gives a count of 0, whereas an
                // empty room list gives the invitation to open the inbox.
                model.slack->inbox->rooms = { SlackRoom("C1"), SlackRoom("C2") };
            },
            { "Slack", "0 ungelesene Chats" } },
        { "slack with an unread chat", WidgetSource(nullptr, slack.path(), slack, {}),
            [&] {
                SlackReadState unread;
                unread.unread = true;
                // Only C2 gets a state; C1 still has none and adds nothing, so the count is 1.
                model.slack->inbox->states.insert("C2", unread);
            },
            { "Slack", "1 ungelesene Chats" } },
        { "mail with no chosen account", WidgetSource(nullptr, mail.path(), mail, {}),
            [&] {
                MailSnapshot snapshot;
                // The numbers 2, 3 and 7 are the unread mails of each account. They differ so that
                // a sum tells which accounts went into it.
                snapshot.accounts = { MailIdentity { "a", "A", {}, 2, true }, MailIdentity { "b", "B", {}, 3, true },
                    MailIdentity { "c", "C", {}, 7, true } };
                model.mail->setSnapshot(snapshot);
                // With no account chosen the card shows neither 0 nor the total of 12, but the
                // invitation to open the inbox.
                MailPrefs::mailAccounts.set({});
            },
            { "E-Mail", "Posteingang öffnen" } },
        { "mail with two chosen accounts",
            WidgetSource(nullptr, "tool:email", std::nullopt, { { "email", "email", "envelope", "E-Mail" } }),
            [&] {
                // Accounts a and b give 2 + 3 = 5. The 7 of c is left out because it is not
                // chosen, and z matches no account and adds nothing.
                MailPrefs::mailAccounts.set({ "a", "b", "z" });
            },
            { "E-Mail", "5 ungelesen" } },
        { "a folder of three tools", WidgetSource(nullptr, "tool:a", std::nullopt, { a, b, c }), [] {},
            { "3 Einträge", "A · B · C" } },
        { "a command tool", WidgetSource(nullptr, "tool:cmd:wm", std::nullopt, { wm }), [] {}, { "Fenster", "/wm" } },
        { "a slot without tools", WidgetSource(nullptr, "tool:gone", std::nullopt, {}), [] {}, { "Plugin", "/" } },
        { "an application in front", WidgetSource(nullptr, editor, application(editor, true, 3), {}), [] {},
            { "Texte", "3 Fenster · Aktiv" } },
        { "an application behind", WidgetSource(nullptr, editor, application(editor, false, 3), {}), [] {},
            { "Texte", "3 Fenster" } },
        { "an application that does not run", WidgetSource(nullptr, editor, application(editor, std::nullopt), {}),
            [] {}, { workspace().applicationName(editor), "Öffnen" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The item is derived from the source by InfoCard itself, so the choice of the kind of
        // slot is tested along with its text.
        const InfoCard::Lines lines = InfoCard::lines(c.source, &model, InfoCard::item(c.source), now);
        EXPECT_EQ(lines.headline, c.lines.headline);
        EXPECT_EQ(lines.detail, c.lines.detail);
    }
}

TEST_F(InfoCardTest, OnlyWebLinksAreOfferedToJoinAMeeting)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ShelfItem calendar = application("/Applications/Calendar.app", std::nullopt);
    const WidgetSource source(nullptr, calendar.path(), calendar, {});
    struct Case {
        const char* link;
        bool offered;
    };
    // Only http and https pass. A script, a local file and an application's own scheme get no join
    // button, though the meeting itself is still listed.
    for (const Case& c : { Case { "https://meet.google.com/abc-defg-hij", true },
             Case { "http://intranet.example/raum-3", true }, Case { "javascript:alert(1)", false },
             Case { "file:///etc/passwd", false }, Case { "zoommtg://zoom.us/join?confno=1", false } }) {
        SCOPED_TRACE(c.link);
        // The record is shared by all rounds; without this, a link opened in an earlier round
        // would be counted again.
        simWorkspace().clearCalls();
        model.meetings = QList<Meeting> { meeting("Planung", now.addSecs(600), 30, QUrl(QString::fromUtf8(c.link))) };
        // Showing the card merges the meetings again, so the meeting has to be among the local
        // events as well. The fresh read time keeps the card from reading the calendar anew and
        // replacing them.
        model.localEvents = model.meetings();
        model.lastCalendar = now;
        auto* card = new InfoCard(source, true, &model);
        Stage stage(card, QSize(260, 150), true);
        EXPECT_EQ(buttons(card).contains("Meeting beitreten"), c.offered);
        EXPECT_TRUE(buttons(card).contains("Alle Termine"));
        // Without the button nothing is clicked, and the expected list below is empty too.
        for (PlainButton* button : card->findChildren<PlainButton*>())
            if (button->accessibleName() == "Meeting beitreten")
                QTest::mouseClick(button, Qt::LeftButton);
        const QStringList opened = simWorkspace().calls().filter("URL ");
        // The whole list is compared, so a link opened twice or changed on the way fails as well.
        EXPECT_EQ(opened, c.offered ? QStringList { QStringLiteral("openURL ") + c.link } : QStringList {});
    }
}

TEST_F(InfoCardTest, TheCalendarCardMergesEndedMeetingsEveryMinuteAndRereadsWhenOld)
{
    ASSERT_TRUE(model.events);
    const QDateTime now = QDateTime::currentDateTime();
    const Meeting ended = meeting("Vorbei", now.addSecs(-3600), 30);
    const Meeting later = meeting("Planung", now.addSecs(7200), 30);
    // Both lists hold the ended meeting at first, so only the merge can be what removes it.
    model.localEvents = { ended, later };
    model.meetings = QList<Meeting> { ended, later };
    model.lastCalendar = now;
    const ShelfItem calendar = application("/Applications/Calendar.app", std::nullopt);
    auto* card = new InfoCard(WidgetSource(nullptr, calendar.path(), calendar, {}), false, &model);
    Stage stage(card, QSize(150, 36), false);
    // Shown: the ended meeting is merged out at once.
    ASSERT_EQ(model.meetings().size(), 1);
    EXPECT_EQ(model.meetings().first().title, "Planung");
    EXPECT_EQ(card->shown().headline, "Planung");

    // A minute later, the next step merges again.
    model.meetings = QList<Meeting> { ended, later };
    // The step is due after 60 seconds. Putting the ended meeting back by hand makes the step
    // visible: at 59 seconds the list still has two meetings, one second later it has one.
    env.clock().advance(59);
    EXPECT_EQ(model.meetings().size(), 2);
    env.clock().advance(1);
    EXPECT_EQ(model.meetings().size(), 1);

    // After more than 110 seconds without a full read, the next step reads anew.
    model.lastCalendar = now.addSecs(-111);
    env.clock().advance(60);
    // A mere merge would leave the time 111 seconds back; only a full read moves it close to now.
    // The five seconds leave room for the test's own running time.
    EXPECT_GT(model.lastCalendar, now.addSecs(-5));

    // A hidden card no longer refreshes.
    stage.frame.hide();
    model.meetings = QList<Meeting> { ended, later };
    // Long enough for two steps, so the ended meeting staying in the list shows that none ran.
    env.clock().advance(120);
    EXPECT_EQ(model.meetings().size(), 2);
}

TEST_F(InfoCardTest, PicturesOfTheCalendarCardSmallAndLarge)
{
    const QDateTime now = QDateTime::currentDateTime();
    model.meetings = QList<Meeting> { meeting(
        "Sprint-Planung", now.addSecs(1800), 45, QUrl("https://meet.google.com/abc-defg-hij")) };
    // Kept equal to the shown list, so the merge on showing the card does not lose the meeting.
    model.localEvents = model.meetings();
    model.lastCalendar = now;
    const ShelfItem calendar = application("/Applications/Calendar.app", std::nullopt);
    const WidgetSource source(nullptr, calendar.path(), calendar, {});
    auto* small = new InfoCard(source, false, &model);
    Stage strip(small, QSize(150, 36), false);
    EXPECT_EQ(small->shown().headline, "Sprint-Planung");
    EXPECT_TRUE(buttons(small).isEmpty()) << "the small card has no actions";
    strip.save("calendar_small");
    auto* large = new InfoCard(source, true, &model);
    Stage popup(large, QSize(260, 150), true);
    // The order counts: first the meeting's actions, then the one of the application.
    EXPECT_EQ(buttons(large), (QStringList { "Meeting beitreten", "Alle Termine", "Öffnen" }));
    popup.save("calendar_large");
}

TEST_F(InfoCardTest, AllMeetingsHandsOverToTheCalendarPageAtTheWidget)
{
    // Pinned before the shelf starts, so its first list already has the slot the card belongs to.
    DockPrefs::shelfPins.set({ "/Applications/Calendar.app" });
    shelf.start(style);
    ShelfStrip* strip = shelf.strips.value(0);
    ASSERT_TRUE(strip);
    // The source names a real strip this time; the handover needs it to know at which widget the
    // page belongs.
    const WidgetSource source(
        strip, "/Applications/Calendar.app", application("/Applications/Calendar.app", std::nullopt), {});
    auto* card = new InfoCard(source, true, &model);
    Stage popup(card, QSize(260, 150), true);
    PlainButton* all = nullptr;
    for (PlainButton* button : card->findChildren<PlainButton*>())
        if (button->accessibleName() == "Alle Termine")
            all = button;
    ASSERT_TRUE(all);
    // Starting the shelf and showing the card may have left calls behind; the last one checked
    // below has to come from the click.
    shell.calls.clear();
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(model.route(), "calendar");
    EXPECT_EQ(shelf.widgetKey, std::optional<QString>("/Applications/Calendar.app"));
    EXPECT_EQ(shelf.widgetStrip.data(), strip);
    // value() gives an empty string for index -1, so a click without any call fails the comparison
    // instead of reading outside the list.
    EXPECT_EQ(shell.calls.value(shell.calls.size() - 1), "show");
}

TEST_F(InfoCardTest, TheApplicationSectionFollowsWhetherTheApplicationRuns)
{
    shelf.start(style);
    ShelfStrip* strip = shelf.strips.value(0);
    ASSERT_TRUE(strip);
    const QString editor = "/usr/share/applications/org.gnome.TextEditor.desktop";
    struct Case {
        std::optional<bool> running;
        QStringList buttons;
    };
    // Both cases pass a window count of 2, yet the second offers only what suits a stopped
    // application: the section goes by the instances, not by the count.
    for (const Case& c : { Case { true, { "Aktivieren", "Fenster", "Neues Fenster", "Im Finder zeigen" } },
             Case { std::nullopt, { "Öffnen", "Im Finder zeigen" } } }) {
        SCOPED_TRACE(c.running ? "running" : "not running");
        auto* card = new InfoCard(WidgetSource(strip, editor, application(editor, c.running, 2), {}), true, &model);
        Stage popup(card, QSize(300, 150), true);
        EXPECT_EQ(buttons(card), c.buttons);
    }
    // Without its strip, the card falls back to opening the slot.
    auto* card = new InfoCard(WidgetSource(nullptr, editor, application(editor, true, 2), {}), true, &model);
    Stage popup(card, QSize(300, 150), true);
    EXPECT_EQ(buttons(card), QStringList { "Öffnen" });
}

// A row lower than 36 points is laid out at its design height and drawn scaled:
// the pin at the bottom of the button column is still there and still pressed.
TEST_F(InfoCardTest, TheSmallRowIsLaidOutAtItsDesignHeightAndDrawnScaled)
{
    const ShortcutTool wm { "cmd:wm", "wm", "rectangle", "Fenster" };
    // Declared before the glass, which owns the widget: locals are destroyed in reverse order, so
    // the widget is gone before the visibility it points to.
    WidgetVisibility visibility;
    QWidget glass;
    glass.setAttribute(Qt::WA_DontShowOnScreen);
    glass.setAutoFillBackground(true);
    QPalette palette = glass.palette();
    palette.setColor(QPalette::Window, QColor(0x2A, 0x2C, 0x34));
    glass.setPalette(palette);
    auto* widget
        = new DockWidget(WidgetSource(nullptr, "tool:cmd:wm", std::nullopt, { wm }), false, &visibility, &glass);
    EXPECT_EQ(widget->card(), DockWidget::Card::info);
    widget->setGeometry(0, 0, 160, 30);
    glass.resize(160, 30);
    glass.show();
    drainEvents();
    // Slightly less than 30 / 36 = 0.8333, so a row of 36 takes up about 29.6 of the 30 points.
    EXPECT_NEAR(widget->scale(), 0.8235, 1e-4);
    ASSERT_TRUE(widget->scaledView());
    EXPECT_EQ(widget->row()->height(), 36) << "30 / 0.8235 = 36.4";
    EXPECT_EQ(widget->row()->width(), 194) << "160 / 0.8235";
    QAbstractButton* pin = widget->pinButton();
    // The pin's place in the row's own, unscaled coordinates.
    const QRectF onRow(pin->mapTo(widget->row(), QPoint(0, 0)), pin->size());
    EXPECT_GT(onRow.bottom(), 30) << "unscaled, the pin would be cut off";
    // Position and size shrink by the same factor, which gives the place where the pin is seen in
    // the widget.
    const QRectF drawn(onRow.topLeft() * widget->scale(), onRow.size() * widget->scale());
    // Half a point of room for rounding.
    EXPECT_LE(drawn.bottom(), 30.5);
    QSignalSpy pressed(pin, &QAbstractButton::clicked);
    // The click goes to the view at the drawn place, not to the pin, so the view has to translate
    // it back to the row's coordinates.
    QTest::mouseClick(widget->scaledView()->viewport(), Qt::LeftButton, {}, drawn.center().toPoint());
    EXPECT_EQ(pressed.count(), 1);
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    glass.grab().save(DELVANE_BUILD_DIR "/screenshots/InfoCardTest_scaled_small.png");

    // At 36 points and more the row is drawn as it is.
    widget->setGeometry(0, 0, 160, 42);
    drainEvents();
    EXPECT_EQ(widget->scale(), 1);
    EXPECT_FALSE(widget->scaledView());
    EXPECT_EQ(widget->row()->height(), 42);
    EXPECT_EQ(widget->row()->parentWidget(), widget);
}

TEST_F(InfoCardTest, TheWidgetsClipRoundsOnlyItsRightCorners)
{
    // The tool is stored under its plain id, while its slot in the dock, and so the expanded list
    // and the reveals, use the key with "tool:" in front.
    DockPrefs::dockTools.set({ "cmd:track" });
    DockPrefs::dockExpanded.set({ "tool:cmd:track" });
    shelf.start(style);
    ShelfStrip* strip = shelf.strips.value(0);
    ASSERT_TRUE(strip);
    // The reveal may come only after the start, so its key is awaited before it is looked up.
    ASSERT_TRUE(waitUntil([&] { return strip->reveals.contains("tool:cmd:track"); }));
    const DockReveal& reveal = *strip->reveals.at("tool:cmd:track");
    ASSERT_TRUE(reveal.mask);
    const QRegion clip = reveal.mask->mask();
    const QSize size = reveal.mask->size();
    // On a container that is hardly open, the left, middle and right points below would nearly
    // coincide and prove nothing.
    ASSERT_GT(size.width(), 20);
    EXPECT_TRUE(clip.contains(QPoint(0, 0)));
    EXPECT_TRUE(clip.contains(QPoint(0, size.height() - 1)));
    EXPECT_TRUE(clip.contains(QPoint(size.width() / 2, size.height() / 2)));
    // The outermost pixel of a rounded corner lies outside the clip; at the left the same pixel is
    // inside, since the corners there stay square.
    EXPECT_FALSE(clip.contains(QPoint(size.width() - 1, 0)));
    EXPECT_FALSE(clip.contains(QPoint(size.width() - 1, size.height() - 1)));
    // The middle of the right edge is still inside, so the corners are rounded and not the whole
    // edge cut away.
    EXPECT_TRUE(clip.contains(QPoint(size.width() - 1, size.height() / 2)));
}

} // namespace
