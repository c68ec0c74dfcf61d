#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <sys/types.h>
#include <vector>

// A helper program a test fixture starts and leaves running (a display server, a
// session bus, a keyring): detached from our pipes, so it can never block on one.
struct DaemonIo {
    QString outputFile; // standard output goes here; empty: /dev/null
    QByteArray input; // written to its standard input, which is then closed
    int passFd = -1; // handed on as descriptor 3
};

// The program is looked up along PATH; -1 when it cannot be started. `environment`
// ("NAME=value") takes the place of what it would inherit of those names.
pid_t startDaemon(
    const std::vector<std::string>& args, const DaemonIo& io = {}, const std::vector<std::string>& environment = {});
// Asks it to end, insists after two seconds, reaps it and sets pid to -1.
void endDaemon(int& pid);
