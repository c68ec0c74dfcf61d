// Pending Quarn questions at the dock, on real strips: the layout that follows
// them (and waits for a busy dock), the temporary Quarn slot, answering in the
// panel or in Quarn, and the question card.
#include "agents/AgentPrefs.h"
#include "agents/QuarnQuestions.h"
#include "agents/api/Chat.h"
#include "base/Globals.h"
#include "dock/DockPrefs.h"
#include "dock/DockReveal.h"
#include "dock/DockWidget.h"
#include "dock/QuarnQuestionView.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "platform/Motion.h"
#include "platform/sim/SimScreens.h"
#include "plugins/Plugins.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The tests run a ShelfController in-process against simulated screens, a recording shell and a
// hand-edited plug-in registry. Questions go straight into the controller's shared list, after
// which the strips lay themselves out again and a card appears in the Quarn slot. Answering runs
// from the card through the controller, which checks the question against the model's chats and
// then either opens the panel or asks the command-line client. The strip is started by its first
// use, so preferences that shape it have to be set before that.
const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };
// Slots carry the prefix "tool:", the preference does not: "quarn" in dockTools becomes the slot
// "tool:quarn".
const QString quarnKey = QStringLiteral("tool:quarn");

PluginInfo firstParty(const QString& id, const QString& name, const QStringList& commands)
{
    PluginInfo info;
    info.id = id;
    info.name = name;
    info.commands = commands;
    return info;
}

// Turn 3 matters: a question counts as current only while its session is listed in the same state,
// and one test raises the turn to 4 to make it stale.
Chat session(const QString& address, const QString& name)
{
    Chat chat;
    chat.address = address;
    chat.agent = QStringLiteral("claude");
    chat.cwd = QStringLiteral("/home/ada/projekt");
    // Working: the dock's start raises no questions of its own from them.
    chat.status = QStringLiteral("working");
    chat.turn = 3;
    chat.name = name;
    return chat;
}

// Each call makes a new id, so a test that compares a question later has to keep the returned
// value instead of building it again.
QuarnQuestion asking(const Chat& chat, const QString& text)
{
    return QuarnQuestion { QUuid::createUuid(), chat, text };
}

// A struct, so its members are public: the lambdas in the busy-dock test reach them through a
// DockQuestionTest reference, which protected members would not allow from a derived test class.
struct DockQuestionTest : ::testing::Test {
    DockQuestionTest()
    {
        clearGlobalRegistry();
        quarnOn(true);
        overrideReduceMotion(false);
        setAppShell(&shell);
        simScreens().setMouseLocation(QPointF(5, 5));
        // No "quarn" among the tools, so a Quarn slot on the strip can only come from a question
        // unless a test sets the list anew.
        DockPrefs::dockTools.set({ "chat", "cmd:track" });
        model.chats = { first, second, third };
    }
    ~DockQuestionTest() override
    {
        // The dock stops while the shell is still registered. The destructor's body runs before
        // the members go, so the global shell pointer is taken back before `shell` itself is
        // destroyed.
        shelf.stop();
        setAppShell(nullptr);
        overrideReduceMotion(std::nullopt);
        clearGlobalRegistry();
    }
    void quarnOn(bool on)
    {
        // The plug-in stays installed either way and only its active entry changes. Clearing first
        // makes repeated calls harmless, whichever state came before.
        editRegistry([on](Plugins::Tables& t) {
            t.installed = { firstParty("quarn", "Quarn", { "agents" }) };
            t.active.clear();
            if (on)
                t.active.insert("quarn", t.installed.first());
        });
    }
    // Starts the dock if it is off, also after a stop(), so a test that wants it off must use
    // `shelf` directly.
    ShelfStrip& strip()
    {
        if (!shelf.active)
            shelf.start(style);
        return *shelf.strips.first();
    }
    // The question card in the widget of the Quarn slot, as it shows.
    QuarnQuestionView* card()
    {
        // Pending events run first, so a card that is built or replaced later in the event loop is
        // already in place when it is looked up.
        drainEvents();
        const auto found = strip().reveals.find(quarnKey);
        if (found == strip().reveals.end() || !found->second->view)
            return nullptr;
        // Only a visible card counts; a hidden one under the same reveal is passed over.
        for (QuarnQuestionView* view : found->second->view->findChildren<QuarnQuestionView*>())
            if (view->isVisible())
                return view;
        return nullptr;
    }
    void ask(const QList<QuarnQuestion>& list)
    {
        // The index returns to 0 together with the new list, because an old position could lie
        // past the end of a shorter one. Both are set before the layout reads them.
        shelf.questions->items = list;
        shelf.questions->index = 0;
        shelf.updateQuestionLayout();
    }

