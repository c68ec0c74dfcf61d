/*
 * Drives the conversation page with mouse clicks, key presses and menu actions, and checks both
 * what it shows and what it writes into the conversation book behind pages(). Input goes from a
 * widget into the current conversation; settle() then brings the page up to date with the book and
 * the model, so it has to run between a change and the checks that depend on it. Where a test
 * edits a conversation directly instead of through the page, some tests also emit changed() by
 * hand. Requests go to a fake agent and the file dialog is simulated, so a test can hold an answer
 * open or cancel a choice.
 */
#include "PageFixture.h"
#include "agents/ChatViews.h"
#include "panel/views/EmbeddedViews.h"
#include "platform/sim/SimFileChooser.h"
#include "support/RegistryReset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

namespace {

class ConversationPage : public AgentViewTest {
protected:
    ConversationPage()
    {
        page = std::make_unique<ConversationView>(*model);
        // A fixed size, because the test of the regions measures in pixels.
        page->resize(670, 470);
        page->show();
        // A widget reports focus only inside the active window, and several tests check that the
        // editor has the keys.
        QApplication::setActiveWindow(page.get());
        settle();
    }
    // Destroys the page first, while the dialog and the model it refers to still exist.
    ~ConversationPage() override { page.reset(); }

    void settle()
    {
        // Delivers changes that are already queued, so that refresh() works on the final state;
        // the second round handles the events that the refresh itself caused, such as new layouts.
        drainEvents();
        page->refresh();
        drainEvents();
    }

    ConversationView& v() { return *page; }

    // Always gives the address "w1". A test that needs a second session has to change the address,
    // or the two cannot be told apart.
    Chat quarnSession(const QString& status)
    {
        Chat chat;
        chat.address = QStringLiteral("w1");
        chat.agent = QStringLiteral("codex");
        chat.cwd = QStringLiteral("/demo");
        chat.status = status;
        chat.location = QStringLiteral("Demo");
        return chat;
    }

    // A terminal conversation bound to `session`, selected.
    Conversation& terminalConversation(const Chat& session)
    {
        pages().attach(session);
        // The reference points into the book; fetch it anew after adding or removing
        // conversations.
        return *pages().current();
    }

