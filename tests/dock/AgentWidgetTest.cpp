// The agent widget: the order and texts of its lines for Quarn's sessions and
// for the chat tool's jobs and conversations, the small and the large card, and
// a line's hand-over to the panel on a real strip.
#include "dock/AgentWidget.h"
#include "agents/ConversationBook.h"
#include "dock/DockPrefs.h"
#include "dock/DockWidget.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <QBoxLayout>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };
const ShortcutTool quarnTool { "quarn", "quarn", "terminal", "Quarn" };
const ShortcutTool chatTool { "chat", "chat", "sparkles", "Chat" };

// The agent is fixed, so \"claude\" is the label left over when name, location and folder are all
// empty, and the middle part of the line's id.
Chat session(const QString& address, const QString& status, const QString& name = {}, const QString& location = {},
    const QString& cwd = {})
{
    Chat chat;
    chat.address = address;
    chat.agent = QStringLiteral("claude");
    chat.status = status;
    chat.name = name;
    chat.location = location;
    chat.cwd = cwd;
    return chat;
}

// The flags set just the fields that decide a line's state: a run makes it \"Arbeitet\", an answer
// without a run \"Fertig\", neither of them \"Bereit\". A bound conversation carries an agent id
// and is left out of the chat list.
Conversation conversation(const QString& title, bool running, bool answered, bool bound = false)
{
    Conversation c;
    c.title = title;
    if (running)
        c.run = QUuid::createUuid();
    if (answered)
        c.lines.append(Line { QUuid::createUuid(), true, QStringLiteral("Hallo") });
    if (bound)
        c.agentID = QStringLiteral("q1|claude|/src");
    return c;
}

// One string per line lets a single comparison check texts and order together. Colours and ids are
// checked separately.
QStringList summary(const QList<AgentWidget::Line>& lines)
{
    QStringList out;
    for (const AgentWidget::Line& line : lines)
        out << line.label + " · " + line.detail;
    return out;
}

void save(QWidget* frame, const char* name)
{
    // Pending layout and repaint work has to run first, or the picture would show the card before
    // its last change.
    drainEvents();
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(frame->grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/AgentWidgetTest_%1.png").arg(name)));
}

// The returned frame owns the card, so the tests may create cards with a bare new, but may use
// those pointers only while the frame lives.
std::unique_ptr<QWidget> stage(QWidget* card, QSize size, bool large)
{
    auto frame = std::make_unique<QWidget>();
    // The card counts as shown and gets a real layout and size, but no window appears on the
    // screen.
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, large ? QColor(0xEC, 0xEC, 0xEE) : QColor(0x2A, 0x2C, 0x34));
    frame->setPalette(palette);
    auto* layout = new QVBoxLayout(frame.get());
    const int margin = large ? 17 : 0;
    layout->setContentsMargins(margin, margin, margin, margin);
    card->setParent(frame.get());
    layout->addWidget(card);
    // The margin is added on both sides so that the card keeps the size asked for: 260 by 200 with
    // a margin of 17 makes a frame of 294 by 234.
    frame->resize(size + QSize(2 * margin, 2 * margin));
    frame->show();
    drainEvents();
    return frame;
}

// The shelf holds a pointer to the model, so it is declared after it and destroyed before it. The
// registry is cleared before and after each test, which keeps settings such as dockTools from
// leaking into the next one.
class AgentWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearGlobalRegistry();
        setAppShell(&shell);
        ASSERT_TRUE(model.conversations);
        // The tests compare complete lists, so a conversation the model already holds would shift
        // the expected lines.
        model.conversations->list.clear();
    }
    void TearDown() override
    {
        // The shelf stops while the shell is still set. The shell is a member of the fixture, so
        // its global pointer has to be cleared before the object goes.
        shelf.stop();
        setAppShell(nullptr);
        clearGlobalRegistry();
    }

    TestEnv env;
    RecordingShell shell;
    Model model;
    ShelfController shelf { &model };
};