    // Declaration order matters: `shelf` holds a pointer to `model`, so the model is built before
    // it and destroyed after it. The three chats exist before the constructor's body puts them
    // into the model.
    TestEnv env;
    RecordingShell shell;
    Model model;
    ShelfController shelf { &model };
    Chat first = session("a1", "Refactor");
    Chat second = session("a2", "Tests");
    Chat third = session("a3", "Doku");
};

TEST_F(DockQuestionTest, AStripWithoutQuarnGetsTheToolForTheMomentAndLosesItWithTheLastQuestion)
{
    ShelfStrip& s = strip();
    ASSERT_FALSE(s.slots.contains(quarnKey));
    const QuarnQuestion q = asking(first, "Darf ich die Datei löschen?");
    ask({ q });
    EXPECT_TRUE(s.extraQuarnSlot);
    ASSERT_TRUE(s.slots.contains(quarnKey));
    EXPECT_LT(s.slots.indexOf(quarnKey), s.slots.indexOf("dock:downloads")) << "before the utilities";
    EXPECT_EQ(s.widgetVisibility->questionKey(), quarnKey);
    EXPECT_GE(s.widgetFrames.value(quarnKey).width(), 42 + 125);
    QuarnQuestionView* view = card();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->questionLine());
    EXPECT_EQ(view->questionLine()->toolTip().isEmpty(), true);
    // The button's tip joins the session's name and the question with " · ", so the full text can
    // be read even where the card cuts it short.
    EXPECT_EQ(view->answerButton()->toolTip(), "Refactor · Darf ich die Datei löschen?");

    // Hiding the only question empties the dock of it.
    view->hideQuestion();
    // From here the checks read the controller and the strip, not `view`: the slot that held it
    // has been removed.
    EXPECT_TRUE(shelf.questions->items->isEmpty());
    EXPECT_FALSE(s.extraQuarnSlot);
    EXPECT_FALSE(s.slots.contains(quarnKey));
    EXPECT_FALSE(s.widgetVisibility->questionKey());
}

TEST_F(DockQuestionTest, AStripWithItsOwnQuarnToolIsOnlyReLaid)
{
    DockPrefs::dockTools.set({ "chat", "quarn" });
    ShelfStrip& s = strip();
    ASSERT_TRUE(s.slots.contains(quarnKey));
    // A QPointer becomes null when the tile is deleted, so a new tile that happens to get the same
    // address is not taken for the old one.
    const QPointer<QWidget> before = s.tile(quarnKey);
    ask({ asking(first, "Weiter?") });
    EXPECT_FALSE(s.extraQuarnSlot);
    EXPECT_EQ(s.tile(quarnKey), before.data()) << "not rebuilt";
    EXPECT_TRUE(s.widgetFrames.contains(quarnKey));
    EXPECT_TRUE(card());
    // A notice for the same slot stays behind the question.
    DockNotice notice { QUuid::createUuid(), quarnKey, std::nullopt, "Quarn", "Hallo", {}, {} };
    s.widgetVisibility->setNotice(notice);
    EXPECT_TRUE(card());
}

