#include "mail/MailInbox.h"

#include "panel/Model.h"

MailInbox::MailInbox() = default;

void MailInbox::load(Model&, bool, std::optional<QStringList>) { }

QList<Row> MailInbox::rows(Model&)
{
    return {};
}

void MailInbox::clear()
{
    ++revision;
    busy = false;
    issue.clear();
    messages.clear();
    Q_EMIT changed();
}
