#include "agents/QuarnNoticeSettings.h"

#include "agents/AgentPrefs.h"
#include "agents/QuarnQuestions.h"
#include "agents/internal/QuarnNoticeView.h"
#include "panel/Model.h"

namespace QuarnNoticeSettings {

QWidget* make(Model& model, QWidget* parent)
{
    return new QuarnNoticeView(model, parent);
}

bool questionsShown()
{
    return !AgentPrefs::mute.value();
}

void setQuestionsShown(bool shown, Model& model)
{
    AgentPrefs::mute.set(!shown);
    QuarnDock* dock = QuarnDockLink::controller();
    if (!dock)
        return;
    QuarnQuestions& questions = dock->quarnQuestions();
    // What the store holds now decides, also when another place wrote it meanwhile.
    if (AgentPrefs::mute.value()) {
        const bool hadQuestions = !questions.items->isEmpty();
        questions.reset();
        if (hadQuestions)
            dock->updateQuestionLayout();
        return;
    }
    questions.update(model, model.chats(), {}, {}, *dock);
}

bool answersInQuarn()
{
    return AgentPrefs::quarnReplyExternal.value();
}

void setAnswersInQuarn(bool inQuarn)
{
    AgentPrefs::quarnReplyExternal.set(inQuarn);
}

} // namespace QuarnNoticeSettings