TEST_F(DockQuestionTest, ABusyDockPutsTheLayoutOffUntilItIsIdleAgain)
{
    struct Case {
        const char* what;
        // Called with true to make the dock busy in this one way, and with false to release it.
        std::function<void(DockQuestionTest&, bool)> hold;
    };
    const Case cases[] = {
        { "dragging", [](DockQuestionTest& t, bool on) { t.strip().dragActive = on; } },
        { "busy", [](DockQuestionTest& t, bool on) { t.strip().busy = on; } },
        { "a stack",
            [](DockQuestionTest& t, bool on) {
                if (on)
                    t.shelf.stack = new QWidget;
                else
                    delete t.shelf.stack.data();
            } },
    };
    // Each round begins and ends without a Quarn slot; the empty ask() at the end clears it for
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShelfStrip& s = strip();
        c.hold(*this, true);
        ask({ asking(first, "Weiter?") });
        EXPECT_TRUE(shelf.questionLayoutPending);
        EXPECT_FALSE(s.slots.contains(quarnKey)) << "nothing rebuilt meanwhile";
        c.hold(*this, false);
        // The strip about to hide catches up, once.
        s.exitSoon();
        // The catch-up after exitSoon() is looked for only once the queued events have run.
        drainEvents();
        EXPECT_FALSE(shelf.questionLayoutPending);
        EXPECT_TRUE(strip().slots.contains(quarnKey));
        ask({});
        EXPECT_FALSE(strip().slots.contains(quarnKey));
    }
    // With the dock off nothing happens and nothing is marked.
    shelf.stop();
    // Called on the controller itself, since strip() would start the dock again.
    shelf.updateQuestionLayout();
    EXPECT_FALSE(shelf.questionLayoutPending);
}

TEST_F(DockQuestionTest, AnsweringInThePanelRemovesTheQuestionThenOpensItsSessionAtTheTile)
{
    const QuarnQuestion q1 = asking(first, "Darf ich?");
    const QuarnQuestion q2 = asking(second, "Und das?");
    // The dock has to run before ask(), because a layout update does nothing while it is off.
    strip();
    ask({ q1, q2 });
    QuarnQuestionView* view = card();
    ASSERT_TRUE(view);

    // Not the current question: nothing.
    shelf.answer(q2, &strip(), quarnKey);
    // The index is 0, so q1 is current and answering q2 leaves both in the list.
    EXPECT_EQ(shelf.questions->items->size(), 2);
    // The plug-in off: nothing.
    quarnOn(false);
    view->answer();
    EXPECT_EQ(shelf.questions->items->size(), 2);
    quarnOn(true);
    // The session no longer listed in its state: nothing.
    Chat moved = first;
    // The address a1 is still listed, but at turn 4 while the question was asked at turn 3, so it
    // no longer matches.
    moved.turn = 4;
    model.chats = { moved, second };
    view->answer();
    EXPECT_EQ(shelf.questions->items->size(), 2);
    EXPECT_FALSE(shell.calls.contains("show"));

    model.chats = { first, second };
    QTest::mouseClick(view->answerButton(), Qt::LeftButton, {}, view->answerButton()->rect().center());
    EXPECT_EQ(shelf.questions->items(), QList<QuarnQuestion> { q2 });
    // The strip and key of the answered tile are kept, which ties the opened panel to that tile.
    EXPECT_EQ(shelf.widgetStrip, &strip());
    EXPECT_EQ(shelf.widgetKey, quarnKey);
    // value() gives an empty string when there are no calls, so the check fails cleanly instead of
    // reading out of range.
    EXPECT_EQ(shell.calls.value(shell.calls.size() - 1), "show");
    EXPECT_EQ(model.route(), "Chat");
}

