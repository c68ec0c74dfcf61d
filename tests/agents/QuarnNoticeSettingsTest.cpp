// The logic of the Quarn notice settings: the inverted switch stored as "mute",
// which brings the dock's questions in line at once, and the reply choice.
#include "QuarnFixture.h"

#include "agents/AgentPrefs.h"
#include "agents/QuarnNoticeSettings.h"
#include "base/Defaults.h"
#include "base/Globals.h"

namespace {

class QuarnNoticeSettingsTest : public QuarnTest {
protected:
    // Lets the terminal reads of the questions end and their results apply.
    void settled()
    {
        questions().waitForLookUps();
        drainEvents();
    }
    QStringList texts()
    {
        QStringList out;
        for (const QuarnQuestion& question : questions().items())
            out << question.text;
        return out;
    }
};

TEST_F(QuarnNoticeSettingsTest, SwitchAndChoice)
{
    EXPECT_TRUE(QuarnNoticeSettings::questionsShown()) << "no stored value: on";
    EXPECT_FALSE(QuarnNoticeSettings::answersInQuarn()) << "no stored value: Delvane";

    // Off with a question pending: it goes and the dock is laid out again.
    env.write("quarn/read-b", "Weiter?\n");
    const Chat b { "b", "codex", "/work/b", "blocked", 1, "", {}, "", 0, 0 };
    model->chats = { b, Chat { "i", "codex", "/work/i", "idle", 1, "", {}, "", 0, 0 } };
    questions().update(*model, model->chats(), {}, {}, dock);
    settled();
    ASSERT_EQ(questions().items->size(), 1);
    calls.listen();
    QuarnNoticeSettings::setQuestionsShown(false, *model);
    EXPECT_TRUE(pref().boolean("mute"));
    EXPECT_TRUE(questions().items->isEmpty());
    EXPECT_EQ(calls.take(), (QStringList { "QuarnQuestions.reset", "ShelfController.updateQuestionLayout" }));
    QuarnNoticeSettings::setQuestionsShown(false, *model);
    EXPECT_EQ(calls.take(), QStringList { "QuarnQuestions.reset" }) << "nothing pending: no layout";

    // On again: the blocked session asks at once, the idle one does not.
    QuarnNoticeSettings::setQuestionsShown(true, *model);
    EXPECT_FALSE(pref().boolean("mute", true));
    settled();
    EXPECT_EQ(texts(), QStringList { "Weiter?" });
    EXPECT_EQ(callsOf("read"), 2);

    QuarnNoticeSettings::setAnswersInQuarn(true);
    EXPECT_TRUE(pref().boolean("quarnReplyExternal"));
    EXPECT_TRUE(AgentPrefs::quarnReplyExternal.value());
}

} // namespace
