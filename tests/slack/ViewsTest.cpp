// The views of the Slack pages, offscreen: bubbles and pictures, the conversation
// page's status line and send button, the chips, the options and a room with
// pictures loaded from the fake server.
#include "SlackFixture.h"

#include "panel/views/Controls.h"
#include "panel/views/MainView.h"
#include "slack/SlackControls.h"
#include "slack/SlackPrefs.h"
#include "slack/SlackViews.h"
#include "views/Screens.h"

#include <QBuffer>
#include <QCheckBox>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

QByteArray png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), colour.darker(160));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A timeline that loads nothing: the views are looked at with the state a test gives.
class StillTimeline : public SlackTimeline {
public:
    using SlackTimeline::SlackTimeline;
    void fetch(SlackInbox&, bool, bool, SlackTaskRef = nullptr, std::function<void()> done = {}) override
    {
        ++fetches;
        if (done)
            done();
    }
    int fetches = 0;
};

class Views : public SlackTest {
protected:
    std::shared_ptr<StillTimeline> still(const QString& room = QStringLiteral("C1"))
    {
        return std::make_shared<StillTimeline>(SlackRoom(room, QStringLiteral("allgemein")));
    }
};

TEST_F(Views, TheRepliesButton)
{
    struct Case {
        std::optional<qint64> count;
        QString label;
    } cases[] = { { std::nullopt, "Antworten" }, { 0, "Antworten" }, { -3, "Antworten" }, { 1, "1 Antworten" },
        { 12, "12 Antworten" } };
    for (const Case& c : cases) {
        SlackMessage m = message("100.000001", "U1");
        m.reply_count = c.count;
        SlackBubble bubble(box(), m, [] {});
        ASSERT_TRUE(bubble.replies);
        EXPECT_EQ(bubble.replies->shownText(), c.label);
    }
    SlackMessage withReplies = message("100.000001", "U1");
    withReplies.reply_count = 4;
    SlackBubble inThread(box(), withReplies, {});
    EXPECT_FALSE(inThread.replies) << "no replies button in a thread";
}

TEST_F(Views, WhichPictureAFileShows)
{
    auto file = [](std::optional<QString> type) {
        SlackFile f;
        f.id = QStringLiteral("F1");
        f.mimetype = std::move(type);
        return f;
    };
    const QString t360 = QStringLiteral("https://files.slack.com/t360.png");
    const QString t720 = QStringLiteral("https://files.slack.com/t720.png");
    const QString privateLink = QStringLiteral("https://files.slack.com/files-pri/T1-F1/a.png");
    SlackFile both = file(QStringLiteral("image/png"));
    both.thumb_360 = t360;
    both.thumb_720 = t720;
    SlackFile onlyPrivate = file(QStringLiteral("image/jpeg"));
    onlyPrivate.url_private = privateLink;
    SlackFile untyped = file(std::nullopt);
    untyped.url_private = privateLink;
    SlackFile document = file(QStringLiteral("application/pdf"));
    document.url_private = privateLink;

    SlackAPI& api = client();
    struct Case {
        const char* name;
        SlackFile file;
        QStringList scopes;
        bool withClient;
        std::optional<QString> link;
    } cases[] = {
        { "360 before 720", both, {}, true, t360 },
        { "only the private link", onlyPrivate, {}, true, privateLink },
        { "no media type", untyped, {}, true, std::nullopt },
        { "not a picture", document, {}, true, std::nullopt },
        { "files:read granted", both, { "files:read" }, true, t360 },
        { "files:read missing", both, { "chat:write" }, true, std::nullopt },
        { "no client", both, {}, false, std::nullopt },
    };
    for (const Case& c : cases) {
        api.scopes = QSet<QString>(c.scopes.begin(), c.scopes.end());
        EXPECT_EQ(SlackBubble::thumbnail(c.file, c.withClient ? &api : nullptr), c.link) << c.name;
    }

    // The labels: a PNG without a media type is a document.
    api.scopes.clear();
    SlackMessage m = message("100.000001", "U1", QString());
    m.text = std::nullopt;
    untyped.name = QStringLiteral("bild.png");
    m.files = QList<SlackFile> { untyped, onlyPrivate };
    SlackBubble bubble(box(), m, {});
    EXPECT_FALSE(bubble.text) << "no empty text line";
    ASSERT_EQ(bubble.files.size(), 2);
    EXPECT_FALSE(bubble.files[0].picture);
    EXPECT_EQ(bubble.files[0].label->symbol(), "doc");
    EXPECT_EQ(bubble.files[0].label->shownText(), "bild.png");
    ASSERT_TRUE(bubble.files[1].picture);
    EXPECT_EQ(bubble.files[1].picture->raw, privateLink);
    EXPECT_EQ(bubble.files[1].label->symbol(), "photo");
    EXPECT_EQ(bubble.files[1].label->shownText(), "Datei");
}

