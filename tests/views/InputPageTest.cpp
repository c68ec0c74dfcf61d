#include "ViewsFixture.h"

#include "panel/views/Controls.h"
#include "panel/views/InputPage.h"

#include <QPlainTextEdit>
#include <QTest>

TEST(SendButton, Title)
{
    struct Case {
        std::optional<QString> tool;
        QString parameter;
        bool ready;
        QString title;
    };
    const Case cases[] = {
        {std::nullopt, "", true, "Senden   ⌘ ↵"},
        {std::nullopt, "", false, "Chat hat sich geändert"},
        {QStringLiteral("voice"), "words", true, "Speichern   ⌘ ↵"},
        {QStringLiteral("voice"), "text", true, "Kopieren   ⌘ ↵"},
        {QStringLiteral("voice"), "", false, "Kopieren   ⌘ ↵"},
        {QStringLiteral("notiz"), "", true, "Ausführen   ⌘ ↵"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputPage::sendTitle(c.tool, c.parameter, c.ready), c.title) << c.title.toStdString();
    EXPECT_TRUE(InputPage::showsDestinations(QStringLiteral("voice"), "text"));
    EXPECT_FALSE(InputPage::showsDestinations(QStringLiteral("voice"), "words"));
    EXPECT_FALSE(InputPage::showsDestinations(std::nullopt, "text"));
}

TEST(SendButton, Disabled)
{
    struct Case {
        bool loading, ready;
        QString draft;
        bool enabled;
    };
    const Case cases[] = {
        {false, true, "  \n\t ", false},
        {false, true, "", false},
        {false, true, " x ", true},
        {true, true, "Text", false},
        {false, false, "Text", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputPage::sendEnabled(c.loading, c.ready, c.draft), c.enabled) << c.draft.toStdString();
}

TEST_F(ViewTest, InputPageSendsTheUntrimmedDraft)
{
    QStringList sent;
    m().reset(QStringLiteral("Eingabe"), true, std::nullopt);
    m().detail = QStringLiteral("Was soll geschehen?");
    m().submit = [&](const QString& text) { sent << text; };
    settle();
    InputPage* page = v().inputPage();
    ASSERT_TRUE(page->isVisible());
    EXPECT_FALSE(page->send()->isEnabled());
    EXPECT_EQ(page->detail()->text(), QStringLiteral("Was soll geschehen?"));
    EXPECT_TRUE(page->previewButton()->isHidden());
    EXPECT_TRUE(page->quarnButton()->isHidden());

    QTest::keyClicks(page->editor(), QStringLiteral(" hallo "));
    EXPECT_EQ(m().draft(), QStringLiteral(" hallo "));
    settle();
    EXPECT_TRUE(page->send()->isEnabled());
    EXPECT_EQ(page->send()->text(), QStringLiteral("Senden   ⌘ ↵"));
    QTest::mouseClick(page->send(), Qt::LeftButton);
    EXPECT_EQ(sent, QStringList{" hallo "});

    m().loading = true;
    settle();
    EXPECT_FALSE(page->send()->isEnabled());
}

TEST_F(ViewTest, EditorHasTheFocusWhenThePageOpens)
{
    v().window()->activateWindow();
    m().reset(QStringLiteral("Eingabe"), true, std::nullopt);
    settle();
    EXPECT_TRUE(waitUntil([&] { return v().typing(); }, 2));
}

TEST_F(ViewTest, PreviewOfAQuarnSession)
{
    m().chats = QList<Chat>{session("s1")};
    m().reset(QStringLiteral("Eingabe"), true, std::nullopt);
    m().currentChat = session("s1");
    m().announce();
    settle();
    InputPage* page = v().inputPage();
    EXPECT_FALSE(page->previewButton()->isHidden());
    EXPECT_EQ(page->previewButton()->text(), QStringLiteral("Chatvorschau"));
    EXPECT_TRUE(page->previewBox()->isHidden());
    m().preview = QStringLiteral("Zeile 1\nZeile 2");
    settle();
    EXPECT_EQ(page->previewButton()->text(), QStringLiteral("Vorschau ausblenden"));
    EXPECT_FALSE(page->previewBox()->isHidden());
    EXPECT_EQ(page->previewBox()->height(), 180);
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    EXPECT_EQ(m().preview(), QString());
}
