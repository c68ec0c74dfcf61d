#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// What a run with administrator rights came to.
struct AdminRun {
    enum class Outcome {
        // The program ran; `status` is its exit status.
        Finished,
        // The user dismissed the system's password prompt.
        Cancelled,
        // The system refused (wrong password, not allowed, no agent to ask), or
        // the run took longer than it may.
        Refused,
        // Nothing is installed that could run it.
        Unavailable,
    };
    Outcome outcome = Outcome::Unavailable;
    int status = -1;
    QByteArray output;
};

// Runs the program's fan tool with administrator rights, the system asking for the
// password each time. On Linux: pkexec with the helper DelvaneFansHelper and its
// polkit action, which scripts/setup installs on request (--fans-helper).
class Administrator {
public:
    virtual ~Administrator() = default;
    // The helper is installed (and only root may change it).
    virtual bool available() = 0;
    // Runs `tool` with `arguments` as root and waits until it ends, at most
    // `seconds`; its standard output. Blocking: any thread but the main one.
    virtual AdminRun runFanTool(const QString& tool, const QStringList& arguments, double seconds) = 0;
};

Administrator& administrator();
// Serves `backend` until the next reset: tests hand in their own (the real one with
// a pkexec of theirs). The sim backend is in platform/sim/SimAdministrator.h.
void installAdministrator(std::unique_ptr<Administrator> backend);