TEST_F(Views, MessageTextIsPlainText)
{
    // Slack sends "<", ">" and "&" escaped; what the user typed comes back as typed.
    SlackBubble bubble(
        box(), message("100.000001", "U1", QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;i&gt;y&lt;/i&gt;")), {});
    ASSERT_TRUE(bubble.text);
    EXPECT_EQ(bubble.text->textFormat(), Qt::PlainText);
    EXPECT_EQ(bubble.text->text(), "<b>x</b> & <i>y</i>");
    EXPECT_EQ(bubble.sender->textFormat(), Qt::PlainText);
}

TEST_F(Views, AnUnknownSenderGetsInitialsAndAnUnreadableTimeIsTheEpoch)
{
    SlackMessage m = message("kein-ts", "U7");
    m.username = QStringLiteral("zora");
    SlackBubble bubble(box(), m, {});
    ASSERT_TRUE(bubble.portrait);
    EXPECT_FALSE(bubble.portrait->raw);
    EXPECT_EQ(bubble.portrait->initials, box().sender(m).left(1).toUpper());
    EXPECT_TRUE(bubble.portrait->finished);
    EXPECT_EQ(SlackBubble::timeText("kein-ts"), SlackBubble::timeText("0"));
}

TEST_F(Views, TheStatusLineNamesTheMostPressingProblem)
{
    struct Case {
        const char* name;
        QString sendError;
        QString problem;
        bool needsHistory;
        QStringList scopes;
        std::optional<QString> shown; // none: no status line
    } cases[] = {
        { "nothing wrong", {}, {}, false, { "chat:write" }, std::nullopt },
        { "scopes unknown", {}, {}, false, {}, std::nullopt },
        { "no chat:write", {}, {}, false, { "channels:history" }, "Zum Senden fehlt chat:write" },
        { "problem before chat:write", {}, "Slack ist nicht erreichbar.", false, { "channels:history" },
            "Slack ist nicht erreichbar." },
        { "send error first", "Nicht gesendet.", "Slack ist nicht erreichbar.", false, {}, "Nicht gesendet." },
        { "a problem alone hides under the history hint", {}, "Kein Recht.", true, {}, std::nullopt },
        { "a send error shows there too", "Nicht gesendet.", "Kein Recht.", true, {}, "Nicht gesendet." },
    };
    for (const Case& c : cases) {
        client(c.scopes);
        auto line = still();
        line->sendError = c.sendError;
        line->problem = c.problem;
        line->needsHistory = c.needsHistory;
        SlackConversation page(m(), box(), line);
        EXPECT_EQ(!page.statusRow->isHidden(), c.shown.has_value()) << c.name;
        if (c.shown) {
            EXPECT_EQ(page.statusText->text(), *c.shown) << c.name;
        }
        EXPECT_EQ(page.history->isHidden(), !c.needsHistory) << c.name;
    }
}

TEST_F(Views, WhenSendingIsPossible)
{
    struct Case {
        const char* name;
        QString draft;
        bool withClient;
        QStringList scopes;
        bool sending;
        bool enabled;
    } cases[] = {
        { "a draft", "Hallo", true, {}, false, true },
        { "chat:write granted", "Hallo", true, { "chat:write" }, false, true },
        { "blank draft", " \n\t ", true, {}, false, false },
        { "no client", "Hallo", false, {}, false, false },
        { "chat:write missing", "Hallo", true, { "users:read" }, false, false },
        { "a post under way", "Hallo", true, {}, true, false },
    };
    for (const Case& c : cases) {
        box().api = nullptr;
        if (c.withClient)
            client(c.scopes);
        auto line = still();
        line->draft = c.draft;
        line->sending = c.sending;
        SlackConversation page(m(), box(), line);
        EXPECT_EQ(page.sendButton->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(page.composer->isEnabled(), !c.sending) << c.name;
    }
}

TEST_F(Views, ThePageMakesItsTimelineActiveWhileItShows)
{
    client();
    auto line = still();
    auto other = still(QStringLiteral("C2"));
    {
        SlackConversation page(m(), box(), line);
        EXPECT_EQ(box().active, line);
        EXPECT_EQ(line->fetches, 1) << "the newest page is loaded";
        EXPECT_EQ(page.empty->isHidden(), false);
        EXPECT_EQ(page.composer->placeholderText(), "Nachricht an #allgemein");
        page.composer->setPlainText(QStringLiteral("Entwurf"));
        EXPECT_EQ(line->draft(), "Entwurf");
    }
    EXPECT_FALSE(box().active);
    {
        SlackConversation page(m(), box(), line);
        box().active = other; // another page has taken over
    }
    EXPECT_EQ(box().active, other);
}

TEST_F(Views, TheChipsAndTheWarnings)
{
    SlackRoom open(QStringLiteral("C1"), QStringLiteral("allgemein"));
    SlackRoom direct(QStringLiteral("D1"));
    box().rooms = { direct, open };
    SlackFilters bar(m(), box());
    QStringList labels;
    for (const auto& chip : bar.chips)
        labels << chip->shownText();
    EXPECT_EQ(labels, QStringList({ "Alles", "Ungelesen  0", "Direkt", "Channels" }));

    m().selected = 3;
    bar.chips[2]->click();
    EXPECT_EQ(m().filter(), "Direkt");
    EXPECT_EQ(m().selected(), 0);

    // The history warning: only with known scopes that read none of the conversations.
    struct Case {
        QStringList scopes;
        bool loading;
        bool shown;
    } cases[] = {
        { {}, false, false },
        { { "channels:read" }, false, true },
        { { "im:history" }, false, false },
        { { "channels:read" }, true, false },
    };
    for (const Case& c : cases) {
        client(c.scopes);
        m().loading = c.loading;
        box().announce();
        EXPECT_EQ(!bar.historyWarning->isHidden(), c.shown) << c.scopes.join(",").toStdString() << c.loading;
    }
    EXPECT_TRUE(bar.warning->isHidden());
    box().warning = QStringLiteral("Slack ist nicht erreichbar.");
    EXPECT_FALSE(bar.warning->isHidden());

    EXPECT_EQ(bar.mute->symbol(), "bell");
    bar.mute->click();
    EXPECT_TRUE(SlackPrefs::muted.value());
    EXPECT_EQ(bar.mute->symbol(), "bell.slash");
}

TEST_F(Views, TheOptionsListTheMissingRights)
{
    SlackOptions options(box());
    EXPECT_FALSE(options.rightsBlock->isHidden());
    EXPECT_EQ(options.rightsTitle->text(), "User Token Scopes für den vollständigen Posteingang");
    EXPECT_EQ(options.rightsList->text(), SlackAPI::rights().join(", "));
    EXPECT_EQ(SlackAPI::rights().size(), 11);

    client(SlackAPI::rights());
    box().announce();
    EXPECT_TRUE(options.rightsBlock->isHidden()) << "everything granted";

    // Notices off: the previews switch is greyed out but keeps its value.
    SlackPrefs::previews.set(true);
    auto* notices = qobject_cast<QCheckBox*>(options.notices.data());
    auto* previews = qobject_cast<QCheckBox*>(options.previews.data());
    ASSERT_TRUE(notices && previews);
    EXPECT_TRUE(notices->isChecked());
    notices->click();
    EXPECT_TRUE(SlackPrefs::muted.value());
    EXPECT_FALSE(previews->isEnabled());
    EXPECT_TRUE(SlackPrefs::previews.value());
}

TEST_F(Views, ARoomWithPictures)
{
    client({ "channels:history", "chat:write", "files:read", "users:read" });
    SlackRoom room(QStringLiteral("C1"), QStringLiteral("allgemein"));
    box().rooms = { room };
    SlackUser mira(QStringLiteral("U1"));
    mira.profile = SlackUser::Profile();
    mira.profile->display_name = QStringLiteral("Mira");
    mira.profile->image_72 = QStringLiteral("https://avatars.slack-edge.com/u1_72.png");
    box().users.insert(mira.id, mira);
    server.script(
        "/avatars.slack-edge.com/u1_72.png", { FakeSlackReply::raw(png(72, 72, QColor(230, 120, 80)), "image/png") });
    server.script("/files.slack.com/files-pri/T1-F1/plan_360.png",
        { FakeSlackReply::raw(png(360, 200, QColor(90, 160, 220)), "image/png") });
    server.script("/files.slack.com/files-pri/T1-F2/gone.png", { FakeSlackReply::raw("nein", "text/plain", 404) });

    QJsonObject withFiles = messageJSON("1700000100.000200", "U1", "Hier der Plan &lt;b&gt;x&lt;/b&gt; bleibt so");
    withFiles.insert("files",
        QJsonArray { QJsonObject { { "id", "F1" }, { "name", "plan.png" }, { "mimetype", "image/png" },
                         { "thumb_360", "https://files.slack.com/files-pri/T1-F1/plan_360.png" } },
            QJsonObject { { "id", "F2" }, { "name", "alt.png" }, { "mimetype", "image/png" },
                { "thumb_360", "https://files.slack.com/files-pri/T1-F2/gone.png" } },
            QJsonObject { { "id", "F3" }, { "name", "bericht.pdf" }, { "mimetype", "application/pdf" } } });
    withFiles.insert("reply_count", 2);
    server.script("conversations.history",
        { FakeSlackReply::ok(page("messages",
            { withFiles, messageJSON("1700000000.000100", "U0", "Guten Morgen!"),
                messageJSON("1700000050.000100", "U9", "Wer bin ich?") })) });

    QWidget frame;
    frame.setFixedSize(MainView::panelWidth, 520);
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, QColor(246, 246, 248));
    frame.setPalette(palette);
    auto* view = new SlackRoomView(m(), box(), room.id, &frame);
    view->setGeometry(frame.rect());
    frame.show();
    ASSERT_TRUE(view->conversation);
    SlackConversation& first = *view->conversation;
    ASSERT_TRUE(waitUntil([&] { return first.bubbles().size() == 3; }));
    const QList<QPointer<SlackBubble>> bubbles = first.bubbles();
    SlackBubble& pictured = *bubbles.last();
    ASSERT_EQ(pictured.files.size(), 3);
    ASSERT_TRUE(waitUntil([&] {
        return !pictured.portrait->bitmap.isNull() && !pictured.files[0].picture->bitmap.isNull()
            && pictured.files[1].picture->finished;
    }));
    EXPECT_TRUE(pictured.files[1].picture->bitmap.isNull()) << "a failed picture says so";
    EXPECT_FALSE(pictured.files[2].picture);
    EXPECT_EQ(server.of("plan_360.png").first().headers.value("authorization"), "Bearer xoxp-secret-token");
    EXPECT_FALSE(server.of("u1_72.png").first().headers.contains("authorization"));

    // A reply opens the thread; closing it brings the conversation back.
    server.script("conversations.replies", { FakeSlackReply::ok(page("messages", { withFiles })) });
    ASSERT_TRUE(pictured.replies);
    pictured.replies->click();
    ASSERT_TRUE(waitUntil([&] { return view->conversation && view->conversation->closeThread; }));
    EXPECT_EQ(box().threadID(), "1700000100.000200");
    EXPECT_EQ(view->conversation->composer->placeholderText(), "Im Thread antworten");
    view->conversation->closeThread->click();
    ASSERT_TRUE(waitUntil([&] { return view->conversation && !view->conversation->closeThread; }));

    SlackConversation& again = *view->conversation;
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = again.bubbles();
        return shown.size() == 3 && !shown.last()->files[0].picture->bitmap.isNull();
    }));
    ASSERT_TRUE(waitUntil([&] { return !again.line->busy(); })) << "the reload ends";
    drainEvents();
    EXPECT_FALSE(again.progress->isVisible());
    saveScreenshot(frame);
}

} // namespace
