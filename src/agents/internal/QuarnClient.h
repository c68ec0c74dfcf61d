#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Quarn's command-line client, `quarnctl` in the user's ~/.local/bin, for its
// short calls ("ls", "read"). Each call runs like execute() (the home folder as
// working directory, the fixed search path, a failure with the client's trimmed
// error text or "Aufruf fehlgeschlagen: " + path), but in a process group of its
// own and never longer than timeout(): a client that hangs is killed with
// everything it started, and the call fails with a German sentence saying so.
// A client that has exited has answered: a process it left behind holding the
// output is not waited for.
// Blocking: background work only.
namespace QuarnClient {

// home + "/.local/bin/quarnctl"
QString path();

// At most this many seconds per call (10).
double timeout();
// Tests shorten it; nullopt restores the 10 s.
void setTimeout(std::optional<double> seconds);

// The client's standard output. More than `limit` bytes end the call as a failure.
// Throws LaunchError when the client cannot be started, Failure otherwise.
QByteArray run(const QStringList& arguments, qint64 limit);

// The last `keep` bytes of the client's standard output; what comes before is read
// and dropped, so a long terminal history costs no memory. Throws like run().
QByteArray tail(const QStringList& arguments, qint64 keep);

} // namespace QuarnClient