    // Declared before the page and so destroyed after it. It stands in for the agent in every
    // test, also where no answer is scripted.
    FakeDialog dialog { env };
    std::unique_ptr<ConversationView> page;
};

TEST_F(ConversationPage, WithoutConversationsOnlyTheHeaderAndTheHintShow)
{
    // With nothing selected the header button asks for a profile, and the controls that need a
    // conversation are hidden or disabled.
    EXPECT_EQ(v().profileButton()->shownText(), QStringLiteral("Profil wählen"));
    EXPECT_TRUE(v().hint()->isVisible());
    EXPECT_FALSE(v().feed()->isVisible());
    EXPECT_FALSE(v().inputBox()->isVisible());
    EXPECT_FALSE(v().removeButton()->isEnabled());
    EXPECT_FALSE(v().rawSwitch()->isVisible());
    saveScreenshot(v());

    // "Neuer Chat" starts a conversation with the first profile on offer, whose
    // empty state shows and whose editor takes the keys.
    QTest::mouseClick(v().newButton(), Qt::LeftButton);
    settle();
    // Exactly one conversation from one click, with the profile that the model lists first.
    ASSERT_EQ(pages().list.size(), 1);
    EXPECT_EQ(pages().list.first().profile, model->chatProfiles().first().id);
    EXPECT_FALSE(v().hint()->isVisible());
    ASSERT_NE(v().feed()->emptyState(), nullptr);
    EXPECT_TRUE(v().feed()->emptyState()->isVisible());
    EXPECT_TRUE(v().removeButton()->isEnabled());
    // The user can type at once, without a click into the editor.
    EXPECT_TRUE(v().editor()->hasFocus());
    EXPECT_TRUE(v().typing());
}

TEST_F(ConversationPage, TheRegionsKeepTheirSizes)
{
    // 80 wide letters make a title far longer than the header allows, which forces the cut checked
    // below.
    model->profiles = { Record { QString(80, QLatin1Char('W')), "", "wide", "/w", std::nullopt } };
    cliConversation(model->profiles.first());
    settle();
    // Converts to the coordinates of the page; widgets nested at different depths could not be
    // compared by their own geometry.
    auto inPage = [this](QWidget* widget) { return QRect(widget->mapTo(page.get(), QPoint(0, 0)), widget->size()); };
    const QRect header = inPage(v().profileButton());
    const QRect input = inPage(v().inputBox());
    const QRect footer = inPage(v().footer());
    const QRect feed = inPage(v().feed());
    EXPECT_EQ(header.left(), 21);
    EXPECT_EQ(header.top(), 6);
    EXPECT_LE(header.width(), 225); // a long profile title is cut
    EXPECT_EQ(input.left(), 21);
    // QRect::right() is the last pixel inside, left + width - 1. On a page 670 wide the box ends
    // at 648, which leaves 21 pixels, the same margin as on the left.
    EXPECT_EQ(input.right(), page->width() - 22);
    EXPECT_EQ(footer.bottom(), page->height() - 14);
    // The extra 1 again comes from bottom() being the last pixel inside: the gap between the box
    // and the footer is exactly 10.
    EXPECT_EQ(footer.top() - input.bottom() - 1, 10);
    EXPECT_EQ(v().editor()->parentWidget()->height(), 57);
    EXPECT_EQ(inPage(v().editor()).bottom(), input.bottom() - 12);
    // The empty state's symbol stands 52 points below the top of the feed.
    ASSERT_NE(v().feed()->emptyState(), nullptr);
    const QRect symbol = inPage(v().feed()->emptyState()->findChild<SymbolView*>());
    EXPECT_EQ(symbol.top() - feed.top(), 52);
}

TEST_F(ConversationPage, TheProfileMenuOffersTheProfilesOllamaAndTheSessions)
{
    // Even without any profile the menu is not empty: a standard Codex entry and the local Ollama
    // remain.
    model->profiles.clear();
    settle();
    EXPECT_EQ(menuTitles(v().profileMenu()),
        (QStringList { QStringLiteral("Codex · Standard"), QStringLiteral("Ollama · lokal") }));

    // A title from another program keeps its "&"; a sub-agent is marked.
    model->profiles = { codexProfile(), Record { "Claude & Co", "", "claude1", "/c", std::nullopt } };
    Chat parent = quarnSession(QStringLiteral("working"));
    Chat child = quarnSession(QStringLiteral("blocked"));
    child.address = QStringLiteral("w2");
    child.parent = QStringLiteral("w1");
    // The child names the address of its parent, and that alone makes it a sub-agent in the menu.
    model->chats = QList<Chat> { parent, child };
    settle();
    const QStringList titles = menuTitles(v().profileMenu());
    // Three profiles, the separator, which menuTitles gives as a dash, and two sessions.
    ASSERT_EQ(titles.size(), 6);
    EXPECT_EQ(titles.mid(0, 4),
        (QStringList { QStringLiteral("Codex · Standard"), QStringLiteral("Claude & Co"),
            QStringLiteral("Ollama · lokal"), QStringLiteral("—") }));
    // The state text is taken from the session itself, so the test fixes the layout of the title
    // and not the wording of the states.
    EXPECT_EQ(titles[4], QStringLiteral("Demo  ·  w1 · ") + parent.state());
    EXPECT_EQ(titles[5], QStringLiteral("↳ Demo  ·  w2 · ") + child.state());

    // Choosing a profile selects its conversation and gives the editor the keys.
    menuAction(v().profileMenu(), QStringLiteral("Claude & Co"))->trigger();
    settle();
    ASSERT_NE(pages().current(), nullptr);
    EXPECT_EQ(pages().current()->profile, QStringLiteral("claude1"));
    EXPECT_EQ(v().profileButton()->shownText(), QStringLiteral("Claude & Co"));
    EXPECT_TRUE(v().editor()->hasFocus());
}

TEST_F(ConversationPage, TheConversationMenuListsTheNewestFirstAndMarksRunningOnes)
{
    const QString sixty = QString(60, QLatin1Char('x'));
    // The line becomes the title in the menu: the leading "> " is dropped and the 60 letters are
    // cut to 52. The conversation without lines is called "Neues Gespräch".
    Conversation& old = cliConversation(codexProfile(), { QStringLiteral("> ") + sixty });
    // Copied now, because adding the next conversation may move the entries and leave the
    // reference behind.
    const QUuid oldID = old.id;
    Conversation& fresh = cliConversation(claudeProfile());
    fresh.run = QUuid::createUuid(); // a request in flight
    settle();
    EXPECT_EQ(menuTitles(v().historyMenu()),
        (QStringList { QStringLiteral("● Claude · Standard · Neues Gespräch"),
            QStringLiteral("Codex · Standard · ") + QString(52, QLatin1Char('x')) }));
    // The running conversation cannot be removed.
    EXPECT_FALSE(v().removeButton()->isEnabled());

    calls.listen();
    // The newest stands first, so the last entry is the old conversation.
    v().historyMenu()->actions().last()->trigger();
    settle();
    EXPECT_EQ(pages().selected, oldID);
    // Choosing a conversation also asks for fresh sessions, which shows only in the recorded
    // calls.
    EXPECT_TRUE(calls.take().contains(QStringLiteral("ConversationBook.refreshAgents")));
    EXPECT_TRUE(v().removeButton()->isEnabled());
    // Ends the pretended request so that none is left marked as running when the test finishes.
    pages().list.last().run.reset();
}

TEST_F(ConversationPage, TheModelFieldStoresTrimmedUntilTheFirstLine)
{
    cliConversation(codexProfile());
    settle();
    EXPECT_TRUE(v().cliBar()->isVisible());
    EXPECT_EQ(v().modelField()->placeholderText(), QStringLiteral("Modell-ID · leer für Standard"));
    QTest::keyClicks(v().modelField(), QStringLiteral(" gpt-5  "));
    // Stored while typing, without the spaces around it.
    EXPECT_EQ(pages().current()->model, QStringLiteral("gpt-5"));

    // Appended behind the page's back, so the change has to be announced by hand. From the first
    // line on the model of a conversation is fixed.
    pages().current()->lines.append(Line { QUuid::createUuid(), true, QStringLiteral("Frage") });
    Q_EMIT pages().changed();
    settle();
    EXPECT_FALSE(v().modelField()->isEnabled());

    // A local conversation says so.
    cliConversation(ollamaProfile());
    settle();
    EXPECT_EQ(v().modelField()->placeholderText(), QStringLiteral("Lokale Modell-ID eingeben"));
    // Here the footer names the local service; for Codex it warns of possible provider costs
    // instead.
    EXPECT_EQ(v().destination()->text(), QStringLiteral("Lokaler Ollama-Dienst"));
}

// How far the drawing stands out from its background (the corner's colour).
double ink(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Assumes that the corner belongs to the background and not to the drawing.
    const QColor ground = image.pixelColor(0, 0);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel like the background adds 0; a black one on white adds 3 × 255 = 765.
            sum += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                + std::abs(c.blue() - ground.blue());
        }
    // A sum over all pixels, so it grows with the area: compare only pictures of the same size.
    return sum;
}

