#pragma once

#include <QString>
#include <QStringList>

// An in-memory record of calls into the feature services, for tests that check
// which services the panel model drives and in which order. Nothing is kept while
// no one listens, and nothing is ever written out.
namespace probe {
// Starts recording (and forgets what was recorded before).
void listen();
// Stops recording and returns what was recorded.
QStringList take();
// Records one call ("MailInbox.clear") while someone listens.
void note(const QString& call);
} // namespace probe
