#include "ViewsFixture.h"

#include "agents/ConversationBook.h"

#include <QTemporaryFile>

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