TEST_F(ConversationPage, AnEmptyDraftShowsThePlaceholderAndCannotBeSent)
{
    cliConversation(codexProfile());
    settle();
    EXPECT_TRUE(v().placeholder()->isVisible());
    EXPECT_FALSE(v().sendButton()->isEnabled());
    // A button that cannot be pressed looks it: it is drawn much fainter.
    const double disabled = ink(v().sendButton());
    EXPECT_EQ(shownTip(v().sendButton()->toolTip()), QStringLiteral("An Codex · Standard senden · ⌘ Return"));
    EXPECT_EQ(v().destination()->text(), QStringLiteral("An Codex · Standard · mögliche Anbieterkosten"));

    // Spaces are a draft: the runner, not the page, refuses them.
    QTest::keyClicks(v().editor(), QStringLiteral("   "));
    settle();
    // The draft keeps the spaces as typed, unlike the model field, which trims them.
    EXPECT_EQ(pages().draft(), QStringLiteral("   "));
    EXPECT_FALSE(v().placeholder()->isVisible());
    EXPECT_TRUE(v().sendButton()->isEnabled());
    // Less than half the ink, so the difference has to be plain and not just measurable.
    EXPECT_LT(disabled, 0.5 * ink(v().sendButton()));
    QTest::mouseClick(v().sendButton(), Qt::LeftButton);
    settle();
    // The click did reach the runner, which refused the draft and left its reason in the
    // conversation.
    EXPECT_EQ(pages().current()->detail, QStringLiteral("Frage eingeben · maximal 64 KB"));
    EXPECT_TRUE(v().detailLine()->isVisible());
    // A detail may come from another program, so it must be shown literally and not be taken for
    // markup.
    EXPECT_EQ(v().detailLine()->textFormat(), Qt::PlainText);
}

