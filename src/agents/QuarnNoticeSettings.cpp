#include "agents/QuarnNoticeSettings.h"

#include "agents/QuarnQuestions.h"
#include "panel/Model.h"

namespace QuarnNoticeSettings {

bool questionsShown(const QuarnNoticeFields& fields)
{
    return !fields.mute.value();
}

void setQuestionsShown(const QuarnNoticeFields& fields, bool shown, Model& model)
{
    fields.mute.set(!shown);
    QuarnDock* dock = QuarnDockLink::controller();
    if (!dock)
        return;
    QuarnQuestions& questions = dock->quarnQuestions();
    // What the store holds now decides, also when another place wrote it meanwhile.
    if (fields.mute.value()) {
        const bool hadQuestions = !questions.items->isEmpty();
        questions.reset();
        if (hadQuestions)
            dock->updateQuestionLayout();
        return;
    }
    questions.update(model, model.chats(), {}, {}, *dock);
}

bool answersInQuarn(const QuarnNoticeFields& fields)
{
    return fields.external.value();
}

void setAnswersInQuarn(const QuarnNoticeFields& fields, bool inQuarn)
{
    fields.external.set(inQuarn);
}

} // namespace QuarnNoticeSettings
