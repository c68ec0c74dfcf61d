// The view registry as the program fills it: every view a folder asks for by
// name is provided, by its feature or by the stand-in of a feature that is not
// built yet, which says so in one line.
#include "ViewsFixture.h"

#include "agents/ChatViews.h"
#include "panel/ViewNames.h"
#include "panel/views/EmbeddedViews.h"

#include <QLabel>

#include <algorithm>

namespace {

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

TEST_F(ViewTest, EveryViewAskedForIsProvided)
{
    QStringList missing;
    for (const QString& name : declaredViews())
        if (!EmbeddedViews::provided(name))
            missing << name;
    EXPECT_EQ(missing, QStringList {}) << "asked for by name, provided by nobody";
    // The names of the page sections and settings tabs are among them.
    for (const char* name : { "Preferences", "ConversationView", "TilingOverview", "SlackRoomView", "CalendarOptions" })
        EXPECT_TRUE(declaredViews().contains(QString::fromUtf8(name))) << name;
}

TEST_F(ViewTest, StandInsSayInOneLineThatTheirFeatureIsNotBuilt)
{
    QStringList standIns;
    for (const QString& name : declaredViews()) {
        const QString line = EmbeddedViews::standIn(name);
        if (line.isEmpty())
            continue;
        SCOPED_TRACE(name.toStdString());
        standIns << name;
        std::unique_ptr<QWidget> view(EmbeddedViews::make(name, m(), QStringLiteral("C1"), nullptr));
        EXPECT_EQ(view->objectName(), name);
        EXPECT_EQ(view->property("identity").toString(), QStringLiteral("C1"));
        EXPECT_TRUE(line.endsWith(QStringLiteral(" in dieser Version von Delvane noch nicht eingebaut.")));
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
        // The line shows as plain text, drawn in the style of its place; at the
        // width of the panel's settings form it takes one line.
        QList<QLabel*> labels = view->findChildren<QLabel*>();
        if (auto* own = qobject_cast<QLabel*>(view.get()))
            labels.prepend(own);
        QLabel* shown = nullptr;
        for (QLabel* label : labels)
            if (label->text() == line)
                shown = label;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
        const QMargins margins = shown->contentsMargins();
        EXPECT_LE(
            shown->heightForWidth(560), shown->fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 1);
    }
    // What is not built yet: nothing.
    EXPECT_EQ(sorted(standIns), QStringList {});
}

TEST_F(ViewTest, TheVoiceButtonsOfAConversationFollowItsReplies)
{
    Conversation& chat = m().conversations->start(QStringLiteral("Chat"), QStringLiteral("codex"));
    const QUuid id = chat.id;
    std::unique_ptr<QWidget> view(
        EmbeddedViews::make(agents::voiceChatControls, m(), id.toString(QUuid::WithoutBraces), nullptr));
    auto* read = view->findChild<PlainButton*>(QStringLiteral("voiceReadAnswer"));
    auto* dictate = view->findChild<PlainButton*>(QStringLiteral("voiceDictate"));
    ASSERT_TRUE(read && dictate);
    EXPECT_TRUE(read->isHidden()) << "no answer to read yet";
    EXPECT_EQ(dictate->symbol(), QStringLiteral("mic.fill"));
    EXPECT_TRUE(dictate->toolTip().contains(QStringLiteral("Diktat als Entwurf · ⌥ A")));
    EXPECT_TRUE(dictate->isEnabled());

    m().conversations->current()->lines = { Line { QUuid::createUuid(), false, QStringLiteral("Antwort") } };
    m().conversations->current()->run = QUuid::createUuid();
    m().announce();
    ASSERT_TRUE(waitUntil([&] { return !read->isHidden(); }, 5));
    EXPECT_FALSE(dictate->isEnabled()) << "no dictation while a reply runs";
}

} // namespace