TEST_F(ConversationPage, ARunningAnswerLocksTheInputUntilItEnds)
{
    // A piece of an answer without a final event: the request is still running while the locks are
    // checked.
    dialog.script({ R"({"delta":"Teil"})" }, {}, true);
    cliConversation(codexProfile());
    settle();
    QTest::keyClicks(v().editor(), QStringLiteral("Wie spaet?"));
    settle();
    QTest::mouseClick(v().sendButton(), Qt::LeftButton);
    // Sending returns before the agent has started, so wait for the launch before looking at the
    // page.
    ASSERT_TRUE(waitUntil([this] { return dialog.started(); }));
    settle();

    // Stop takes the place of send. Everything that would change the running request is locked,
    // and so is removing the conversation.
    EXPECT_TRUE(v().stopButton()->isVisible());
    EXPECT_FALSE(v().sendButton()->isVisible());
    EXPECT_FALSE(v().editor()->isEnabled());
    EXPECT_FALSE(v().attachButton()->isEnabled());
    EXPECT_FALSE(v().modelField()->isEnabled());
    EXPECT_FALSE(v().removeButton()->isEnabled());
    EXPECT_TRUE(v().progress()->isVisible());
    EXPECT_TRUE(menuTitles(v().historyMenu()).first().startsWith(QStringLiteral("● ")));
    saveScreenshot(v(), QStringLiteral("running"));

    // Stopping ends the run: the editor is open again and has the keys.
    QTest::mouseClick(v().stopButton(), Qt::LeftButton);
    settle();
    // Stopping takes effect at once: settle() is enough here and nothing has to be waited for.
    EXPECT_EQ(pages().current()->detail, QStringLiteral("Gestoppt"));
    EXPECT_TRUE(v().sendButton()->isVisible());
    EXPECT_FALSE(v().progress()->isVisible());
    EXPECT_TRUE(v().editor()->isEnabled());
    EXPECT_TRUE(v().editor()->hasFocus());
}