TEST_F(AgentWidgetTest, QuarnSessionsAreListedBlockedErrorWorkingThenTheRest)
{
    // Given out of order on purpose: q3, q4 and q1 move to the front by status, while q2, q5, q6
    // and q7 keep their given order. The labels also step through the fallbacks: name, then
    // location, then the last folder of the path, then the agent.
    model.chats = QList<Chat> {
        session("q1", "working", "Refactor"),
        session("q2", "idle", {}, "api-server"),
        session("q3", "blocked", {}, {}, "/home/ada/projects/delvane"),
        session("q4", "error"),
        session("q5", "idle", "Zweiter"),
        session("q6", "paused", "Eigen"),
        session("q7", "done", "Fertig"),
    };
    const WidgetSource source(nullptr, "tool:quarn", std::nullopt, { quarnTool });
    ASSERT_TRUE(AgentWidget::quarn(source));
    const QList<AgentWidget::Line> lines = AgentWidget::entries(source, &model, model.conversations.get());
    // A status without a text of its own, such as \"paused\", is shown as it stands instead of
    // being dropped.
    EXPECT_EQ(summary(lines),
        (QStringList { "delvane · Freigabe nötig", "claude · Fehler", "Refactor · Arbeitet", "api-server · Bereit",
            "Zweiter · Bereit", "Eigen · paused", "Fertig · Fertig" }));
    ASSERT_EQ(lines.size(), 7);
    // The id joins address, agent and working directory with bars, so sessions that share a label
    // stay distinct.
    EXPECT_EQ(lines.at(0).id, "q3|claude|/home/ada/projects/delvane");
    // Only the first three ranks have their own colour. The rest is green, the unknown status
    // included.
    const QList<QColor> colours { AgentWidget::orange, AgentWidget::red, AgentWidget::blue, AgentWidget::green,
        AgentWidget::green, AgentWidget::green, AgentWidget::green };
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines.at(i).color, colours.at(i)) << i;

    // At most thirty sessions.
    QList<Chat> many;
    for (int i = 0; i < 40; ++i)
        many.append(session(QString::number(i), "idle", QString::number(i)));
    model.chats = many;
    EXPECT_EQ(AgentWidget::entries(source, &model, model.conversations.get()).size(), 30);
}

TEST_F(AgentWidgetTest, ChatSourcesListRunningJobsThenConversationsNewestAndRunningFirst)
{
    const QUuid first = QUuid::createUuid();
    // The fourth field marks a job as running, so \"Alt\" is left out and the other two keep their
    // order.
    model.jobs = QList<Job> { Job { first, "Bild: Katze", {}, true, true },
        Job { QUuid::createUuid(), "Alt", {}, false, false },
        Job { QUuid::createUuid(), "Codex: Tests", {}, true, false } };
    // The last entry counts as the newest. \"Zweite\" comes first because it is running, then
    // \"Dritte\" before \"Erste\"; the bound one is not listed.
    model.conversations->list = { conversation("Erste", false, true), conversation("Quarn-Sitzung", false, true, true),
        conversation("Zweite", true, false), conversation("Dritte", false, false) };
    // A tool key and a plain application path without any tool must give the same lines.
    for (const QString& key : QStringList { "tool:chat", "/Applications/Terminal.app" }) {
        SCOPED_TRACE(key.toStdString());
        const WidgetSource source(
            nullptr, key, std::nullopt, key.startsWith("tool:") ? QList { chatTool } : QList<ShortcutTool> {});
        const QList<AgentWidget::Line> lines = AgentWidget::entries(source, &model, model.conversations.get());
        EXPECT_EQ(summary(lines),
            (QStringList { "Bild: Katze · Läuft", "Codex: Tests · Läuft", "Zweite · Arbeitet", "Dritte · Bereit",
                "Erste · Fertig" }));
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines.at(0).id, first.toString(QUuid::WithoutBraces));
        EXPECT_EQ(lines.at(2).color, AgentWidget::blue);
        EXPECT_EQ(lines.at(3).color, AgentWidget::green);
    }
}

