#include "ViewsFixture.h"

#include "agents/ConversationBook.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryFile>
#include <QTest>
#include <QWindow>

namespace {
const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/bericht.pdf"));
const QUrl other = QUrl::fromLocalFile(QStringLiteral("/tmp/zweite.txt"));
const QUrl webLink(QStringLiteral("https://example.org/seite"));
} // namespace

TEST(DropKind, AcceptanceTable)
{
    using Drop = MainView::Drop;
    struct Case {
        QList<QUrl> urls;
        QString route;
        bool files;
        Drop expected;
    };
    const Case cases[] = {
        { { file, other }, QStringLiteral("Chat"), false, Drop::Refused },
        { { file, other }, QString(), true, Drop::Refused },
        { {}, QString(), false, Drop::Refused },
        { { webLink }, QString(), false, Drop::Refused },
        { { webLink }, QStringLiteral("Chat"), true, Drop::Refused },
        { { file }, QStringLiteral("Chat"), false, Drop::AttachToChat },
        { { file }, QStringLiteral("Chat"), true, Drop::AttachToChat },
        { { file }, QStringLiteral("chat"), false, Drop::OpenFileChat }, // routes are case-sensitive
        { { file }, QStringLiteral("slack"), false, Drop::OpenFileChat },
        { { file }, QString(), false, Drop::OpenFileChat },
        { { file }, QString(), true, Drop::FileTools },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainView::dropKind(c.urls, c.route, c.files), c.expected)
            << c.route.toStdString() << " " << c.urls.size();
}

TEST_F(ViewTest, RefusedDropChangesNothing)
{
    EXPECT_FALSE(v().drop({ file, other }));
    EXPECT_FALSE(v().drop({ webLink }));
    EXPECT_EQ(m().route(), QString());
    EXPECT_TRUE(m().conversations->list.isEmpty());
}

TEST_F(ViewTest, DropOnChatAttachesToTheShownConversation)
{
    m().openThread(std::nullopt, QString());
    ASSERT_EQ(m().route(), QStringLiteral("Chat"));
    const int conversations = m().conversations->list.size();
    EXPECT_TRUE(v().drop({ file }));
    EXPECT_EQ(m().route(), QStringLiteral("Chat"));
    EXPECT_EQ(m().conversations->list.size(), conversations);
    ASSERT_NE(m().conversations->current(), nullptr);
    EXPECT_EQ(m().conversations->current()->attachment, file);
}

TEST_F(ViewTest, DropElsewhereOpensAChatOrTheFileTools)
{
    EXPECT_TRUE(v().drop({ file }));
    EXPECT_EQ(m().route(), QStringLiteral("Chat"));
    ASSERT_NE(m().conversations->current(), nullptr);
    EXPECT_EQ(m().conversations->current()->attachment, file);

    m().reset(QString(), true, std::nullopt);
    ViewRegistry::on(QStringLiteral("files"));
    EXPECT_TRUE(v().drop({ file }));
    EXPECT_NE(m().route(), QStringLiteral("Chat"));
    EXPECT_EQ(m().toolFile, file);
}

namespace {
// A drag and drop as the window system hands it to the panel's window, over the
// middle of `target`: the window gives it to the control there that takes drops,
// or to the nearest of its parents that does. Answers whether the drop was taken.
bool dropOnto(QWidget* target, const QList<QUrl>& urls)
{
    QWindow* window = target->window()->windowHandle();
    if (!window)
        return false;
    const QPoint at = target->mapTo(target->window(), target->rect().center());
    QMimeData data;
    data.setUrls(urls);
    // What a file manager sends along with the addresses.
    data.setText(urls.isEmpty() ? QString() : urls.first().toString());
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &drop);
    drainEvents();
    return drop.isAccepted();
}
} // namespace

// A file dropped on the search field is the panel's drop: it opens a chat with the
// file, and the query keeps what was typed (no address of the file in it).
TEST_F(ViewTest, FileDroppedOnTheSearchFieldIsThePanelsDrop)
{
    QTest::keyClicks(v().searchBox(), QStringLiteral("ab"));
    settle();
    EXPECT_TRUE(dropOnto(v().searchBox(), { file }));
    EXPECT_EQ(m().route(), QStringLiteral("Chat"));
    ASSERT_NE(m().conversations->current(), nullptr);
    EXPECT_EQ(m().conversations->current()->attachment, file);

    m().reset(QString(), true, std::nullopt);
    m().query = QStringLiteral("ab");
    settle();
    ViewRegistry::on(QStringLiteral("files"));
    EXPECT_TRUE(dropOnto(v().searchBox(), { file }));
    EXPECT_EQ(m().toolFile, file);
    EXPECT_FALSE(m().query().contains(QStringLiteral("file:")));
    EXPECT_FALSE(v().searchBox()->text().contains(QStringLiteral("file:")));

    // Two files are refused there as anywhere, and nothing is typed.
    m().reset(QString(), true, std::nullopt);
    settle();
    EXPECT_FALSE(dropOnto(v().searchBox(), { file, other }));
    EXPECT_EQ(m().query(), QString());
    EXPECT_EQ(v().searchBox()->text(), QString());
}

// On the input page the drop is the panel's as well: the editor takes nothing.
TEST_F(ViewTest, FileDroppedOnTheInputPageIsThePanelsDrop)
{
    m().reset(QStringLiteral("Eingabe"), true, std::nullopt);
    m().draft = QStringLiteral("Notiz");
    settle();
    ASSERT_TRUE(v().inputPage()->isVisible());
    QPlainTextEdit* editor = v().inputPage()->editor();
    EXPECT_TRUE(dropOnto(editor->viewport(), { file }));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Notiz"));
    EXPECT_EQ(m().route(), QStringLiteral("Chat"));
    ASSERT_NE(m().conversations->current(), nullptr);
    EXPECT_EQ(m().conversations->current()->attachment, file);
}
