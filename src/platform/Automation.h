#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Scripts for other applications (AppleScript / JXA through osascript). The script
// text is always fixed by the program; user data travels only as the script's
// arguments.
class Automation {
public:
    virtual ~Automation() = default;
    // Runs "/usr/bin/osascript" with these arguments and no standard input; returns
    // its standard output. Throws Failure with the program's trimmed error text (or
    // the generic call failure), LaunchError when it cannot be started. Blocks; with
    // a time limit (seconds, 0 for none) a run that takes longer is killed and
    // fails.
    virtual QByteArray osascript(const QStringList& arguments, double timeLimit = 0) = 0;
    // Whether scripts for other applications can run here at all.
    virtual bool available() const { return true; }
};

Automation& automation();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimAutomation.h.
void installAutomation(std::unique_ptr<Automation> backend);
