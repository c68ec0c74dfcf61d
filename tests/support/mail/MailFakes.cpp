/*
 * Each fake writes a line to the call log and then runs the real base class, so tests see the
 * order of calls and still get real behaviour. The registration at the end makes the models'
 * creation steps build the fakes.
 */
#include "support/mail/MailFakes.h"

#include "panel/Model.h"

FakeCalendar::FakeCalendar(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("CalendarStore"));
}

void FakeCalendar::refresh(Model& model, bool ask, bool localOnly)
{
    // With both flags set the line reads "Model.refreshCalendar ask local"; with neither, just
    // "Model.refreshCalendar".
    log_.add(QStringLiteral("Model.refreshCalendar%1%2")
                 .arg(ask ? QStringLiteral(" ask") : QString(), localOnly ? QStringLiteral(" local") : QString()));
    CalendarStore::refresh(model, ask, localOnly);
}

void FakeCalendar::refreshIfNeeded(Model& model)
{
    log_.add(QStringLiteral("Model.refreshIfNeeded"));
    CalendarStore::refreshIfNeeded(model);
}

FakeMail::FakeMail(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("MailInbox"));
}

void FakeMail::load(Model& model, bool accountsOnly, std::optional<QStringList> from)
{
    log_.add(accountsOnly ? QStringLiteral("MailInbox.load accounts") : QStringLiteral("MailInbox.load"));
    MailInbox::load(model, accountsOnly, std::move(from));
}

void FakeMail::clear()
{
    log_.add(QStringLiteral("MailInbox.clear"));
    MailInbox::clear();
}

namespace {
const FakesRegistration mailFakes([](FeatureFakes& fakes, CallLog& log) {
    // The inbox must be in `m.mail` before the model follows its change signal. The log is
    // captured by reference and has to outlive these steps.
    fakes.model("mail", [&log](Model& m) {
        m.mail = makeOwned<MailInbox, FakeMail>(log);
        m.follow(m.mail.get(), &MailInbox::changed);
    });
    fakes.model("events", [&log](Model& m) { m.events = makeOwned<CalendarStore, FakeCalendar>(log); });
});
} // namespace
