// The view of the Quarn notice settings: the switch shows "mute" inverted and
// acts on the dock's questions through the real logic, the choice stores where
// answers go, and both follow their keys.
#include "QuarnFixture.h"

#include "agents/QuarnNoticeSettings.h"
#include "agents/internal/QuarnNoticeView.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/Notices.h"
#include "panel/views/SettingsForm.h"
#include "support/RegistryReset.h"
#include "views/Screens.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

namespace {

// The base constructor has finished before this one starts, so the view is built on a model, dock
// and plug-in that are ready. The destructor runs before that of QuarnTest, so the view is gone
// before the stream stops and the application shell is taken away.
class QuarnNoticeViewTest : public QuarnTest {
protected:
    QuarnNoticeViewTest()
    {
        view.reset(QuarnNoticeSettings::make(*model, nullptr));
        // The cast gives null for a widget of another type; the first test asserts that it did
        // not.
        notices = qobject_cast<QuarnNoticeView*>(view.get());
        view->resize(480, 140);
        view->show();
        // The pending show and layout events run here, so that later clicks meet the controls at
        // their final places.
        drainEvents();
    }
    ~QuarnNoticeViewTest() override { view.reset(); }

    std::unique_ptr<QWidget> view;
    QuarnNoticeView* notices = nullptr;

    // A click on the switch's box, where the user clicks.
    void flip()
    {
        QCheckBox* toggle = notices->questionsSwitch();
        // Eight pixels from the left edge at half height lies on the box; the middle of the widget
        // could fall beside its label.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    }
};

TEST_F(QuarnNoticeViewTest, NothingStoredShowsQuestionsOnAndRepliesInDelvane)
{
    ASSERT_NE(notices, nullptr);
    EXPECT_EQ(notices->questionsSwitch()->text(), QStringLiteral("Quarn · Rückfragen im Dock"));
    EXPECT_TRUE(notices->questionsSwitch()->isChecked());
    EXPECT_EQ(notices->replyChoice()->labels(), (QStringList { QStringLiteral("Delvane"), QStringLiteral("Quarn") }));
    EXPECT_EQ(notices->replyChoice()->selected(), 0);
    EXPECT_EQ(notices->explanation()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(notices->explanation()->text().startsWith(QStringLiteral("Delvane zeigt Rückfragen im Dock.")));
    saveScreenshot(*view);
}

TEST_F(QuarnNoticeViewTest, TheSwitchStoresMuteInvertedAndClearsTheDock)
{
    // The terminal text has to exist before update, since the look-up it starts may read the file
    // right away.
    env.write("quarn/read-b", "Weiter?\n");
    model->chats = { Chat { "b", "codex", "/work/b", "blocked", 1, "", {}, "", 0, 0 } };
    questions().update(*model, model->chats(), {}, {}, dock);
    questions().waitForLookUps();
    drainEvents();
    ASSERT_EQ(questions().items->size(), 1);

    calls.listen();
    flip();
    EXPECT_FALSE(notices->questionsSwitch()->isChecked());
    EXPECT_TRUE(pref().boolean(QStringLiteral("mute")));
    EXPECT_TRUE(questions().items->isEmpty());
    // The log is compared as a whole: the reset comes first, then one layout, because a question
    // was pending.
    EXPECT_EQ(calls.take(), (QStringList { "QuarnQuestions.reset", "ShelfController.updateQuestionLayout" }));

    // On again: the session that waits asks at once.
    flip();
    // The fallback is true here, so a missing key would fail: the switch has to have stored false,
    // not just removed the value.
    EXPECT_FALSE(pref().boolean(QStringLiteral("mute"), true));
    questions().waitForLookUps();
    drainEvents();
    ASSERT_EQ(questions().items->size(), 1);
    EXPECT_EQ(questions().items->first().text, QStringLiteral("Weiter?"));
}

TEST_F(QuarnNoticeViewTest, TheChoiceStoresWhereAnswersGoAndBothFollowTheirKeys)
{
    QTest::mouseClick(notices->replyChoice()->segment(1), Qt::LeftButton);
    EXPECT_TRUE(pref().boolean(QStringLiteral("quarnReplyExternal")));
    EXPECT_EQ(notices->replyChoice()->selected(), 1);

    // Written elsewhere (the plug-in's page shows the same rows).
    pref().setBoolean(QStringLiteral("quarnReplyExternal"), false);
    // The two lines below run without draining events, so the view has to follow its keys before
    // setBoolean returns. A stored true means an unchecked switch.
    pref().setBoolean(QStringLiteral("mute"), true);
    EXPECT_EQ(notices->replyChoice()->selected(), 0);
    EXPECT_FALSE(notices->questionsSwitch()->isChecked());
}

TEST_F(QuarnNoticeViewTest, TheNoticesTabShowsItOnlyWhileQuarnIsActiveThePluginPageAlways)
{
    ASSERT_TRUE(plugins().enabled(QStringLiteral("quarn")));
    {
        // The tab lives only in this block. The second block builds a new one, so the test covers
        // what a tab contains when it is made, not how an open one changes.
        Notices tab(*model);
        auto* rows = tab.findChild<QuarnNoticeView*>();
        ASSERT_NE(rows, nullptr);
        // The first row of "Hinweise anzeigen".
        auto* section = qobject_cast<FormSection*>(rows->parentWidget()->parentWidget());
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->title(), QStringLiteral("Hinweise anzeigen"));
        EXPECT_EQ(section->body()->indexOf(rows), 0);
    }
    // Only the active mark goes, the plug-in's files stay in the folder. That is enough to drop
    // the rows from the tab, while the settings page below still has them.
    editRegistry([](Plugins::Tables& tables) { tables.active.remove(QStringLiteral("quarn")); });
    {
        Notices tab(*model);
        EXPECT_EQ(tab.findChild<QuarnNoticeView*>(), nullptr);
    }
    std::unique_ptr<QWidget> page(EmbeddedViews::settings(QStringLiteral("quarn"), *model, nullptr));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<QuarnNoticeView*>(), nullptr);
}

} // namespace
