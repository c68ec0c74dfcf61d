// The self-check group of the agent terminal's questions.
#include "agents/QuarnHint.h"
#include "agents/QuarnQuestions.h"
#include "agents/api/Chat.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <QJsonObject>
#include <QUuid>

namespace selfcheck {

namespace {

// The dock's Quarn questions: their text from an event's hint or from the end of
// a terminal, never the user's own prompt or a credential, and a question that
// goes when its session works again.
void testQuestionParser(Run&)
{
    // This blocked session in turn 1 is what both hints below are matched against; the expiry step
    // at the end uses a changed copy of it.
    Chat session;
    session.address = QStringLiteral("t1");
    session.agent = QStringLiteral("codex");
    session.status = QStringLiteral("blocked");
    session.turn = 1;
    session.location = QStringLiteral("Web");

    // The hint repeats the session's state and turn, so it has to match, and a hint of the kind
    // "question" has to hand back its message word for word.
    const QuarnHint asked = QuarnHint::from(
        QJsonObject { { QStringLiteral("state"), QStringLiteral("blocked") },
            { QStringLiteral("kind"), QStringLiteral("question") },
            { QStringLiteral("msg"), QStringLiteral("Welche Farbe möchtest du?") }, { QStringLiteral("turn"), 1 } },
        0);
    ENSURE(asked.matches(session));
    const std::optional<QString> askedText = QuarnQuestion::fromHint(asked);
    ENSURE(askedText);
    ENSURE(*askedText == QStringLiteral("Welche Farbe möchtest du?"));

    // The question has to come back without its bullet, past the empty prompt and the shortcuts
    // line below it. If nothing is found, the fallback text makes the comparison fail.
    const QString tail = QStringLiteral("• Was soll ich öffnen?\n❯ \n? shortcuts");
    ENSURE(QuarnQuestion::question(tail).value_or(QStringLiteral("Quarn wartet auf deine Eingabe"))
        == QStringLiteral("Was soll ich öffnen?"));
    // Here the question mark stands in the user's own line, marked "›", and the agent's line asks
    // nothing, so there must be no question.
    ENSURE(!QuarnQuestion::question(QStringLiteral("› Mein Prompt?\n• Fertig.")));
    // The line ends like a question, but it assigns a token and has to be withheld.
    ENSURE(!QuarnQuestion::question(QStringLiteral("• Token=geheim123?")));
    ENSURE(!QuarnQuestion::question(QStringLiteral("› Mein Prompt?")));

    // This hint carries no turn and still has to match. Its message, the command "ls", must not
    // show up; a fixed sentence takes its place.
    const QuarnHint permission = QuarnHint::from(
        QJsonObject { { QStringLiteral("state"), QStringLiteral("blocked") },
            { QStringLiteral("kind"), QStringLiteral("permission") }, { QStringLiteral("msg"), QStringLiteral("ls") } },
        0);
    ENSURE(permission.matches(session));
    ENSURE(QuarnQuestion::fromHint(permission) == QStringLiteral("Freigabe in Quarn erforderlich"));

    QuarnQuestions questions;
    const QuarnQuestion question { QUuid::createUuid(), session, QStringLiteral("Welche Farbe?") };
    questions.insert(question);
    questions.insert(question);
    ENSURE(questions.items->size() == 1);
    // The same session goes from turn 1, blocked, to turn 2, working; reconciling with it has to
    // drop the stored question.
    Chat working = session;
    working.status = QStringLiteral("working");
    working.turn = 2;
    questions.reconcile({ working });
    ENSURE(!questions.current());

    say({ QStringLiteral("Quarn question parsing and expiry OK") });
}
const Group questionParser("QuestionParser", testQuestionParser);

} // namespace

} // namespace selfcheck
