#pragma once

#include "base/Subprocess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TestEnv;

// A helper program of the dock's tests on the test's X display, with the real
// platform, the test's home and the locale of the tests: what it prints goes
// into a log file in that home and is read back with `lines`. Ended when it goes.
class DockProgram {
public:
    DockProgram() = default;
    DockProgram(const DockProgram&) = delete;
    DockProgram& operator=(const DockProgram&) = delete;
    ~DockProgram() { stop(); }

    // Starts `program`; `environment`: entries beside the display's, the
    // platform's and the locale's. A running one is ended first.
    void start(TestEnv& env, const QString& display, const QString& program, const QStringList& arguments,
        const QString& logName, const QStringList& environment = {});
    // What it printed so far, line by line (the last line may still be cut).
    QList<QByteArray> lines() const;
    // Ends it and closes its log; nothing when it does not run.
    void stop();
    bool running() const { return bool(process_); }

private:
    std::unique_ptr<Subprocess> process_;
    int fd_ = -1;
    QString log_;
};
