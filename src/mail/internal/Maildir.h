#pragma once

#include "mail/MailBridge.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The local mail folder as the mail script's reply: where no Mail script can run,
// the messages are read from Maildir folders. `folder` is a Maildir (one account),
// or holds one folder per account that is a Maildir itself or whose "INBOX" (or
// "Posteingang", in any case) is one. Accounts are named by their folder.
namespace Maildir {

// The same modes, wanted list and limit as the script. A draft opens a new message
// in the desktop's mail program when the account has that address. Throws Failure
// with a German sentence when the folder cannot be read or the draft's sender is
// not there. Blocks.
MailSnapshot read(const QString& folder, const QString& mode, const QStringList& wanted, qint64 limit);

// One header field's text: folded lines joined, RFC 2047 encoded words decoded,
// other bytes read as UTF-8 (Latin-1 where they are not).
QString headerText(const QByteArray& raw);

} // namespace Maildir