TEST_F(DockQuestionTest, AnsweringInQuarnFallsBackToThePanelWhenQuarnCannotBeAsked)
{
    // No Quarn command-line client on the path: the list cannot be read.
    AgentPrefs::quarnReplyExternal.set(true);
    const QuarnQuestion q = asking(first, "Darf ich?");
    strip();
    ask({ q });
    ASSERT_TRUE(card());
    card()->answer();
    // answer() returns before the attempt has ended, so the question is still there at this point.
    EXPECT_EQ(shelf.questions->items->size(), 1) << "the panel opens only after the attempt";
    ASSERT_TRUE(waitUntil([&] { return shell.calls.contains("show"); }, 30));
    EXPECT_TRUE(shelf.questions->items->isEmpty());
    EXPECT_EQ(model.route(), "Chat");
}

TEST_F(DockQuestionTest, AnsweringInQuarnBringsTheSessionForwardThereAndOpensNoPanel)
{
    // The shipped "quarn" plug-in, whose module asks the command-line client, and
    // the agents' fake client listing the blocked session.
    Plugins& registry = plugins();
    // The folders are redirected into the test environment before reload(), which then reads the
    // copied plug-in in place of the fixture's hand-made entry.
    registry.folder = env.path("Plugins");
    registry.catalogFolder = env.path("Catalog");
    registry.modulesTable.clear();
    const QString shipped = resourcePath("Catalog/quarn.delvane");
    QDir().mkpath(registry.folder + "/quarn.delvane");
    QDir().mkpath(registry.catalogFolder);
    for (const QString& name : QDir(shipped).entryList(QDir::Files))
        QFile::copy(shipped + "/" + name, registry.folder + "/quarn.delvane/" + name);
    registry.reload();
    if (!registry.enabled("quarn"))
        registry.toggle("quarn", true);
    ASSERT_TRUE(registry.enabled("quarn"));
    const QString client = env.path(".local/bin/quarnctl");
    QDir().mkpath(env.path(".local/bin"));
    QDir().mkpath(env.path("quarn"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DELVANE_SOURCE_DIR "/tests/agents/fixtures/quarnctl"), client));
    // Sets the owner's execute bit explicitly, so the copy can be run whatever permissions the
    // fixture file had.
    QFile(client).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray listing = R"({"terminals": [{"address": "q1", "agent": "codex", "cwd": "/work/q1",
        "status": "working", "state": "live", "turn": 2}]})";
    // The same bytes feed the fake client and the model, so the session in the question and the
    // one the client lists agree in address, turn and state.
    env.write("quarn/ls.json", listing);
    const QList<Chat> listed = Chat::parse(listing);
    ASSERT_EQ(listed.size(), 1);
    model.chats = listed;

    AgentPrefs::quarnReplyExternal.set(true);
    strip();
    ask({ asking(listed.first(), "Darf ich?") });
    ASSERT_TRUE(card());
    card()->answer();
    EXPECT_EQ(shelf.questions->items->size(), 1) << "removed only once Quarn confirmed";
    ASSERT_TRUE(waitUntil([&] { return shelf.questions->items->isEmpty(); }, 30));
    // Read only after the question has gone, when the client's calls have been made. The file
    // holds one call per line, and the checks ask for presence, not order.
    QFile calls(env.path("quarn/calls"));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QStringList made = QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(made.contains("ls --json")) << made.join(" | ").toStdString();
    EXPECT_TRUE(made.contains("focus q1")) << made.join(" | ").toStdString();
    EXPECT_FALSE(shell.calls.contains("show")) << "the panel stays hidden";
    EXPECT_FALSE(strip().slots.contains(quarnKey)) << "the last question gone, its slot went";
}