TEST_F(AgentWidgetTest, TheSmallCardShowsTwoLinesWithFreigabeTheLargeFiveAndTheWayToAll)
{
    // Six sessions are one more than the large card shows, so both cards have to cut the list, and
    // blocked and error must move up from second and fourth place to survive the cut in the small
    // one.
    model.chats = QList<Chat> { session("q1", "working", "Refactor"), session("q2", "blocked", "Migration"),
        session("q3", "idle", "Docs"), session("q4", "error", "Build"), session("q5", "idle", "Review"),
        session("q6", "idle", "Sechste") };
    const WidgetSource source(nullptr, "tool:quarn", std::nullopt, { quarnTool });
    auto* small = new AgentWidget(source, false, &model);
    auto strip = stage(small, QSize(170, 36), false);
    ASSERT_EQ(small->shownLines().size(), 2);
    // mid(1, 2) skips the first entry of a shown line and takes label and detail. The small card
    // shortens \"Freigabe nötig\" to \"Freigabe\"; the large one below has the full text.
    EXPECT_EQ(small->shownLines().at(0).mid(1, 2), (QStringList { "Migration", "Freigabe" }));
    EXPECT_EQ(small->shownLines().at(1).mid(1, 2), (QStringList { "Build", "Fehler" }));
    save(strip.get(), "quarn_small");

    auto* large = new AgentWidget(source, true, &model);
    auto popup = stage(large, QSize(260, 200), true);
    ASSERT_EQ(large->shownLines().size(), 5);
    EXPECT_EQ(large->shownLines().at(0).mid(1, 2), (QStringList { "Migration", "Freigabe nötig" }));
    // With the sixth session cut off, this button is the way to reach it. It is found by its
    // accessible name, so renaming that breaks the test.
    bool all = false;
    for (PlainButton* button : large->findChildren<PlainButton*>())
        all |= button->accessibleName() == "Alle Agenten";
    EXPECT_TRUE(all);
    save(popup.get(), "quarn_large");

    // The card follows the sessions as the model publishes them.
    model.chats = QList<Chat> { session("q3", "idle", "Docs") };
    // The change reaches the card through the event loop. Without this the card would still show
    // its two old lines.
    drainEvents();
    ASSERT_EQ(small->shownLines().size(), 1);
    EXPECT_EQ(small->shownLines().at(0).mid(1, 2), (QStringList { "Docs", "Bereit" }));

    // Without any line, the empty state.
    model.chats = QList<Chat> {};
    drainEvents();
    EXPECT_TRUE(small->shownLines().isEmpty());
    bool empty = false;
    // Visibility is asked relative to the card, so a placeholder that exists but is hidden does
    // not count.
    for (QWidget* child : small->findChildren<QWidget*>())
        empty |= child->accessibleName() == "Quarn" && child->isVisibleTo(small);
    EXPECT_TRUE(empty);
    save(strip.get(), "quarn_empty");
}

TEST_F(AgentWidgetTest, AConversationLineOpensItOnTheConversationPageAtTheWidget)
{
    // The tool is put in the dock before the shelf starts, so the strip is built with it.
    DockPrefs::dockTools.set({ "chat" });
    shelf.start(style);
    ShelfStrip* strip = shelf.strips.value(0);
    ASSERT_TRUE(strip);
    model.conversations->list = { conversation("Erste", false, true), conversation("Zweite", false, false) };
    const QUuid wanted = model.conversations->list.at(0).id;
    // Declared before the frame and therefore destroyed after it: the widget inside the frame
    // holds a pointer to it.
    WidgetVisibility visibility;
    // Unlike the other tests this source names a real strip, because the click has to tell the
    // shelf where the panel belongs.
    auto* widget = new DockWidget(WidgetSource(strip, "tool:chat", std::nullopt, { chatTool }), false, &visibility);
    ASSERT_EQ(widget->card(), DockWidget::Card::agents);
    auto frame = stage(widget, QSize(190, 42), false);
    auto* card = qobject_cast<AgentWidget*>(widget->content());
    ASSERT_TRUE(card);
    ASSERT_EQ(card->shownLines().size(), 2);
    QWidget* line = nullptr;
    for (QWidget* child : card->findChildren<QWidget*>())
        if (child->accessibleName() == "Erste")
            line = child;
    ASSERT_TRUE(line);
    // Starting the shelf may have recorded calls already; from here on the list holds only what
    // the click causes.
    shell.calls.clear();
    QTest::mouseClick(line, Qt::LeftButton);
    // One click has to do three things: select the conversation, note the widget's key and strip
    // on the shelf, and show the panel as the last call to the shell.
    EXPECT_EQ(model.conversations->selected, std::optional<QUuid>(wanted));
    EXPECT_EQ(shelf.widgetKey, std::optional<QString>("tool:chat"));
    EXPECT_EQ(shelf.widgetStrip.data(), strip);
    EXPECT_EQ(shell.calls.value(shell.calls.size() - 1), "show");
    save(frame.get(), "chat_small");

    // Once the strip is gone, a line does nothing.
    shelf.stop();
    drainEvents();
    shell.calls.clear();
    // The first click left a selection behind. It has to be cleared, or the check below could not
    // tell whether the second click set one.
    model.conversations->selected.reset();
    if (line)
        QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_FALSE(model.conversations->selected);
    EXPECT_TRUE(shell.calls.isEmpty());
}

} // namespace
