#include "mail/MailInbox.h"

#include "base/Probe.h"
#include "panel/Model.h"

MailInbox::MailInbox()
{
    probe::note(QStringLiteral("MailInbox"));
}

void MailInbox::load(Model&, bool accountsOnly, std::optional<QStringList>)
{
    probe::note(accountsOnly ? QStringLiteral("MailInbox.load accounts") : QStringLiteral("MailInbox.load"));
}

QList<Row> MailInbox::rows(Model&)
{
    return {};
}

void MailInbox::clear()
{
    probe::note(QStringLiteral("MailInbox.clear"));
    ++revision;
    busy = false;
    issue.clear();
    messages.clear();
    Q_EMIT changed();
}