TEST_F(DockQuestionTest, TheCardAdaptsToItsHeightAndItsArrowsToThePosition)
{
    const QuarnQuestion q1 = asking(first, "Darf ich die Konfiguration überschreiben und neu starten?");
    const QuarnQuestion q2 = asking(second, "Tests ausführen?");
    const QuarnQuestion q3 = asking(third, "Commit erstellen?");
    ShelfStrip& s = strip();
    // Set without a layout update: the cards below are built by hand at fixed sizes, not by the
    // strip.
    shelf.questions->items = { q1, q2, q3 };
    const WidgetSource source(&s, quarnKey, std::nullopt, {});
    struct Case {
        QSize size;
        int index;
        bool session, tail, position;
        int questionLines;
        bool upEnabled, downEnabled;
    };
    // At height 40 the session's tail shows at width 300 but not at 200. From 60 on, a session
    // line and the position replace it, and at 80 the question may wrap. Index 0 of three disables
    // the upper arrow, index 2 the lower one, and index 1 neither.
    const Case cases[] = {
        { QSize(300, 40), 0, false, true, false, 1, false, true },
        { QSize(200, 40), 2, false, false, false, 1, true, false },
        { QSize(300, 60), 1, true, false, true, 1, true, true },
        { QSize(300, 80), 1, true, false, true, 2, true, true },
    };
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.height());
        shelf.questions->index = c.index;
        QWidget slot;
        slot.resize(c.size);
        // Owned by `slot`, which deletes it at the end of each round.
        auto* card = new QuarnQuestionView(source, *shelf.questions, &slot);
        card->setGeometry(QRect(QPoint(), c.size));
        slot.show();
        drainEvents();
        QuarnQuestionView& view = *card;
        EXPECT_EQ(view.sessionLine() != nullptr, c.session);
        EXPECT_EQ(view.sessionTail() != nullptr, c.tail);
        EXPECT_EQ(view.position() != nullptr, c.position);
        if (view.position()) {
            // The position counts from one: index 1 of three reads "2/3".
            EXPECT_EQ(view.position()->text(), QString("%1/3").arg(c.index + 1));
        }
        ASSERT_TRUE(view.newer() && view.older());
        EXPECT_EQ(view.newer()->isEnabled(), c.upEnabled);
        EXPECT_EQ(view.older()->isEnabled(), c.downEnabled);
        EXPECT_EQ(view.questionLine()->wordWrap(), c.questionLines == 2);
        const double s = QuarnQuestionView::textSize(c.size.height());
        EXPECT_EQ(view.questionLine()->font().pixelSize(), int(s));
        // The file name holds only the height, so the 200 wide case is left out; it would
        // overwrite the 300 wide picture of the same height.
        if (c.size.width() == 300 && (c.size.height() == 40 || c.size.height() == 80)) {
            QImage shot(c.size, QImage::Format_ARGB32);
            shot.fill(QColor(0x2B, 0x3A, 0x52));
            QPainter painter(&shot);
            // DrawChildren alone leaves out the window background, so the filled colour stays
            // visible behind the card.
            view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.end();
            EXPECT_TRUE(
                shot.save(QString(DELVANE_BUILD_DIR "/screenshots/DockQuestionTest_card%1.png").arg(c.size.height())));
        }
    }
    // Stepping follows the arrows; one question has none.
    shelf.questions->index = 0;
    // The loop left the index at 1, so it was put back to 0 for the step below to have a known
    // start.
    QuarnQuestionView view(source, *shelf.questions);
    view.resize(300, 60);
    view.show();
    QTest::mouseClick(view.older(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shelf.questions->index(), 1);
    ASSERT_TRUE(view.questionLine());
    // The list shrinks to one while the index stands at 1, past its new end; the card has to cope
    // and drop both arrows.
    shelf.questions->items = { q2 };
    drainEvents();
    EXPECT_FALSE(view.newer());
    EXPECT_FALSE(view.older());
    // Pairs of card height and expected text size, compared exactly: a height of 48 gives 11, one
    // of 60 gives 13.
    const std::pair<double, double> sizes[] = { { 30, 10 }, { 48, 11 }, { 60, 13 }, { 80, 14 } };
    for (const auto& [height, size] : sizes)
        EXPECT_EQ(QuarnQuestionView::textSize(height), size) << height;
}

} // namespace