TEST_F(ConversationPage, AnAttachmentShowsItsNameAndCanBeRemoved)
{
    // The "&" would mark a keyboard shortcut in many Qt widgets and vanish; the name must arrive
    // unchanged.
    const QString file = env.path(QStringLiteral("notes & more.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("Notizen");
    out.close();
    cliConversation(codexProfile());
    // A cancelled open dialog changes nothing; a chosen file becomes the attachment.
    simFileChooser().setAnswer(std::nullopt);
    // The answer is set beforehand because the click opens the simulated dialog, which replies
    // with it.
    QTest::mouseClick(v().attachButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(pages().current()->attachment);
    EXPECT_FALSE(v().attachmentRow()->isVisible());
    simFileChooser().setAnswer(file);
    QTest::mouseClick(v().attachButton(), Qt::LeftButton);
    settle();
    // The dialog belongs to the window of the page, so it shows above it.
    EXPECT_EQ(simFileChooser().lastRequest().title, QStringLiteral("Datei anhängen"));
    EXPECT_EQ(simFileChooser().lastRequest().over, page->window());
    ASSERT_EQ(pages().current()->attachment, QUrl::fromLocalFile(file));
    ASSERT_TRUE(v().attachmentRow()->isVisible());
    // The first label in the row is the one with the name.
    auto* name = v().attachmentRow()->findChildren<LineLabel*>().first();
    EXPECT_EQ(name->text(), QStringLiteral("notes & more.txt"));
    // Found by its object name, so renaming the button breaks this test.
    QTest::mouseClick(v().attachmentRow()->findChild<PlainButton*>(QStringLiteral("removeAttachment")), Qt::LeftButton);
    settle();
    // Both sides have to be empty: the conversation no longer refers to the file and the row is
    // gone.
    EXPECT_FALSE(pages().current()->attachment);
    EXPECT_FALSE(v().attachmentRow()->isVisible());
}

// A history written elsewhere that gives two lines one id: after the restart
// every line has its bubble in the feed, in order, none left outside it.
TEST_F(ConversationPage, ARestoredHistoryWithARepeatedLineIdShowsEveryLine)
{
    AgentPrefs::rememberConversations.set(true);
    // Used for the first and the third line. A feed that files its bubbles by id alone would show
    // only one of the two.
    const QString id = QStringLiteral("11111111-2222-3333-4444-555555555555");
    const QString other = QStringLiteral("66666666-7777-8888-9999-AAAAAAAAAAAA");
    // The call of arg() with three values fills all places in one pass, so %1 and %3 may occur
    // twice; %3 is both the id of the conversation and its ticket.
    const QString history = QStringLiteral(
        R"([{"id":"%3","profile":"codex0","homePath":"/codex-home","provider":"codex","title":"Codex · Standard",)"
        R"("model":"","draft":"","detail":"","terminal":"","terminalTicket":"%3","lines":[)"
        R"({"id":"%1","me":true,"text":"Erste Frage"},{"id":"%2","me":false,"text":"Antwort"},)"
        R"({"id":"%1","me":true,"text":"Zweite Frage"}]}])")
                                .arg(id, other, QStringLiteral("ABCDEF00-0000-0000-0000-000000000001"));
    // The directory may not exist yet, and opening a file for writing does not create it.
    QDir().mkpath(QFileInfo(ConversationBook::archive()).absolutePath());
    QFile file(ConversationBook::archive());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(history.toUtf8());
    // Closed before restore() so that the whole text is on disk when it is read.
    file.close();

    pages().restore();
    ASSERT_EQ(pages().list.size(), 1);
    settle();
    const QList<QWidget*> entries = v().feed()->entries();
    ASSERT_EQ(entries.size(), 3);
    // Starts above the feed, so that a first entry at y = 0 also counts as below it.
    int bottom = -1;
    for (QWidget* entry : entries) {
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isVisible());
        // Compares the top of an entry with the bottom of the one before, so overlapping bubbles
        // fail as well as swapped ones.
        EXPECT_GT(entry->y(), bottom) << "in the order of the lines, one below the other";
        bottom = entry->geometry().bottom();
    }
    // No bubble lies in the feed beside the ones it lays out.
    const QList<ChatPrompt*> prompts = v().feed()->widget()->findChildren<ChatPrompt*>();
    EXPECT_EQ(prompts.size(), 2);
    saveScreenshot(v(), QStringLiteral("repeatedLineId"));
}

TEST_F(ConversationPage, ATerminalConversationShowsItsSessionAndIsBlockedOnlyWhenTheSessionIs)
{
    // `listed` tells whether the model still knows the session, `blocked` what the page should
    // show. The last case is the subtle one: the stored status says blocked, but a session that is
    // gone must not show the box.
    struct Case {
        const char* status;
        bool listed;
        bool blocked;
    };
    for (const Case& c :
        { Case { "blocked", true, true }, Case { "working", true, false }, Case { "blocked", false, false } }) {
        SCOPED_TRACE(c.status);
        const Chat session = quarnSession(QString::fromLatin1(c.status));
        // Must be set before the page settles, because the page decides from this list whether the
        // session still exists.
        model->chats = c.listed ? QList<Chat> { session } : QList<Chat> {};
        terminalConversation(session);
        settle();
        EXPECT_TRUE(v().agentBar()->isVisible());
        EXPECT_FALSE(v().cliBar()->isVisible());
        EXPECT_EQ(v().blockedBox()->isVisible(), c.blocked);
        // The box for a blocked session replaces the input and the footer; they are never shown
        // together.
        EXPECT_EQ(v().inputBox()->isVisible(), !c.blocked);
        EXPECT_EQ(v().footer()->isVisible(), !c.blocked);
        // Asks about the button itself: with a hidden input box isVisible() would be false in any
        // case and prove nothing.
        EXPECT_FALSE(v().attachButton()->isVisibleTo(v().inputBox()));
        EXPECT_EQ(v().destination()->text(), QStringLiteral("Direkt ans ausgewählte Terminal"));
        const bool gone = !c.listed;
        // Stays false if no label has this text, so a label that was never created counts as not
        // shown.
        bool goneShown = false;
        for (LineLabel* label : v().agentBar()->findChildren<LineLabel*>())
            if (label->text() == QStringLiteral("Diese Sitzung ist nicht mehr aktiv."))
                goneShown = label->isVisible();
        EXPECT_EQ(goneShown, gone);
        if (c.blocked)
            saveScreenshot(v(), QStringLiteral("blocked"));
    }

    // A terminal send in flight keeps the send button, disabled.
    model->chats = QList<Chat> { quarnSession(QStringLiteral("working")) };
    // A draft is there, so only the running request can be what disables the button.
    pages().current()->draft = QStringLiteral("weiter");
    pages().current()->run = QUuid::createUuid();
    Q_EMIT pages().changed();
    settle();
    EXPECT_TRUE(v().sendButton()->isVisible());
    EXPECT_FALSE(v().sendButton()->isEnabled());
    // Unlike an agent's answer, text on its way to a terminal offers nothing to stop.
    EXPECT_FALSE(v().stopButton()->isVisible());
    pages().current()->run.reset();
}

TEST_F(ConversationPage, TheRawSwitchFlipsAndFallsBackWhenAnotherConversationIsChosen)
{
    const Chat session = quarnSession(QStringLiteral("idle"));
    model->chats = QList<Chat> { session };
    terminalConversation(session);
    settle();
    ASSERT_TRUE(v().rawSwitch()->isVisible());
    EXPECT_EQ(v().rawSwitch()->shownText(), QStringLiteral("Terminal"));
    // The action is fetched once and used again below, so it has to survive the refreshes and
    // change only its state.
    QAction* copy = actionNamed(v().rawSwitch(), QStringLiteral("Terminalauszug kopieren"));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled()); // nothing read yet

    // Writes the excerpt directly, as if the terminal had been read; this is what enables copying.
    pages().current()->terminal = QStringLiteral("$ ls\nREADME");
    Q_EMIT pages().changed();
    QTest::mouseClick(v().rawSwitch(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(v().rawTerminal());
    // The button names the view that a click leads to, not the one on show.
    EXPECT_EQ(v().rawSwitch()->shownText(), QStringLiteral("Chat"));
    // The switch has to reach the transcript in the feed as well, not only its own label.
    EXPECT_TRUE(v().feed()->transcript()->fields().raw);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(clipboardText(), QStringLiteral("$ ls\nREADME"));
    EXPECT_EQ(model->notice(), QStringLiteral("Kopiert"));

    cliConversation(codexProfile());
    settle();
    // The raw view belongs to the visit and not to the page: choosing another conversation ends
    // it.
    EXPECT_FALSE(v().rawTerminal());
    EXPECT_FALSE(v().rawSwitch()->isVisible());
}

TEST_F(ConversationPage, RemovingAsksFirst)
{
    cliConversation(codexProfile());
    cliConversation(claudeProfile());
    settle();
    EXPECT_FALSE(v().confirmation()->isVisible());
    // The first click only asks; the list must stay as it is until the answer.
    QTest::mouseClick(v().removeButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(v().confirmation()->isVisible());
    QTest::mouseClick(v().confirmation()->findChild<PlainButton*>(QStringLiteral("cancelRemove")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(v().confirmation()->isVisible());
    // Cancelling keeps both conversations, and the question can be asked again.
    EXPECT_EQ(pages().list.size(), 2);

    QTest::mouseClick(v().removeButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(v().confirmation()->findChild<PlainButton*>(QStringLiteral("confirmRemove")), Qt::LeftButton);
    settle();
    ASSERT_EQ(pages().list.size(), 1);
    // The selected Claude conversation was removed, and the remaining one is selected in its
    // place.
    EXPECT_EQ(pages().current()->title, QStringLiteral("Codex · Standard"));
    EXPECT_FALSE(v().confirmation()->isVisible());
}

TEST_F(ConversationPage, VoiceControlsOnlyWhileTheVoicePluginIsActive)
{
    const EmbeddedViews::Factory voiceControls
        = EmbeddedViews::provide(agents::voiceChatControls, [](Model&, const QString& identity, QWidget* parent) {
              auto* controls = new QWidget(parent);
              // Keeps the identity that the page handed over, so the test can tell which
              // conversation the controls were made for.
              controls->setProperty("conversation", identity);
              return controls;
          });
    // Starts from an empty registry, so the plugin is surely inactive although its controls are
    // already on offer.
    clearGlobalRegistry();
    // Without braces, the form in which the page passes the id to the factory.
    const QString id = cliConversation(codexProfile()).id.toString(QUuid::WithoutBraces);
    settle();
    EXPECT_EQ(v().voiceControls(), nullptr);

    PluginInfo voice;
    voice.id = QStringLiteral("voice");
    // Making the plugin active is enough; the page has to pick it up on its next refresh, without
    // being built anew.
    editRegistry([&](Plugins::Tables& tables) { tables.active.insert(voice.id, voice); });
    settle();
    ASSERT_NE(v().voiceControls(), nullptr);
    EXPECT_EQ(v().voiceControls()->property("conversation").toString(), id);
    EXPECT_TRUE(v().voiceControls()->isVisible());

    // The way back: once the plugin is inactive, the controls that already exist have to go as
    // well.
    clearGlobalRegistry();
    settle();
    EXPECT_EQ(v().voiceControls(), nullptr);
}

} // namespace
