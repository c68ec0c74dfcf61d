#pragma once

#include "base/Clock.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// What every test gets: a temporary home folder (also $HOME and the XDG folders),
// a fresh standard settings store inside it, fresh sim platform backends and a
// ManualClock. Everything is put back when the object goes away.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    const QString& home() const { return home_; }
    ManualClock& clock() { return clock_; }
    // Path inside the temporary home.
    QString path(const QString& relative) const { return home_ + "/" + relative; }
    // Writes a file (making its folders), optionally executable.
    void write(const QString& relative, const QByteArray& content, bool executable = false) const;

private:
    QTemporaryDir dir_;
    QString home_;
    QByteArray oldHome_, oldConfig_, oldData_, oldRuntime_;
    ManualClock clock_;
};

// Runs the event loop until `done` holds or `seconds` passed; returns `done()`.
bool waitUntil(const std::function<bool()>& done, double seconds = 10);
// Handles the events that are due (onMain work, queued signals).
void drainEvents();
